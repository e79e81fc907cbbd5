/*
 * Imports a supplier's price sheet, given as rows of cell texts and a column Mapping.
 * plan_import_changes checks the mapping and walks the rows once without writing anything. Each
 * row becomes a refusal, a skip, an unchanged count, or price changes against existing or
 * to-be-created articles. preview_import formats that plan for display. apply_import recomputes
 * the plan inside a transaction and writes prices, new articles, a history record and the
 * remembered mapping. revert_import uses that history to undo an import wherever its prices still
 * stand, and the write_json templates give the JSON answers for these results.
 */
#include "pricing/price_import.hpp"

#include "base/text.hpp"
#include "pricing/finishes.hpp"
#include "pricing/item_input.hpp"
#include "pricing/prices.hpp"
#include "records/answer.hpp"
#include "store/format.hpp"
#include "store/try.hpp"
#include "json/writer.hpp"

#include <sqlite3.h>

#include <set>
#include <unordered_map>

namespace tobrek::app::pricing {

namespace {

using records::ColumnRole;
using store::AppError;
using store::ErrorCode;
using Role = ColumnRole::Role;

// E_IMPORT_MAPPING names the offending mapping field, spelled as in the stored mapping, in its
// "field" param.
AppError mapping_error(std::string_view field) {
  return store::error_with_param(store::coded_error(ErrorCode::E_IMPORT_MAPPING), "field", field);
}

// The single column of a role: none, its position, or a refusal when
// several have it.
std::expected<std::optional<std::size_t>, AppError>
find_role_column(const Mapping &mapping, Role role, std::string_view field) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < mapping.columns.size(); ++i) {
    if (mapping.columns[i].role != role)
      continue;
    if (found)
      return std::unexpected(mapping_error(field));
    found = i;
  }
  return found;
}

// The accepted kind names for new articles and the accepted price units; the units apply to the
// mapping's default and to each row's unit cell.
constexpr std::string_view kinds[] = {"profile", "accessory", "glass", "other"};
constexpr std::string_view units[] = {"m", "bar", "kg", "piece", "m2", "pack"};

bool one_of(std::span<const std::string_view> names, std::string_view text) {
  return std::ranges::find(names, text) != names.end();
}

// A price column's position in the row and the finish its prices belong to; no finish means the
// article's plain price.
struct PriceColumn {
  std::size_t column = 0;
  std::optional<std::int64_t> finish;
};

// What planning takes from a mapping once it is checked.
struct CheckedMapping {
  std::string supplier;
  std::size_t code = 0;
  std::vector<PriceColumn> prices;
  std::optional<std::size_t> name;
  std::optional<std::size_t> unit;
};

// Checks run in a fixed order and the first failure is returned. The code column must exist
// exactly once, and there must be at least one price column. Each price column must name a known
// finish or none, and no two may name the same one. Name and unit columns are optional but may
// each appear only once.
std::expected<CheckedMapping, AppError> check_mapping(store::Connection &conn,
                                                      const Mapping &mapping) {
  CheckedMapping out;
  auto supplier = trim_field(mapping.supplier, supplier_limit, "supplier", false);
  TOBREK_TRY(supplier);
  out.supplier = std::move(*supplier);
  if (mapping.columns.size() > import_columns_limit)
    return std::unexpected(mapping_error("columns"));
  if (mapping.first_row > import_rows_limit)
    return std::unexpected(mapping_error("firstRow"));
  if (!one_of(kinds, mapping.new_kind))
    return std::unexpected(mapping_error("newKind"));
  if (!one_of(units, mapping.default_unit))
    return std::unexpected(mapping_error("defaultUnit"));
  auto code = find_role_column(mapping, Role::code, "code");
  TOBREK_TRY(code);
  if (!*code)
    return std::unexpected(mapping_error("code"));
  out.code = **code;

  auto finishes = load_finishes(conn);
  TOBREK_TRY(finishes);
  std::set<std::int64_t> known;
  for (const auto &finish : *finishes)
    known.insert(finish.id);
  // The optional itself is the set key, so two price columns without a finish also count as
  // duplicates.
  std::set<std::optional<std::int64_t>> seen;
  for (std::size_t i = 0; i < mapping.columns.size(); ++i) {
    const auto &column = mapping.columns[i];
    if (column.role != Role::price)
      continue;
    if (column.finish_id && !known.contains(*column.finish_id))
      return std::unexpected(not_found_what("finish"));
    if (!seen.insert(column.finish_id).second)
      return std::unexpected(mapping_error("price"));
    out.prices.push_back({i, column.finish_id});
  }
  if (out.prices.empty())
    return std::unexpected(mapping_error("price"));
  auto name = find_role_column(mapping, Role::name, "name");
  TOBREK_TRY(name);
  out.name = *name;
  auto unit = find_role_column(mapping, Role::unit, "unit");
  TOBREK_TRY(unit);
  out.unit = *unit;
  return out;
}

