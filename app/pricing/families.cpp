/*
 * Stores price families, each a supplier and a name with a discount and a surcharge in basis
 * points. Typed input goes through validate_family_input, which trims the texts and reads both
 * rates, before any transaction opens. Create and update then check inside that transaction that
 * no other family holds the same supplier and name, write, and commit. The readers step cached
 * statements row by row through a RowReader; update and delete report a missing id as E_NOT_FOUND
 * {what: "family"}.
 */
#include "pricing/families.hpp"

#include "base/text.hpp"
#include "store/format.hpp"
#include "store/row_reader.hpp"
#include "store/try.hpp"

namespace tobrek::app::pricing {

using store::AppError;
using store::ErrorCode;

namespace {

// Basis points: 10000 is 100 %, so a discount can take the whole price, while a surcharge may go
// up to 1000 %.
constexpr std::int64_t discount_limit = 10000;
constexpr std::int64_t surcharge_limit = 100000;

// A percent text: blank is 0, one trailing "%" is dropped, at most two
// decimals in the language's mark; basis points up to `limit`.
std::expected<std::int64_t, AppError> read_rate(std::string_view typed, store::Lang lang,
                                                std::int64_t limit, std::string_view field) {
  // Example: "12,5%" in a language whose mark is a comma loses its "%" and reads as 1250; a blank
  // entry reads as 0.
  std::string_view text = core::trim_white_space(typed);
  if (text.empty())
    text = "0";
  if (text.ends_with('%'))
    text.remove_suffix(1);
  auto bp = store::parse_decimal_entry(text, store::decimal_mark(lang), 2, store::percent_codes);
  // A rate that parses but is too large becomes E_PERCENT_RANGE, so every refusal below leaves
  // with the same {field} param.
  if (bp && *bp > limit)
    bp = std::unexpected(ErrorCode::E_PERCENT_RANGE);
  if (!bp)
    return std::unexpected(store::error_with_param(store::coded_error(bp.error()), "field", field));
  return *bp;
}

// E_NAME_EXISTS when a family other than `id` holds this supplier and name; update passes its own
// id so keeping its name passes, create passes 0.
std::expected<void, AppError> check_free(store::Connection &conn, std::int64_t id,
                                         const ValidFamily &family) {
  auto found = find_family_id(conn, family.supplier, family.name);
  TOBREK_TRY(found);
  if (*found && **found != id)
    return std::unexpected(name_exists_error(family.name));
  return {};
}

} // namespace

std::expected<std::vector<FamilyRow>, AppError> load_price_families(store::Connection &conn) {
  auto stmt = conn.cached("SELECT id, supplier, name, discount_bp, surcharge_bp FROM "
                          "price_families ORDER BY supplier, name, id");
  TOBREK_TRY(stmt);
  std::vector<FamilyRow> out;
  for (;;) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      return out;
    FamilyRow family;
    // Columns are taken in SELECT order; the reader's error is checked once, after all five takes.
    store::RowReader r(**stmt);
    r.take(family.id);
    r.take(family.supplier);
    r.take(family.name);
    r.take(family.discount_bp);
    r.take(family.surcharge_bp);
    if (r.error())
      return std::unexpected(std::move(*r.error()));
    out.push_back(std::move(family));
  }
}

std::expected<std::optional<std::pair<std::int64_t, std::int64_t>>, AppError>
find_family_rates(store::Connection &conn, std::int64_t id) {
  auto stmt = conn.cached("SELECT discount_bp, surcharge_bp FROM price_families WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  auto row = (*stmt)->step();
  TOBREK_TRY(row);
  if (!*row)
    return std::nullopt;
  std::pair<std::int64_t, std::int64_t> rates;
  store::RowReader r(**stmt);
  // first is the discount, second the surcharge, matching the column order.
  r.take(rates.first);
  r.take(rates.second);
  if (r.error())
    return std::unexpected(std::move(*r.error()));
  return rates;
}

std::expected<std::optional<std::int64_t>, AppError>
find_family_id(store::Connection &conn, std::string_view supplier, std::string_view name) {
  auto stmt = conn.cached("SELECT id FROM price_families WHERE supplier = ?1 AND name = ?2");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, supplier).bind(2, name);
  auto row = (*stmt)->step();
  TOBREK_TRY(row);
  if (!*row)
    return std::nullopt;
  auto id = (*stmt)->read_int(0);
  TOBREK_TRY(id);
  return *id;
}

