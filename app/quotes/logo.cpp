/*
 * Turns a picked logo file into a data URL and keeps it in the key-value store. `read_logo_bytes`
 * reads at most one byte past the size limit. `check_logo_file` judges those bytes by size and
 * then by signature, and base64-encodes them behind a data-URL prefix. `set_devis_logo` re-checks
 * any text it is given against the two prefixes, a length cap and a character set before storing
 * it, or deletes the key when given none.
 */
#include "quotes/logo.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "store/kv.hpp"
#include "store/try.hpp"

namespace tobrek::app::quotes {

using store::AppError;
using store::ErrorCode;

namespace {

constexpr std::string_view png_prefix = "data:image/png;base64,";
constexpr std::string_view jpeg_prefix = "data:image/jpeg;base64,";
// The prefix and the base64 text of a file at the limit, with room to spare.
constexpr std::size_t data_url_limit = 699084;

// Encodes three bytes at a time into four 6-bit indices of a 24-bit value. Example: 4 bytes give
// one full group of 4 digits, then a 1-byte tail of 2 digits and "==", 8 characters in all, which
// is (4+2)/3*4.
std::string base64(std::string_view bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
    const unsigned v = (b(0) << 16) | (b(1) << 8) | b(2);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += digits[v & 63];
  }
  // A 2-byte tail yields three digits and one "=", a 1-byte tail two digits and "=="; the missing
  // bytes count as zero.
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const unsigned first = static_cast<unsigned char>(bytes[i]);
    const unsigned second = rest == 2 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const unsigned v = (first << 16) | (second << 8);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += rest == 2 ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool data_url_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("+,-/:;=").find(c) != std::string_view::npos;
}

// Only texts of the shape `check_logo_file` produces pass. The prefix is tested first, then the
// length cap, then every character against the data-URL set.
bool acceptable_data_url(std::string_view text) {
  if (!text.starts_with(png_prefix) && !text.starts_with(jpeg_prefix))
    return false;
  if (text.size() > data_url_limit)
    return false;
  for (const char c : text)
    if (!data_url_character(c))
      return false;
  return true;
}

struct CloseFile {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

} // namespace

// The size is tested before the type, so an oversized file reports E_LOGO_TOO_LARGE whatever its
// first bytes are.
std::expected<std::string, AppError> check_logo_file(std::string_view bytes) {
  if (bytes.size() > logo_file_limit)
    return std::unexpected(store::coded_error(ErrorCode::E_LOGO_TOO_LARGE));
  std::string_view type;
  if (bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8)))
    type = "image/png";
  else if (bytes.starts_with("\xFF\xD8\xFF"))
    type = "image/jpeg";
  else
    return std::unexpected(store::coded_error(ErrorCode::E_LOGO_TYPE));
  std::string out = "data:";
  out += type;
  out += ";base64,";
  out += base64(bytes);
  return out;
}

std::expected<std::string, AppError> read_logo_bytes(const std::filesystem::path &path) {
  std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
  if (!file)
    return std::unexpected(AppError::io(errno, std::strerror(errno)));
  // A buffer of limit + 1 bytes is enough to show that a file is too big without reading the rest
  // of it; `check_logo_file` then sees a size over the limit.
  std::string bytes(logo_file_limit + 1, '\0');
  // errno is cleared first so that a read error without a code of its own is reported as EIO
  // rather than as a stale value.
  errno = 0;
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get())) {
    // The system's own reason (a folder picked reads "Is a directory").
    const int code = errno != 0 ? errno : EIO;
    return std::unexpected(AppError::io(code, std::strerror(code)));
  }
  // A short read is the file's real length; the buffer shrinks to it.
  bytes.resize(got);
  return bytes;
}

std::expected<void, AppError> set_devis_logo(store::Connection &conn,
                                             const std::optional<std::string> &data_url,
                                             std::string_view now) {
  // A bad text is refused before any transaction starts, so nothing is written for it.
  if (data_url && !acceptable_data_url(*data_url))
    return std::unexpected(store::coded_error(ErrorCode::E_LOGO_TYPE));
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  // Given none, the key's row is deleted; deleting an absent key is not an error.
  if (data_url) {
    TOBREK_TRY(store::kv_put(conn, logo_key, *data_url, now));
  } else {
    auto stmt = conn.cached("DELETE FROM kv WHERE key = ?1");
    TOBREK_TRY(stmt);
    (*stmt)->bind(1, logo_key);
    TOBREK_TRY((*stmt)->run());
  }
  return tx->commit();
}

std::expected<std::optional<std::string>, AppError> get_devis_logo(store::Connection &conn) {
  return store::kv_get(conn, logo_key);
}

} // namespace tobrek::app::quotes