// A missing column, or a row too short to reach it, reads as empty, so ragged rows need no
// padding; the text is trimmed.
std::string_view cell(const std::vector<std::string> &row, std::optional<std::size_t> column) {
  if (!column || *column >= row.size())
    return {};
  return core::trim_white_space(row[*column]);
}

// A row with no cells counts as blank too, as all_of is true over an empty range.
bool blank_row(const std::vector<std::string> &row) {
  return std::ranges::all_of(row, [](const std::string &c) { return core::is_blank(c); });
}

// One price cell read into centimes, with the text as read when it was
// rounded.
struct ReadPrice {
  std::int64_t centimes = 0;
  std::optional<std::string> rounded_from;
};

// Reads one cell in the mapping's decimal mark to whole centimes with at most two decimals. With
// rounding on, a refusal for too many decimals is retried on the first two, and the third digit
// decides. "12.345" gives 1234 + 1 = 1235 centimes and "12.3449" gives 1234; both keep the cell
// text as rounded_from.
std::expected<ReadPrice, AppError> read_price(std::string_view text, Mapping::Decimal decimal,
                                              bool round_half_up) {
  const char mark = decimal == Mapping::Decimal::comma ? ',' : '.';
  const char other = mark == ',' ? '.' : ',';
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
  };
  // "1.250" with a decimal comma could be thousands or decimals.
  if (const auto at = text.find(other); at != std::string_view::npos) {
    const auto before = text.substr(0, at);
    const auto after = text.substr(at + 1);
    // Only digits may stand before the other mark and exactly three digits after it. With a
    // decimal comma "1.250" is refused, while "1.25" and "12.5000" go on to the decimal reader.
    if (digits(before) && after.size() == 3 && digits(after)) {
      auto error = store::field_error(ErrorCode::E_IMPORT_AMBIGUOUS_NUMBER, "price");
      error = store::error_with_param(std::move(error), "value", text);
      return std::unexpected(
          store::error_with_param(std::move(error), "separator", std::string(1, mark)));
    }
  }
  auto value = store::parse_decimal_entry(text, mark, 2, store::money_codes);
  if (!value && value.error() == ErrorCode::E_MONEY_DECIMALS && round_half_up) {
    // Half up on the third decimal alone.
    const auto at = text.find(mark);
    const std::string kept(text.substr(0, at + 3));
    const bool up = at + 3 < text.size() && text[at + 3] >= '5' && text[at + 3] <= '9';
    auto shortened = store::parse_decimal_entry(kept, mark, 2, store::money_codes);
    if (!shortened)
      return std::unexpected(store::field_error(shortened.error(), "price"));
    // Both the shortened value and the value after the round-up must stay within money_limit.
    if (*shortened > money_limit || *shortened + up > money_limit)
      return std::unexpected(store::field_error(ErrorCode::E_MONEY_RANGE, "price"));
    return ReadPrice{*shortened + up, std::string(text)};
  }
  if (!value)
    return std::unexpected(store::field_error(value.error(), "price"));
  if (*value > money_limit)
    return std::unexpected(store::field_error(ErrorCode::E_MONEY_RANGE, "price"));
  return ReadPrice{*value, std::nullopt};
}

// Keeps the code and params of a coded error; any other error becomes E_INTERNAL with its
// formatted text as "detail".
ImportRefusal refusal_of(std::uint64_t row, const AppError &error) {
  if (const auto *issue = error.issue())
    return {row, issue->code, issue->params};
  return {row,
          std::string(store::error_code_str(ErrorCode::E_INTERNAL)),
          {{"detail", store::fmt_app_error(error)}}};
}

