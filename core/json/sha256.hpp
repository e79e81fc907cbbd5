// SHA-256 as the program writes every digest: 64 lowercase hex digits.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace tobrek::core::json {

std::string sha256_hex(std::string_view bytes);

// The same digest of bytes given in pieces.
class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256 &) = delete;
  Sha256 &operator=(const Sha256 &) = delete;

  void update(std::string_view bytes);
  // The digest of everything given; the object is spent.
  std::string hex();

private:
  struct Free {
    void operator()(evp_md_ctx_st *ctx) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

} // namespace tobrek::core::json
