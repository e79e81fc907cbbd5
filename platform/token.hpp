// Per-window secrets: the key a page presents with every command call.
#pragma once

#include "platform/error.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace tobrek::platform {

// 32 random bytes from the kernel, as 64 lower-case hexadecimal digits.
// Fails only when the kernel cannot give randomness.
std::expected<std::string, Error> make_token();

// Compares two secrets in time that depends only on their lengths, so a
// caller cannot learn a token byte by byte from answer times.
bool same_secret(std::string_view a, std::string_view b);

} // namespace tobrek::platform