struct PriceKey {
  std::int64_t item;
  std::optional<std::int64_t> finish;
  bool operator==(const PriceKey &) const = default;
};
struct PriceKeyHash {
  std::size_t operator()(const PriceKey &key) const {
    // A null finish adds nothing and a finish adds its hash plus one, so an item's plain price and
    // its finish prices tend to land apart; equality still decides matches.
    return std::hash<std::int64_t>()(key.item) * 31 +
           (key.finish ? std::hash<std::int64_t>()(*key.finish) + 1 : 0);
  }
};

} // namespace

// Serialises the mapping for storage in kv. A finishId key is written only for price columns, and
// enum values go out by name.
std::string write_import_mapping(const Mapping &mapping) {
  core::json::TextWriter w;
  w.begin_object();
  w.key("supplier").string(mapping.supplier);
  w.key("sheet").number(mapping.sheet);
  w.key("firstRow").number(mapping.first_row);
  w.key("columns").begin_array();
  for (const auto &column : mapping.columns) {
    w.begin_object();
    w.key("role");
    records::put_name(w, column.role);
    if (column.role == Role::price) {
      w.key("finishId");
      records::put_opt_i64(w, column.finish_id);
    }
    w.end_object();
  }
  w.end_array();
  w.key("decimal");
  records::put_name(w, mapping.decimal);
  w.key("roundHalfUp").boolean(mapping.round_half_up);
  w.key("newCodes");
  records::put_name(w, mapping.new_codes);
  w.key("newKind").string(mapping.new_kind);
  w.key("defaultUnit").string(mapping.default_unit);
  w.end_object();
  return w.take();
}

// The supplier is trimmed here as it is in the plan, so padded and unpadded supplier texts share
// one remembered mapping.
std::string import_mapping_key(std::string_view supplier) {
  return "import_mapping:" + std::string(core::trim_white_space(supplier));
}

