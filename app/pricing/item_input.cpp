/*
 * Checks one article as typed (trimmed text fields, kind, price unit, measure, bar lengths, weight
 * per metre, pack size, family) and turns it into a ValidItem, refusing at the first field that
 * fails. The smaller readers here (field trimming, weight parsing into thousandths and its text
 * form, the bar-length list) are used by validate_item_input in that order, and only the family
 * check touches the database. The price unit then ties fields together: "bar" needs exactly one
 * bar length, "kg" a weight and "pack" a pack size.
 */
#include "pricing/item_input.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "pricing/families.hpp"
#include "pricing/length_entry.hpp"
#include "store/format.hpp"
#include "store/try.hpp"

namespace tobrek::app::pricing {

using store::AppError;
using store::ErrorCode;

namespace {

constexpr std::string_view price_units[] = {"m", "bar", "kg", "piece", "m2", "pack"};
constexpr std::int64_t kg_per_m_max = 100000000000; // 100,000,000 kg in thousandths

// Attaches the article's code as the "code" parameter, so the message can say which article was
// refused.
AppError with_code(ErrorCode code, std::string_view article) {
  return store::error_with_param(store::coded_error(code), "code", article);
}

// The bar lengths as canonical texts, equal texts kept once in first-seen order.
std::expected<std::vector<std::string>, AppError>
read_bar_lengths(const std::vector<std::string> &typed) {
  // The limit counts the entries as typed, before equal lengths are merged.
  if (typed.size() > bar_lengths_limit)
    return std::unexpected(store::field_error(ErrorCode::E_TEXT_TOO_LONG, "barLengths"));
  std::vector<std::string> kept;
  for (const auto &text : typed) {
    auto entry = parse_length_entry(text);
    if (!entry)
      return std::unexpected(store::entry_error(entry.error(), "barLengths"));
    // A parse that succeeds without a value is still refused, so each entry must give a length.
    if (!*entry)
      return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, "barLengths"));
    // Duplicates are compared by canonical text, so two spellings that parse to the same length
    // are kept once; a linear search is enough for at most 16 entries.
    if (std::find(kept.begin(), kept.end(), **entry) == kept.end())
      kept.push_back(std::move(**entry));
  }
  return kept;
}

} // namespace

std::expected<std::string, AppError> trim_field(std::string_view text, std::size_t limit,
                                                std::string_view field, bool required) {
  const std::string_view trimmed = core::trim_white_space(text);
  // The limit counts Unicode scalars of the trimmed text, not bytes, and is checked before
  // emptiness, so an over-long field reports E_TEXT_TOO_LONG even when it is required.
  if (core::count_scalars(trimmed) > limit)
    return std::unexpected(store::field_error(ErrorCode::E_TEXT_TOO_LONG, field));
  if (required && trimmed.empty())
    return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, field));
  return std::string(trimmed);
}

std::expected<std::int64_t, ErrorCode> parse_kg_per_m(std::string_view text, store::Lang lang) {
  // Three decimals in the language's mark make the integer thousandths, so the range 1 to
  // 100,000,000,000 is 0.001 kg to 100,000,000 kg per metre.
  auto value =
      store::parse_decimal_entry(text, store::decimal_mark(lang), 3, store::quantity_codes);
  if (!value)
    return value;
  if (*value < 1 || *value > kg_per_m_max)
    return std::unexpected(ErrorCode::E_QTY_RANGE);
  return value;
}

// Callers pass values from parse_kg_per_m, so at least 1. Trace for 1500: whole part "1", rest 500
// becomes "500", trailing zeros drop to "5", giving "1.5"; for 1 the rest is padded to "001",
// giving "0.001".
std::string format_thousandths(std::int64_t value) {
  std::string out = std::to_string(value / 1000);
  std::int64_t rest = value % 1000;
  if (rest == 0)
    return out;
  std::string digits = std::to_string(rest);
  digits.insert(0, 3 - digits.size(), '0');
  while (digits.back() == '0')
    digits.pop_back();
  return out + "." + digits;
}

