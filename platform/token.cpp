/*
 * Makes per-window secrets and compares them. make_token fills 32 bytes from getrandom, retrying
 * on EINTR and on short reads, then writes each byte as two hex digits. same_secret folds every
 * byte difference into one value, so the loop runs the full length whichever byte differs first.
 */
#include "platform/token.hpp"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

#include <array>

namespace tobrek::platform {

std::expected<std::string, Error> make_token() {
  std::array<unsigned char, 32> bytes{};
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + have, bytes.size() - have, 0);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(
          Error{ErrorKind::io,
                std::string("no randomness from the kernel: ") + std::strerror(errno), errno});
    }
    have += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char b : bytes) {
    // High half first: the byte 0xa7 gives 'a' (0xa7 >> 4 = 10), then '7' (0xa7 & 15 = 7).
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 15]);
  }
  return text;
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  // Keeps the compiler from turning the loop into an early exit.
  volatile unsigned char result = diff;
  return result == 0;
}

} // namespace tobrek::platform