std::expected<ImportPlan, AppError> plan_import_changes(store::Connection &conn, const Rows &rows,
                                                        const Mapping &mapping, store::Lang lang) {
  auto checked = check_mapping(conn, mapping);
  TOBREK_TRY(checked);
  auto items = load_all_items(conn);
  TOBREK_TRY(items);
  // Only the mapped supplier's articles, keyed by exact code, are candidates for an update.
  std::unordered_map<std::string, std::int64_t> by_code;
  for (const auto &item : *items)
    if (item.supplier == checked->supplier)
      by_code.emplace(item.code, item.id);
  auto prices = load_all_prices(conn);
  TOBREK_TRY(prices);
  // Current amounts by item and finish, used to drop cells that equal the stored price.
  std::unordered_map<PriceKey, std::int64_t, PriceKeyHash> amounts;
  for (const auto &price : *prices)
    amounts.emplace(PriceKey{price.item_id, price.finish_id}, price.amount_centimes);

  // first_row is an index into rows, so a value past the end yields an empty plan rather than an
  // error. Row numbers in the results are one-based, so the row at index 3 is reported as row 4.
  const std::size_t first = std::min<std::uint64_t>(mapping.first_row, rows.size());
  // Codes are counted over every non-blank row before the main loop, so every row of a repeated
  // code is refused, the first one included. The keys view the row texts, which outlive the map.
  std::unordered_map<std::string_view, std::size_t> code_counts;
  for (std::size_t i = first; i < rows.size(); ++i)
    if (!blank_row(rows[i]))
      ++code_counts[cell(rows[i], checked->code)];

  ImportPlan plan;
  for (std::size_t i = first; i < rows.size(); ++i) {
    const auto &row = rows[i];
    if (blank_row(row))
      continue;
    const std::uint64_t number = i + 1;
    const auto refuse = [&](AppError error) {
      plan.refusals.push_back(refusal_of(number, error));
      ++plan.counts.refused;
    };
    const std::string code(cell(row, checked->code));
    if (code.empty()) {
      refuse(store::coded_error(ErrorCode::E_IMPORT_CODE_MISSING));
      continue;
    }
    if (core::count_scalars(code) > code_limit) {
      refuse(store::field_error(ErrorCode::E_TEXT_TOO_LONG, "code"));
      continue;
    }
    if (code_counts[code] > 1) {
      refuse(store::error_with_param(store::coded_error(ErrorCode::E_IMPORT_DUPLICATE_CODE), "code",
                                     code));
      continue;
    }
    std::vector<std::pair<const PriceColumn *, ReadPrice>> read;
    std::optional<AppError> refused;
    // Empty cells are skipped. The first cell that fails to read refuses the whole row, so no part
    // of that row is planned.
    for (const auto &column : checked->prices) {
      const auto text = cell(row, column.column);
      if (text.empty())
        continue;
      auto price = read_price(text, mapping.decimal, mapping.round_half_up);
      if (!price) {
        refused = std::move(price.error());
        break;
      }
      read.emplace_back(&column, std::move(*price));
    }
    if (refused) {
      refuse(std::move(*refused));
      continue;
    }
    // A row whose price cells are all empty is refused with its code rather than counted as
    // unchanged.
    if (read.empty()) {
      refuse(
          store::error_with_param(store::coded_error(ErrorCode::E_IMPORT_NO_PRICE), "code", code));
      continue;
    }

    // An existing article gets one change per cell whose centimes differ from the stored price, or
    // that has no stored price for its finish. The row counts as updated if it made any change,
    // else as unchanged.
    if (const auto existing = by_code.find(code); existing != by_code.end()) {
      bool changed = false;
      for (auto &[column, price] : read) {
        const auto stored = amounts.find(PriceKey{existing->second, column->finish});
        if (stored != amounts.end() && stored->second == price.centimes)
          continue;
        changed = true;
        plan.changes.push_back(
            {false, existing->second, column->finish,
             stored == amounts.end() ? std::nullopt : std::optional(stored->second), price.centimes,
             code, std::move(price.rounded_from), number});
      }
      ++(changed ? plan.counts.updated : plan.counts.unchanged);
      continue;
    }
    // With this setting, unknown codes are counted as skipped, not refused.
    if (mapping.new_codes == Mapping::NewCodes::skip) {
      ++plan.counts.skipped;
      continue;
    }
    // A present unit cell must be one of the known units; an empty one takes the mapping's default
    // unit.
    std::string unit(cell(row, checked->unit));
    if (unit.empty())
      unit = mapping.default_unit;
    else if (!one_of(units, unit)) {
      refuse(store::error_with_param(store::coded_error(ErrorCode::E_IMPORT_UNKNOWN_UNIT), "unit",
                                     unit));
      continue;
    }
    std::string name(cell(row, checked->name));
    ItemInput input;
    input.kind = mapping.new_kind;
    input.supplier = checked->supplier;
    input.code = code;
    // A missing name falls back to the code.
    input.name = name.empty() ? code : std::move(name);
    input.price_unit = std::move(unit);
    input.lang = lang;
    // The new article goes through the same validation as article input, and a refusal there
    // becomes the row's refusal.
    auto item = validate_item_input(conn, input);
    if (!item) {
      refuse(std::move(item.error()));
      continue;
    }
    // Changes for a new article carry its position in new_articles in place of an item id, with
    // new_item set; apply_import turns the position into an id once the article is inserted.
    const auto position = static_cast<std::int64_t>(plan.new_articles.size());
    plan.new_articles.push_back(std::move(*item));
    for (auto &[column, price] : read)
      plan.changes.push_back({true, position, column->finish, std::nullopt, price.centimes, code,
                              std::move(price.rounded_from), number});
    ++plan.counts.created;
  }
  return plan;
}

// Planning only: nothing is written, and each amount is formatted for the given language next to
// its raw centimes.
std::expected<ImportPreview, AppError> preview_import(store::Connection &conn, const Rows &rows,
                                                      const Mapping &mapping, store::Lang lang) {
  auto plan = plan_import_changes(conn, rows, mapping, lang);
  TOBREK_TRY(plan);
  ImportPreview out;
  out.counts = plan->counts;
  out.refusals = std::move(plan->refusals);
  for (auto &change : plan->changes)
    out.changes.push_back(
        {change.row, std::move(change.code), change.finish_id,
         change.before ? std::optional(store::format_money(*change.before, lang)) : std::nullopt,
         store::format_money(change.after, lang), change.after, change.new_item,
         std::move(change.rounded_from)});
  return out;
}

