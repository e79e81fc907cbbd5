/*
 * Table test of parse_length_entry. Each typed text is paired with the canonical length it must
 * give, the refusal kind it must raise, or nothing for blank input. The cases trace each branch of
 * the reader, including which refusal wins when several apply.
 */
#include "pricing/length_entry.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::pricing {
namespace {

using store::EntryError;

TEST(LengthEntry, TypedTextsAndTheirOutcomes) {
  struct Case {
    const char *typed;
    std::expected<std::optional<std::string>, EntryError> outcome;
  };
  auto text = [](const char *t) {
    return std::expected<std::optional<std::string>, EntryError>(std::string(t));
  };
  auto refused = [](EntryError e) {
    return std::expected<std::optional<std::string>, EntryError>(std::unexpected(e));
  };
  const std::expected<std::optional<std::string>, EntryError> empty(std::nullopt);
  // Pairs such as "-6 500" (Thousands) and "-6.1234567" (NotPositive before Decimals) pin down the
  // order of the checks, not just the outcome. "6500  mm" shows that only one space before the
  // unit is dropped.
  const Case cases[] = {
      {"6500", text("6500mm")},
      {"6500 mm", text("6500mm")},
      {" 6500 MM ", text("6500mm")},
      {"6.5 m", text("6.5m")},
      {"6,5m", text("6.5m")},
      {"6.5M", text("6.5m")},
      {"0,5", text("0.5mm")},
      {"1.5", text("1.5mm")},
      {"0.500", text("0.500mm")},
      {"6500.000", text("6500.000mm")},
      {"6.1234567 m", text("6.1234567m")},
      {"6.500", refused(EntryError::Ambiguous)},
      {"12,500", refused(EntryError::Ambiguous)},
      {"6 500", refused(EntryError::Thousands)},
      {"6 500 mm", refused(EntryError::Thousands)},
      {"1.234.567", refused(EntryError::Thousands)},
      {"1,5.2", refused(EntryError::Thousands)},
      {"-6 500", refused(EntryError::Thousands)},
      {"6  500", refused(EntryError::Invalid)},
      {"6500  mm", refused(EntryError::Invalid)},
      {"6500cm", refused(EntryError::Invalid)},
      {"6m5", refused(EntryError::Invalid)},
      {"+5", refused(EntryError::Invalid)},
      {"mm", refused(EntryError::Invalid)},
      {"m", refused(EntryError::Invalid)},
      {"-x", refused(EntryError::Invalid)},
      {"-5", refused(EntryError::NotPositive)},
      {"0", refused(EntryError::NotPositive)},
      {"00", refused(EntryError::NotPositive)},
      {"0.000", refused(EntryError::NotPositive)},
      {"-6.1234567", refused(EntryError::NotPositive)},
      {"6.1234567", refused(EntryError::Decimals)},
      {"0.0000000001 m", refused(EntryError::Decimals)},
      // A leading zero would store a text the length reader refuses.
      {"06500", refused(EntryError::Invalid)},
      {"", empty},
      {"   ", empty},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse_length_entry(c.typed), c.outcome) << '"' << c.typed << '"';
}

} // namespace
} // namespace tobrek::app::pricing
