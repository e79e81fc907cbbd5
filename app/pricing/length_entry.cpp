/*
 * Turns a typed length into canonical text in fixed steps. It trims and lowercases the input,
 * strips a trailing "mm" or "m" with at most one space before it, and takes off a leading minus.
 * It then refuses spaces inside the number and splits on either decimal mark. Ambiguity, sign and
 * zero, and the count of decimals are checked in turn. Finally the canonical text is handed to the
 * quantity parser as a last check.
 */
#include "pricing/length_entry.hpp"

#include <algorithm>
#include <vector>

#include "base/text.hpp"
#include "numbers/quantity.hpp"

namespace tobrek::app::pricing {

namespace {

using store::EntryError;

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool all_zeros(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; });
}

// Empty pieces are kept: "6,,5" gives "6", "" and "5", and an empty text gives one empty piece.
// all_digits therefore refuses doubled, leading or trailing marks.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

} // namespace

std::expected<std::optional<std::string>, EntryError> parse_length_entry(std::string_view typed) {
  std::string_view trimmed = core::trim_white_space(typed);
  if (trimmed.empty())
    return std::nullopt;
  std::string text(trimmed);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });

  std::string_view number = text;
  bool metres = false;
  std::size_t unit_size = 0;
  // The "mm" test must come first, since "6500mm" also ends with "m".
  if (number.ends_with("mm"))
    unit_size = 2;
  else if (number.ends_with("m")) {
    unit_size = 1;
    metres = true;
  }
  if (unit_size > 0) {
    number.remove_suffix(unit_size);
    if (number.ends_with(' '))
      number.remove_suffix(1);
  }
  if (number.empty())
    return std::unexpected(EntryError::Invalid);

  bool minus = false;
  if (number.front() == '-') {
    minus = true;
    number.remove_prefix(1);
  }

  // Groups of digits only, as in "6 500", are read as a thousands separator. An empty group from a
  // doubled space, or from a second space before the unit, makes the text Invalid.
  if (number.find(' ') != std::string_view::npos) {
    auto groups = split(number, " ");
    bool digits = std::all_of(groups.begin(), groups.end(), all_digits);
    return std::unexpected(digits ? EntryError::Thousands : EntryError::Invalid);
  }

  auto pieces = split(number, ",.");
  if (!std::all_of(pieces.begin(), pieces.end(), all_digits))
    return std::unexpected(EntryError::Invalid);
  if (pieces.size() > 2)
    return std::unexpected(EntryError::Thousands);
  std::string_view integer = pieces[0];
  std::string_view fraction = pieces.size() == 2 ? pieces[1] : std::string_view();
  // Exactly three decimals after a one- to three-digit integer could be a thousands group, so
  // "6.500" and "12,500" are refused; "0.500" and "6500.000" are not.
  if (pieces.size() == 2 && fraction.size() == 3 &&
      ((integer.size() == 1 && integer != "0") || integer.size() == 2 || integer.size() == 3))
    return std::unexpected(EntryError::Ambiguous);

  // A missing fraction counts as all zeros, so "0" and "00" are refused here too.
  if (minus || (all_zeros(integer) && all_zeros(fraction)))
    return std::unexpected(EntryError::NotPositive);
  // Six decimals in millimetres and nine in metres both stop at the same smallest step.
  if (fraction.size() > (metres ? 9u : 6u))
    return std::unexpected(EntryError::Decimals);

  std::string canonical(integer);
  if (pieces.size() == 2) {
    canonical += '.';
    canonical += fraction;
  }
  canonical += metres ? "m" : "mm";
  if (!core::numbers::parse_quantity(canonical, core::numbers::Dim::length, false))
    return std::unexpected(EntryError::Invalid);
  return canonical;
}

} // namespace tobrek::app::pricing