std::expected<ImportDone, AppError> apply_import(store::Connection &conn, const Rows &rows,
                                                 const Mapping &mapping, std::string_view file_name,
                                                 store::Lang lang, std::string_view time) {
  // The plan is made inside the write transaction, so it reflects the data it is applied to rather
  // than an earlier preview. Any failure returns before commit, leaving the transaction
  // uncommitted.
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto plan = plan_import_changes(conn, rows, mapping, lang);
  TOBREK_TRY(plan);
  // The history record keeps the trimmed supplier text of the mapping.
  const std::string supplier(core::trim_white_space(mapping.supplier));
  auto record = conn.cached(
      "INSERT INTO price_imports (supplier, file_name, created_at) VALUES (?1, ?2, ?3)");
  TOBREK_TRY(record);
  (*record)->bind(1, supplier).bind(2, file_name).bind(3, time);
  TOBREK_TRY((*record)->run());
  const std::int64_t import_id = conn.last_insert_rowid();

  // One slot per planned new article, filled on its first change. An article with prices for
  // several finishes is therefore inserted once, and its later changes reuse the id.
  std::vector<std::optional<std::int64_t>> created(plan->new_articles.size());
  auto change_row = conn.cached("INSERT INTO price_import_changes (import_id, item_id, finish_id, "
                                "before_centimes, after_centimes, created_item)\n"
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  TOBREK_TRY(change_row);
  for (const auto &change : plan->changes) {
    std::int64_t item = change.item;
    if (change.new_item) {
      auto &id = created[static_cast<std::size_t>(change.item)];
      if (!id) {
        auto inserted = insert_item(conn, plan->new_articles[static_cast<std::size_t>(change.item)],
                                    "import", time);
        TOBREK_TRY(inserted);
        id = *inserted;
      }
      item = *id;
    }
    // Every planned change writes the price and a history row with its before and after amounts,
    // which revert_import later reads.
    TOBREK_TRY(upsert_price(conn, item, change.finish_id, change.after, time));
    (*change_row)
        ->bind(1, import_id)
        .bind(2, item)
        .bind(3, change.finish_id)
        .bind(4, change.before)
        .bind(5, change.after)
        .bind(6, std::int64_t{change.new_item});
    TOBREK_TRY((*change_row)->run());
    (*change_row)->reset();
  }

  // The mapping is remembered per supplier, replacing any earlier one, in the same transaction as
  // the prices.
  auto remember = conn.cached("INSERT INTO kv (key, value, updated_at) VALUES (?1, ?2, ?3)\n"
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
                              "updated_at = excluded.updated_at");
  TOBREK_TRY(remember);
  (*remember)
      ->bind(1, import_mapping_key(mapping.supplier))
      .bind(2, write_import_mapping(mapping))
      .bind(3, time);
  TOBREK_TRY((*remember)->run());
  TOBREK_TRY(tx->commit());
  return ImportDone{import_id, plan->counts, std::move(plan->refusals)};
}

namespace {

struct ImportChangeRow {
  std::int64_t item_id = 0;
  std::optional<std::int64_t> finish_id;
  std::optional<std::int64_t> before;
  std::int64_t after = 0;
  bool created_item = false;
  std::string code;
};

// Returns one import's changes in the order they were written, each with its article code joined
// in for reports. The inner join leaves out any change whose item row is gone.
std::expected<std::vector<ImportChangeRow>, AppError> load_import_changes(store::Connection &conn,
                                                                          std::int64_t import_id) {
  auto stmt = conn.cached(
      "SELECT ch.item_id, ch.finish_id, ch.before_centimes, ch.after_centimes, ch.created_item, "
      "i.code\nFROM price_import_changes ch JOIN items i ON i.id = ch.item_id WHERE ch.import_id "
      "= ?1 ORDER BY ch.id");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, import_id);
  std::vector<ImportChangeRow> out;
  for (;;) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      break;
    ImportChangeRow change;
    auto item = (*stmt)->read_int(0);
    auto finish = (*stmt)->read_opt_int(1);
    auto before = (*stmt)->read_opt_int(2);
    auto after = (*stmt)->read_int(3);
    auto created = (*stmt)->read_int(4);
    auto code = (*stmt)->read_text(5);
    // All columns are read before any is checked; the first failing one ends the load.
    TOBREK_TRY(item);
    TOBREK_TRY(finish);
    TOBREK_TRY(before);
    TOBREK_TRY(after);
    TOBREK_TRY(created);
    TOBREK_TRY(code);
    out.push_back({*item, *finish, *before, *after, *created != 0, std::move(*code)});
  }
  (*stmt)->reset();
  return out;
}

