// The workshop's quote logo: a PNG or JPEG file of at most 512 KiB, kept as
// a base64 data URL under the key "devis:logo" and frozen into every quote
// issued while it is set. The file is only ever the one the program's own
// open dialog returned; its bytes are judged here, never its name.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::quotes {

inline constexpr std::string_view logo_key = "devis:logo";
inline constexpr std::size_t logo_file_limit = 512 * 1024;

// The data URL of the file's bytes, typed by their first bytes;
// E_LOGO_TOO_LARGE past the limit (tested first), else E_LOGO_TYPE for
// anything but a PNG or JPEG signature.
std::expected<std::string, store::AppError> check_logo_file(std::string_view bytes);

// At most one byte past the limit from the file's start, so a huge file is
// never read whole; the file is closed before the caller judges the bytes.
std::expected<std::string, store::AppError> read_logo_bytes(const std::filesystem::path &path);

// Stores a data URL (E_LOGO_TYPE for a text that is not one the program
// makes), or removes the logo when given none; one immediate transaction.
std::expected<void, store::AppError> set_devis_logo(store::Connection &conn,
                                                    const std::optional<std::string> &data_url,
                                                    std::string_view now);

std::expected<std::optional<std::string>, store::AppError> get_devis_logo(store::Connection &conn);

} // namespace tobrek::app::quotes