std::expected<ValidItem, AppError> validate_item_input(store::Connection &conn,
                                                       const ItemInput &input) {
  ValidItem item;
  auto supplier = trim_field(input.supplier, supplier_limit, "supplier", false);
  TOBREK_TRY(supplier);
  item.supplier = std::move(*supplier);
  auto code = trim_field(input.code, code_limit, "code", true);
  TOBREK_TRY(code);
  item.code = std::move(*code);
  auto name = trim_field(input.name, name_limit, "name", true);
  TOBREK_TRY(name);
  item.name = std::move(*name);

  auto kind = core::enum_from_name<ItemKind>(input.kind);
  if (!kind)
    return std::unexpected(store::field_error(ErrorCode::E_ITEM_FIELD, "kind"));
  item.kind = *kind;
  if (std::find(std::begin(price_units), std::end(price_units), input.price_unit) ==
      std::end(price_units))
    return std::unexpected(store::field_error(ErrorCode::E_ITEM_FIELD, "priceUnit"));
  item.price_unit = input.price_unit;

  if (item.kind == ItemKind::accessory) {
    // Only an accessory may carry a measure, defaulting to "piece"; for any other kind a given
    // measure is refused.
    item.measure = input.measure.value_or("piece");
    if (item.measure != "piece" && item.measure != "length")
      return std::unexpected(store::field_error(ErrorCode::E_ITEM_FIELD, "measure"));
  } else if (input.measure) {
    return std::unexpected(store::field_error(ErrorCode::E_ITEM_FIELD, "measure"));
  }

  std::vector<std::string> lengths;
  if (item.kind == ItemKind::profile) {
    auto kept = read_bar_lengths(input.bar_lengths);
    TOBREK_TRY(kept);
    lengths = std::move(*kept);
  } else if (!input.bar_lengths.empty()) {
    return std::unexpected(store::field_error(ErrorCode::E_ITEM_FIELD, "barLengths"));
  }
  // The count is of distinct lengths after merging, and kinds other than profile always have none,
  // so a per-bar price on them is refused with count=0.
  if (item.price_unit == "bar" && lengths.size() != 1) {
    AppError error = with_code(ErrorCode::E_PRICE_UNIT_AMBIGUOUS, item.code);
    return std::unexpected(
        store::error_with_param(std::move(error), "count", std::to_string(lengths.size())));
  }

  // A weight that is absent or only white space counts as not given; that is an error only when
  // the price is per kilogram.
  const std::string_view weight =
      input.kg_per_m ? core::trim_white_space(*input.kg_per_m) : std::string_view();
  if (!weight.empty()) {
    auto thousandths = parse_kg_per_m(weight, input.lang);
    if (!thousandths)
      return std::unexpected(store::field_error(thousandths.error(), "kgPerM"));
    item.kg_per_m = format_thousandths(*thousandths);
  } else if (item.price_unit == "kg") {
    return std::unexpected(with_code(ErrorCode::E_KG_PER_M_REQUIRED, item.code));
  }

  // A given pack size must lie in 1 to 1,000,000 for any unit, while a missing one is refused only
  // for a per-pack price; both cases use the same code.
  if (input.pack_size ? (*input.pack_size < 1 || *input.pack_size > pack_size_limit)
                      : item.price_unit == "pack")
    return std::unexpected(store::error_with_param(
        store::field_error(ErrorCode::E_PACK_SIZE_REQUIRED, "packSize"), "code", item.code));
  item.pack_size = input.pack_size;

  // The family must exist; a lookup that succeeds with nothing gives a not-found error, while a
  // database failure is passed on as is.
  if (input.family_id) {
    auto rates = find_family_rates(conn, *input.family_id);
    TOBREK_TRY(rates);
    if (!*rates)
      return std::unexpected(not_found_what("family"));
    item.family_id = input.family_id;
  }
  // bar_lengths stays unset when no length was kept.
  if (!lengths.empty())
    item.bar_lengths = bar_lengths_to_json(lengths);
  return item;
}

} // namespace tobrek::app::pricing