std::expected<std::optional<std::int64_t>, AppError>
price_now(store::Connection &conn, std::int64_t item, std::optional<std::int64_t> finish) {
  // IS, unlike =, matches a NULL finish to a NULL column, so an item's plain price is found too.
  auto stmt =
      conn.cached("SELECT amount_centimes FROM prices WHERE item_id = ?1 AND finish_id IS ?2");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, item).bind(2, finish);
  auto row = (*stmt)->step();
  TOBREK_TRY(row);
  std::optional<std::int64_t> out;
  if (*row) {
    auto amount = (*stmt)->read_int(0);
    TOBREK_TRY(amount);
    out = *amount;
  }
  (*stmt)->reset();
  return out;
}

// The tables that use an article refuse its deletion with ON DELETE
// RESTRICT, which the engine reports as a constraint failure of the trigger
// kind, not of the foreign key kind: any constraint failure of the delete
// means that something still uses the article.
bool still_used_refusal(const AppError &error) {
  const auto *db = std::get_if<store::DbError>(&error.value);
  // The low byte of an extended result code is the primary code, so SQLITE_CONSTRAINT_TRIGGER and
  // SQLITE_CONSTRAINT_FOREIGNKEY both match here.
  return db && (db->code & 0xff) == SQLITE_CONSTRAINT;
}

} // namespace

// Undoes one import at most once. A change is restored only where the current price still equals
// what the import wrote: it goes back to the earlier amount, or is deleted when there was none.
// Any other price is left alone and reported as skipped, with the expected and current amounts.
std::expected<RevertDone, AppError> revert_import(store::Connection &conn, std::int64_t import_id,
                                                  store::Lang lang, std::string_view time) {
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto state = conn.cached("SELECT reverted_at FROM price_imports WHERE id = ?1");
  TOBREK_TRY(state);
  (*state)->bind(1, import_id);
  auto found = (*state)->step();
  TOBREK_TRY(found);
  if (!*found)
    return std::unexpected(not_found_what("import"));
  auto reverted = (*state)->read_opt_text(0);
  TOBREK_TRY(reverted);
  (*state)->reset();
  // reverted_at stays null until a revert sets it.
  if (*reverted)
    return std::unexpected(store::coded_error(ErrorCode::E_IMPORT_ALREADY_REVERTED));

  auto changes = load_import_changes(conn, import_id);
  TOBREK_TRY(changes);
  RevertDone out;
  // Only articles the import created and whose price was restored are candidates for removal.
  std::set<std::int64_t> created;
  for (const auto &change : *changes) {
    auto now = price_now(conn, change.item_id, change.finish_id);
    TOBREK_TRY(now);
    if (*now && **now == change.after) {
      if (change.before)
        TOBREK_TRY(upsert_price(conn, change.item_id, change.finish_id, *change.before, time));
      else
        TOBREK_TRY(delete_price(conn, change.item_id, change.finish_id));
      if (change.created_item)
        created.insert(change.item_id);
      ++out.restored;
    } else {
      out.skipped.push_back(
          {change.code, change.finish_id, store::format_money(change.after, lang),
           *now ? std::optional(store::format_money(**now, lang)) : std::nullopt});
    }
  }
  // The WHERE clause spares articles with any price left, including prices the revert skipped, and
  // articles not made by an import; such rows simply match nothing.
  auto remove = conn.cached("DELETE FROM items WHERE id = ?1 AND origin = 'import' AND NOT EXISTS "
                            "(SELECT 1 FROM prices WHERE item_id = ?1)");
  TOBREK_TRY(remove);
  for (std::int64_t item : created) {
    (*remove)->bind(1, item);
    auto removed = (*remove)->run();
    (*remove)->reset();
    // An article something still refers to stays.
    if (!removed) {
      if (!still_used_refusal(removed.error()))
        return std::unexpected(std::move(removed.error()));
      continue;
    }
    // changes() is zero when the WHERE clause spared the row, so only actual deletions are
    // counted.
    out.removed_items += static_cast<std::uint64_t>(conn.changes());
  }
  // The mark is set in the same transaction, so any later revert of this import is refused with
  // E_IMPORT_ALREADY_REVERTED.
  auto mark = conn.cached("UPDATE price_imports SET reverted_at = ?2 WHERE id = ?1");
  TOBREK_TRY(mark);
  (*mark)->bind(1, import_id).bind(2, time);
  TOBREK_TRY((*mark)->run());
  TOBREK_TRY(tx->commit());
  return out;
}

