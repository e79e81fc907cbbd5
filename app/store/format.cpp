/*
 * Reads numbers typed by the user into integers scaled by a power of ten, and writes money and
 * percentages back as text for a language. parse_decimal_entry trims the text and splits off the
 * fraction at the decimal mark. It then cuts the integer part into groups at separators, checks
 * the grouping, and joins all digits into one value with an overflow check. Each failure returns
 * one of the three codes its caller passed. The formatters take the value's magnitude, split it by
 * 100 into whole units and hundredths, and add the language's grouping, mark and unit.
 */
#include "store/format.hpp"

#include <limits>
#include <vector>

#include <fmt/format.h>

#include "base/text.hpp"

namespace tobrek::app::store {

namespace {

constexpr std::string_view nbsp = "\u00A0";
constexpr std::string_view narrow_nbsp = "\u202F";

// Returns true for an empty view, so callers test emptiness separately where it matters.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

// Length of the group separator at `pos`, 0 when there is none.
std::size_t separator_at(std::string_view s, std::size_t pos, char thousands) {
  // A plain space is accepted in every language alongside the thousands mark. The two no-break
  // spaces span several bytes in UTF-8, so their byte length is returned to skip them whole.
  if (s[pos] == ' ' || s[pos] == thousands)
    return 1;
  if (s.substr(pos).starts_with(nbsp))
    return nbsp.size();
  if (s.substr(pos).starts_with(narrow_nbsp))
    return narrow_nbsp.size();
  return 0;
}

// Puts the separator before each digit whose count of remaining digits, itself included, is a
// multiple of three: 1234567 gives 1,234,567.
std::string group_thousands(std::uint64_t value, std::string_view separator) {
  std::string digits = fmt::format("{}", value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out.append(separator);
    out.push_back(digits[i]);
  }
  return out;
}

std::uint64_t magnitude(std::int64_t v) {
  // Negates in unsigned arithmetic, so even the smallest int64 value, whose negation does not fit
  // in int64, yields its magnitude.
  return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

} // namespace

std::expected<std::int64_t, ErrorCode> parse_decimal_entry(std::string_view text, char mark,
                                                           unsigned decimals, EntryCodes codes) {
  std::string_view s = core::trim_white_space(text);
  if (s.empty())
    return std::unexpected(codes.format);
  // A sign is reported with the range code, not the format code, since only values of 0 or more
  // are read.
  if (s.front() == '+' || s.front() == '-')
    return std::unexpected(codes.range);

  // The mark not used for decimals separates thousands: with ',' as the mark, '.' groups, so
  // 1.234,56 reads as 123456 at two decimals.
  const char thousands = mark == ',' ? '.' : ',';
  std::size_t mark_pos = s.find(mark);
  std::string_view integer = s.substr(0, mark_pos);
  bool has_fraction = mark_pos != std::string_view::npos;
  std::string_view fraction = has_fraction ? s.substr(mark_pos + 1) : std::string_view{};

  std::vector<std::string_view> groups;
  std::size_t start = 0;
  // Each separator closes a group, so two adjacent separators leave an empty group, which is
  // refused below.
  for (std::size_t pos = 0; pos < integer.size();) {
    if (std::size_t len = separator_at(integer, pos, thousands); len > 0) {
      groups.push_back(integer.substr(start, pos - start));
      pos += len;
      start = pos;
    } else {
      ++pos;
    }
  }
  groups.push_back(integer.substr(start));

  // With grouping, the first group may hold at most 3 characters and must not be a lone 0, and
  // every later group exactly 3. So 1 234 passes, while 1 23 and 0 123 fail.
  if (groups.size() >= 2) {
    if (groups.front().size() > 3 || groups.front() == "0")
      return std::unexpected(codes.format);
    for (std::size_t i = 1; i < groups.size(); ++i) {
      if (groups[i].size() != 3)
        return std::unexpected(codes.format);
    }
  }
  for (auto group : groups) {
    if (group.empty() || !all_digits(group))
      return std::unexpected(codes.format);
  }
  if (has_fraction && fraction.empty())
    return std::unexpected(codes.format);
  // An absent fraction is empty and passes; a fraction longer than decimals gets the decimals code
  // rather than the format code.
  if (!all_digits(fraction))
    return std::unexpected(codes.format);
  if (fraction.size() > decimals)
    return std::unexpected(codes.decimals);

  std::string digits;
  for (auto group : groups)
    digits.append(group);
  digits.append(fraction);
  // Pads the fraction to exactly decimals digits, which scales the value: 12,3 at 2 decimals gives
  // the digits 1230.
  digits.append(decimals - fraction.size(), '0');

  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (char c : digits) {
    int d = c - '0';
    // Stops before value * 10 + d would pass the int64 maximum. That maximum typed at 2 decimals
    // gains two digits and so gets the range code.
    if (value > (max - d) / 10)
      return std::unexpected(codes.range);
    value = value * 10 + d;
  }
  return value;
}

std::string format_amount(std::int64_t centimes, Lang lang) {
  std::uint64_t a = magnitude(centimes);
  // Callers pass amounts of 0 or more; a negative one still reads truthfully.
  std::string out = centimes < 0 ? "-" : "";
  // English groups with commas, other languages with a no-break space; hundredths always print as
  // two digits.
  out += group_thousands(a / 100, lang == Lang::en ? "," : nbsp);
  out += decimal_mark(lang);
  out += fmt::format("{:02}", a % 100);
  return out;
}

std::string format_money(std::int64_t centimes, Lang lang) {
  std::string out = format_amount(centimes, lang);
  out += lang == Lang::en ? " " : nbsp;
  out += "DH";
  return out;
}

std::string format_basis_points(std::int64_t basis_points, Lang lang) {
  std::uint64_t b = magnitude(basis_points);
  std::string out = basis_points < 0 ? "-" : "";
  out += fmt::format("{}", b / 100);
  std::uint64_t r = b % 100;
  if (r != 0) {
    out += decimal_mark(lang);
    // Drops a trailing zero of the hundredths: 2050 gives 20,5 and 2005 gives 20,05.
    out += r % 10 == 0 ? fmt::format("{}", r / 10) : fmt::format("{:02}", r);
  }
  if (lang != Lang::en)
    out += nbsp;
  out += "%";
  return out;
}

std::string format_plain_money(std::int64_t centimes, char mark) {
  const std::int64_t cents = centimes % 100;
  std::string out = std::to_string(centimes / 100);
  out += mark;
  // Pads the hundredths to two digits: 123405 with ',' gives 1234,05.
  if (cents < 10)
    out += '0';
  out += std::to_string(cents);
  return out;
}

} // namespace tobrek::app::store
