#include "store/error.hpp"

#include <array>

#include <fmt/format.h>

#include "json/utf8.hpp"

namespace tobrek::app::store {

namespace {

constexpr std::array<std::string_view, error_code_count> code_texts = {
#define TOBREK_ERROR_CODE_TEXT(name) #name,
    TOBREK_ERROR_CODES(TOBREK_ERROR_CODE_TEXT)
#undef TOBREK_ERROR_CODE_TEXT
};

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the scalar starting at `pos`; returns its length (1 for a byte that
// starts no well-formed sequence, which then counts as a non-space character).
std::size_t decode_at(std::string_view s, std::size_t pos, char32_t &out) {
  std::size_t len = core::json::utf8_sequence_length(s, pos);
  if (len == 0) {
    out = 0xFFFD;
    return 1;
  }
  auto lead = static_cast<unsigned char>(s[pos]);
  char32_t c = len == 1   ? lead
               : len == 2 ? (lead & 0x1F)
               : len == 3 ? (lead & 0x0F)
                          : (lead & 0x07);
  for (std::size_t i = 1; i < len; ++i)
    c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  out = c;
  return len;
}

} // namespace

std::string_view error_code_str(ErrorCode code) {
  return code_texts[static_cast<std::size_t>(code)];
}

std::optional<ErrorCode> error_code_from_str(std::string_view text) {
  for (std::size_t i = 0; i < code_texts.size(); ++i) {
    if (code_texts[i] == text)
      return static_cast<ErrorCode>(i);
  }
  return std::nullopt;
}

ErrorCode entry_error_code(EntryError kind) {
  return static_cast<ErrorCode>(static_cast<std::size_t>(kind) + 4);
}

AppError coded_error(ErrorCode code) {
  return AppError{IssueError{std::string(error_code_str(code)), {}}};
}

AppError error_with_value(AppError error, std::string_view name, std::string value) {
  if (auto *issue = std::get_if<IssueError>(&error.value)) {
    issue->params.insert_or_assign(std::string(name), std::move(value));
  }
  return error;
}

AppError error_with_param(AppError error, std::string_view name, std::string_view value) {
  return error_with_value(std::move(error), name, std::string(value));
}

AppError not_found_error(std::int64_t id) {
  return error_with_value(coded_error(ErrorCode::E_NOT_FOUND), "id", fmt::format("{}", id));
}

AppError internal_error() { return coded_error(ErrorCode::E_INTERNAL); }

AppError plan_corrupt_error(std::int64_t plan) {
  return error_with_value(coded_error(ErrorCode::E_PLAN_CORRUPT), "plan", fmt::format("{}", plan));
}

AppError entry_error(EntryError kind, std::string_view field) {
  return error_with_param(coded_error(entry_error_code(kind)), "field", field);
}

std::optional<AppError> check_text_length(std::string_view field, std::uint64_t length,
                                          std::uint64_t limit) {
  if (length <= limit)
    return std::nullopt;
  auto error = error_with_param(coded_error(ErrorCode::E_TEXT_TOO_LONG), "field", field);
  return error_with_value(std::move(error), "limit", fmt::format("{}", limit));
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c;
    std::size_t len = decode_at(text, begin, c);
    if (!is_unicode_space(c))
      break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last scalar.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4) {
      --start;
    }
    char32_t c;
    std::size_t len = decode_at(text, start, c);
    if (start + len != end) {
      // Not a well-formed scalar ending here: a non-space byte.
      break;
    }
    if (!is_unicode_space(c))
      break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::size_t count_scalars(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++count) {
    char32_t c;
    pos += decode_at(utf8, pos, c);
  }
  return count;
}

std::expected<std::optional<std::string>, EntryError>
trim_optional_text(std::optional<std::string_view> text, std::uint64_t limit) {
  std::string_view trimmed = trim_unicode_space(text.value_or(std::string_view{}));
  if (count_scalars(trimmed) > limit)
    return std::unexpected(EntryError::TextTooLong);
  if (trimmed.empty())
    return std::optional<std::string>{};
  return std::optional<std::string>{std::string(trimmed)};
}

std::string fmt_app_error(const AppError &error) {
  struct Visitor {
    std::string operator()(const DbError &e) const { return "database error: " + e.message; }
    std::string operator()(const IoError &e) const { return "io error: " + e.message; }
    std::string operator()(const OtherError &e) const { return e.message; }
    std::string operator()(const IssueError &e) const { return e.code; }
  };
  return std::visit(Visitor{}, error.value);
}

} // namespace tobrek::app::store