template <class W> void write_json(W &w, const ImportCounts &counts) {
  w.begin_object();
  w.key("updated");
  records::put_u64(w, counts.updated);
  w.key("unchanged");
  records::put_u64(w, counts.unchanged);
  // The answer's key for counts.created is "new".
  w.key("new");
  records::put_u64(w, counts.created);
  w.key("refused");
  records::put_u64(w, counts.refused);
  w.key("skipped");
  records::put_u64(w, counts.skipped);
  w.end_object();
}

template <class W> void write_json(W &w, const ImportRefusal &refusal) {
  w.begin_object();
  w.key("row");
  records::put_u64(w, refusal.row);
  w.key("code").string(refusal.code);
  w.key("params");
  records::put_text_map(w, refusal.params);
  w.end_object();
}

// The new amount goes out both formatted and as raw centimes. roundedFrom is the cell text when
// rounding changed it, else null.
template <class W> void write_json(W &w, const ImportChangeView &change) {
  w.begin_object();
  w.key("row");
  records::put_u64(w, change.row);
  w.key("code").string(change.code);
  w.key("finishId");
  records::put_opt_i64(w, change.finish_id);
  w.key("old");
  records::put_opt_text(w, change.old_amount);
  w.key("new").string(change.new_amount);
  w.key("newCentimes");
  records::put_i64(w, change.new_centimes);
  w.key("newItem").boolean(change.new_item);
  w.key("roundedFrom");
  records::put_opt_text(w, change.rounded_from);
  w.end_object();
}

template <class W> void write_json(W &w, const ImportPreview &preview) {
  w.begin_object();
  w.key("digest").string(preview.digest);
  w.key("counts");
  write_json(w, preview.counts);
  w.key("changes");
  records::put_list(w, preview.changes);
  w.key("refusals");
  records::put_list(w, preview.refusals);
  w.end_object();
}

template <class W> void write_json(W &w, const ImportDone &done) {
  w.begin_object();
  w.key("importId");
  records::put_i64(w, done.import_id);
  w.key("counts");
  write_json(w, done.counts);
  w.key("refusals");
  records::put_list(w, done.refusals);
  w.end_object();
}

// expected is the amount the import wrote; current is the price found at revert time, null when
// none exists.
template <class W> void write_json(W &w, const SkippedRow &row) {
  w.begin_object();
  w.key("code").string(row.code);
  w.key("finishId");
  records::put_opt_i64(w, row.finish_id);
  w.key("expected").string(row.expected);
  w.key("current");
  records::put_opt_text(w, row.current);
  w.end_object();
}

template <class W> void write_json(W &w, const RevertDone &done) {
  w.begin_object();
  w.key("restored");
  records::put_u64(w, done.restored);
  w.key("removedItems");
  records::put_u64(w, done.removed_items);
  w.key("skipped");
  records::put_list(w, done.skipped);
  w.end_object();
}

TOBREK_ANSWER_WRITER(ImportCounts);
TOBREK_ANSWER_WRITER(ImportRefusal);
TOBREK_ANSWER_WRITER(ImportChangeView);
TOBREK_ANSWER_WRITER(ImportPreview);
TOBREK_ANSWER_WRITER(ImportDone);
TOBREK_ANSWER_WRITER(SkippedRow);
TOBREK_ANSWER_WRITER(RevertDone);

} // namespace tobrek::app::pricing
