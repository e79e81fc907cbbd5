// SHA-256 as the program writes every digest: 64 lowercase hex digits.
#pragma once

#include <string>
#include <string_view>

namespace tobrek::core::json {

std::string sha256_hex(std::string_view bytes);

} // namespace tobrek::core::json