std::expected<ValidFamily, AppError> validate_family_input(const FamilyInput &input) {
  ValidFamily family;
  auto supplier = trim_field(input.supplier, supplier_limit, "supplier", false);
  TOBREK_TRY(supplier);
  family.supplier = std::move(*supplier);
  auto name = trim_field(input.name, name_limit, "name", true);
  TOBREK_TRY(name);
  family.name = std::move(*name);
  auto discount = read_rate(input.discount, input.lang, discount_limit, "discount");
  TOBREK_TRY(discount);
  family.discount_bp = *discount;
  auto surcharge = read_rate(input.surcharge, input.lang, surcharge_limit, "surcharge");
  TOBREK_TRY(surcharge);
  family.surcharge_bp = *surcharge;
  return family;
}

std::expected<std::vector<FamilyView>, AppError> list_families(store::Connection &conn,
                                                               store::Lang lang) {
  auto rows = load_price_families(conn);
  TOBREK_TRY(rows);
  std::vector<FamilyView> out;
  out.reserve(rows->size());
  // The rows are moved out, leaving `rows` hollow; the raw rates stay beside their texts formatted
  // for the language.
  for (auto &row : *rows)
    out.push_back(FamilyView{row.id, std::move(row.supplier), std::move(row.name), row.discount_bp,
                             row.surcharge_bp, store::format_basis_points(row.discount_bp, lang),
                             store::format_basis_points(row.surcharge_bp, lang)});
  return out;
}

std::expected<void, AppError> create_family(store::Connection &conn, const FamilyInput &input) {
  auto family = validate_family_input(input);
  TOBREK_TRY(family);
  // Validation runs before the transaction; the name check and the insert share it, and any early
  // return leaves it uncommitted.
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  TOBREK_TRY(check_free(conn, 0, *family));
  auto stmt = conn.cached("INSERT INTO price_families (supplier, name, discount_bp, "
                          "surcharge_bp) VALUES (?1, ?2, ?3, ?4)");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, family->supplier).bind(2, family->name);
  (*stmt)->bind(3, family->discount_bp).bind(4, family->surcharge_bp);
  TOBREK_TRY((*stmt)->run());
  return tx->commit();
}

std::expected<void, AppError> update_family(store::Connection &conn, std::int64_t id,
                                            const FamilyInput &input) {
  auto family = validate_family_input(input);
  TOBREK_TRY(family);
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  // Passing `id` lets a family keep its own supplier and name.
  TOBREK_TRY(check_free(conn, id, *family));
  auto stmt = conn.cached("UPDATE price_families SET supplier = ?2, name = ?3, discount_bp = ?4, "
                          "surcharge_bp = ?5 WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id).bind(2, family->supplier).bind(3, family->name);
  (*stmt)->bind(4, family->discount_bp).bind(5, family->surcharge_bp);
  TOBREK_TRY((*stmt)->run());
  // No changed row means no family has this id; the transaction is left uncommitted.
  if (conn.changes() != 1)
    return std::unexpected(not_found_what("family"));
  return tx->commit();
}

std::expected<void, AppError> delete_family(store::Connection &conn, std::int64_t id) {
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto stmt = conn.cached("DELETE FROM price_families WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  TOBREK_TRY((*stmt)->run());
  // A missing id deletes nothing and is reported the same way as in update.
  if (conn.changes() != 1)
    return std::unexpected(not_found_what("family"));
  return tx->commit();
}

} // namespace tobrek::app::pricing
