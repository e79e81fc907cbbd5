/*
 * Computes SHA-256 with OpenSSL and writes digests as lowercase hex. sha256_hex hashes a whole
 * buffer in one call. Sha256 holds an EVP digest context: the constructor creates and initializes
 * it, update feeds it in pieces, and hex finalizes it. The unique_ptr's Free deleter releases the
 * context.
 */
#include "json/sha256.hpp"

#include <new>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace tobrek::core::json {

namespace {

std::string to_hex(const unsigned char *digest, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    // Each byte becomes two digits, high nibble first: 0xA5 becomes "a5", so a 32-byte digest
    // gives 64 characters.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

// Fetched once: fetching the algorithm at every digest costs more than
// hashing a short text.
const EVP_MD *sha256_md() {
  static EVP_MD *const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

} // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), digest);
  return to_hex(digest, sizeof digest);
}

void Sha256::Free::operator()(evp_md_ctx_st *ctx) const { EVP_MD_CTX_free(ctx); }

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  // Any failure in creating the context, fetching the algorithm or initializing the digest is
  // reported as bad_alloc.
  if (!ctx_ || sha256_md() == nullptr || EVP_DigestInit_ex(ctx_.get(), sha256_md(), nullptr) != 1) {
    throw std::bad_alloc();
  }
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size());
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx_.get(), digest, &size);
  return to_hex(digest, size);
}

} // namespace tobrek::core::json
