/*
 * Reads and writes the offcuts table through cached SQLite statements and turns its rows into
 * views for the stock screen. list_stock takes rows from list_offcut_rows, looks up each distinct
 * linked article once and passes that code/name map to view_of. list_stock_profiles turns each
 * profile article's stored bar-length texts into millimetre texts. add_stock_offcut checks item,
 * colour and length before it opens a transaction, inserts through insert_offcut with an empty
 * code, then sets the code "M" + row id inside the same transaction. discard_offcut reads the
 * current status first and only then hands over to set_offcut_status.
 */
#include "cutting/stock.hpp"

#include <map>
#include <utility>

#include "numbers/quantity.hpp"
#include "pricing/items.hpp"
#include "pricing/length_entry.hpp"
#include "store/row_reader.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::cutting {

namespace num = core::numbers;
using store::ErrorCode;

namespace {

// Character limit for the hand-typed colour; 64 characters of two bytes each are accepted, so the
// limit is not counted in bytes.
constexpr std::uint64_t colour_limit = 64;

// Exact conversion through a Rational, so no rounding: 1250000000 nm gives "1250" and 5 nm gives
// "0.000005".
std::string mm_text(std::int64_t nm) { return num::nm_to_mm_text(num::Rational(nm)); }

// The article code and name stay empty unless the row has an item_id that is also a key of
// `articles`, so an unlinked offcut, or one whose item is gone, shows no article.
OffcutView view_of(const OffcutRow &row,
                   const std::map<std::int64_t, std::pair<std::string, std::string>> &articles) {
  OffcutView view{row.id,
                  row.code,
                  row.system_id,
                  row.item_id,
                  std::nullopt,
                  std::nullopt,
                  row.colour,
                  std::to_string(row.length_nm),
                  mm_text(row.length_nm),
                  row.status,
                  row.source_plan_id,
                  row.used_by_plan_id};
  if (row.item_id) {
    if (auto found = articles.find(*row.item_id); found != articles.end()) {
      view.article_code = found->second.first;
      view.article_name = found->second.second;
    }
  }
  return view;
}

} // namespace

// A null status makes "?1 IS NULL" true for every row, so nullopt lists all offcuts; otherwise
// only rows of exactly that status are listed.
std::expected<std::vector<OffcutRow>, AppError>
list_offcut_rows(store::Connection &conn, std::optional<OffcutStatus> status) {
  auto stmt = conn.cached("SELECT id, code, system_id, profile_id, colour, length_nm, status, "
                          "source_plan_id, used_by_plan_id, item_id FROM offcuts\n"
                          "WHERE ?1 IS NULL OR status = ?1 ORDER BY id");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, status);
  std::vector<OffcutRow> out;
  while (true) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    // step yields false once the rows run out; this is the loop's only successful exit.
    if (!*row)
      return out;
    OffcutRow o;
    store::RowReader r(**stmt);
    // RowReader reads the columns in order, so these takes must follow the SELECT list, item_id
    // last.
    r.take(o.id);
    r.take(o.code);
    r.take(o.system_id);
    r.take(o.profile_id);
    r.take(o.colour);
    r.take(o.length_nm);
    r.take(o.status);
    r.take(o.source_plan_id);
    r.take(o.used_by_plan_id);
    r.take(o.item_id);
    // The reader keeps the first failed conversion, so a single check after all takes is enough.
    if (r.error())
      return std::unexpected(std::move(*r.error()));
    out.push_back(std::move(o));
  }
}

std::expected<std::int64_t, AppError>
insert_offcut(store::Connection &conn, const NewOffcut &offcut, std::string_view time) {
  // item_id is bound as ?8 although it is the fourth column; the status is always 'available' and
  // ?7 fills both time stamps. No transaction is opened here.
  auto stmt = conn.cached("INSERT INTO offcuts (code, system_id, profile_id, item_id, colour, "
                          "length_nm, status, source_plan_id, created_at, updated_at)\n"
                          "VALUES (?1, ?2, ?3, ?8, ?4, ?5, 'available', ?6, ?7, ?7)");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, offcut.code).bind(2, offcut.system_id).bind(3, offcut.profile_id);
  (*stmt)->bind(4, offcut.colour).bind(5, offcut.length_nm).bind(6, offcut.source_plan_id);
  (*stmt)->bind(7, time).bind(8, offcut.item_id);
  TOBREK_TRY((*stmt)->run());
  return conn.last_insert_rowid();
}

std::expected<bool, AppError> has_unlinked_offcuts(store::Connection &conn,
                                                   std::string_view system_id,
                                                   std::string_view profile_id) {
  // EXISTS always returns exactly one row holding 0 or 1, so the step result is only checked for
  // an error.
  auto stmt = conn.cached("SELECT EXISTS (SELECT 1 FROM offcuts WHERE system_id = ?1 AND "
                          "profile_id = ?2 AND item_id IS NULL)");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, system_id).bind(2, profile_id);
  TOBREK_TRY((*stmt)->step());
  return (*stmt)->column_int(0) != 0;
}

std::expected<void, AppError> link_offcuts_to_item(store::Connection &conn,
                                                   std::string_view system_id,
                                                   std::string_view profile_id,
                                                   std::int64_t item_id) {
  // Only rows that still have no item_id change, so offcuts already kept against an article keep
  // it, and a second call changes nothing.
  auto stmt = conn.cached("UPDATE offcuts SET item_id = ?3 WHERE system_id = ?1 AND "
                          "profile_id = ?2 AND item_id IS NULL");
  TOBREK_TRY(stmt);
  return (*stmt)->bind(1, system_id).bind(2, profile_id).bind(3, item_id).run();
}

std::expected<void, AppError> set_offcut_status(store::Connection &conn, std::int64_t id,
                                                OffcutStatus status,
                                                std::optional<std::int64_t> used_by_plan_id,
                                                std::string_view time) {
  // used_by_plan_id is overwritten on every call, so passing nullopt clears it.
  auto stmt = conn.cached(
      "UPDATE offcuts SET status = ?2, used_by_plan_id = ?3, updated_at = ?4 WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id).bind(2, status).bind(3, used_by_plan_id).bind(4, time);
  TOBREK_TRY((*stmt)->run());
  // changes() counts the rows this UPDATE touched; zero means no row has the id.
  if (conn.changes() == 0)
    return std::unexpected(store::not_found_error(id));
  return {};
}

std::expected<std::vector<OffcutView>, AppError>
list_stock(store::Connection &conn, const std::optional<std::string> &status) {
  std::optional<OffcutStatus> wanted;
  if (status) {
    // The name must match exactly: "Available", "" and "all" are all refused before any query
    // runs.
    wanted = core::enum_from_name<OffcutStatus>(*status);
    if (!wanted)
      return std::unexpected(store::field_error(ErrorCode::E_UNKNOWN_FIELD, "status"));
  }
  auto rows = list_offcut_rows(conn, wanted);
  TOBREK_TRY(rows);
  // The articles the listed offcuts are kept against.
  std::map<std::int64_t, std::pair<std::string, std::string>> articles;
  // The map doubles as a seen-set, so an item shared by many offcuts is fetched once; an id with
  // no item is skipped and its views show no article.
  for (const auto &row : *rows) {
    if (!row.item_id || articles.contains(*row.item_id))
      continue;
    auto item = pricing::find_item(conn, *row.item_id);
    TOBREK_TRY(item);
    if (*item)
      articles.emplace((*item)->id, std::pair{std::move((*item)->code), std::move((*item)->name)});
  }
  std::vector<OffcutView> out;
  out.reserve(rows->size());
  // A second pass keeps the rows' ascending id order.
  for (const auto &row : *rows)
    out.push_back(view_of(row, articles));
  return out;
}

std::expected<std::vector<StockProfile>, AppError> list_stock_profiles(store::Connection &conn) {
  // Profiles come out in the order load_items_of_kind returns them; an item without bar_lengths
  // gets an empty list.
  auto items = pricing::load_items_of_kind(conn, pricing::ItemKind::profile);
  TOBREK_TRY(items);
  std::vector<StockProfile> out;
  for (auto &item : *items) {
    StockProfile profile;
    profile.id = item.id;
    profile.code = std::move(item.code);
    profile.name = std::move(item.name);
    const std::optional<std::string> &bar_lengths = item.bar_lengths;
    if (bar_lengths) {
      // The stored value must be a JSON array of strings, each a length with its unit:
      // ["6000mm","6.5m"] becomes "6000", "6500". An object, a number, a text without a unit such
      // as "6000", or text that is not JSON makes the whole call an internal error.
      auto stored = core::json::parse_json(*bar_lengths);
      const auto *texts = stored ? stored->as_array() : nullptr;
      if (texts == nullptr)
        return std::unexpected(store::internal_error());
      for (const auto &text : *texts) {
        const auto *authored = text.as_string();
        if (authored == nullptr)
          return std::unexpected(store::internal_error());
        auto nm = num::parse_quantity(*authored, num::Dim::length, false);
        if (!nm)
          return std::unexpected(store::internal_error());
        profile.bar_lengths_mm.push_back(num::nm_to_mm_text(nm->value));
      }
    }
    out.push_back(std::move(profile));
  }
  return out;
}

std::expected<OffcutView, AppError> add_stock_offcut(store::Connection &conn, std::int64_t item_id,
                                                     std::string_view colour,
                                                     std::string_view length,
                                                     std::string_view time) {
  // The checks run in order (missing item, item not a profile, colour, length) and all come before
  // the transaction, so any refusal writes nothing.
  auto item = pricing::find_item(conn, item_id);
  TOBREK_TRY(item);
  if (!*item)
    return std::unexpected(
        store::error_with_param(store::coded_error(ErrorCode::E_NOT_FOUND), "what", "item"));
  if ((*item)->kind != pricing::ItemKind::profile)
    return std::unexpected(store::field_error(ErrorCode::E_ITEM_FIELD, "item"));

  // Surrounding blanks are trimmed ("  RAL 9016 " is kept as "RAL 9016"), and an empty colour is
  // stored as "".
  auto trimmed = store::trim_optional_text(colour, colour_limit);
  if (!trimmed)
    return std::unexpected(store::entry_error(trimmed.error(), "colour"));
  const std::string stored_colour = trimmed->value_or("");

  // Entry errors such as E_ENTRY_AMBIGUOUS for "1,500" are tagged with the field "length"; an
  // empty entry comes back as no value and is refused as E_ENTRY_INVALID.
  auto entry = pricing::parse_length_entry(length);
  if (!entry)
    return std::unexpected(store::entry_error(entry.error(), "length"));
  if (!*entry)
    return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, "length"));
  auto quantity = num::parse_quantity(**entry, num::Dim::length, false);
  std::optional<std::int64_t> nm;
  // Only a whole, positive number of nanometres that fits in int64 is kept: "1250" and "1,25 m"
  // both give 1250000000.
  if (quantity && quantity->value.is_integer())
    nm = quantity->value.to_int64();
  if (!nm || *nm <= 0)
    return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, "length"));

  // Leaving before the commit rolls the insert back, so a failed code update leaves no half-made
  // row and no open transaction.
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  // A hand-added offcut has no system and no source plan; its profile_id is the article's code.
  NewOffcut offcut{"", "", (*item)->code, item_id, stored_colour, *nm, std::nullopt};
  auto id = insert_offcut(conn, offcut, time);
  TOBREK_TRY(id);
  // The code needs the row id, so it can only be set after the insert: the first row after
  // sequence 16 becomes 17 and "M17".
  const std::string code = "M" + std::to_string(*id);
  auto stmt = conn.cached("UPDATE offcuts SET code = ?2 WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, *id).bind(2, code);
  TOBREK_TRY((*stmt)->run());
  TOBREK_TRY(tx->commit());

  // Built from values already in hand rather than read back; it must stay equal to what view_of
  // makes for this row, since list_stock returns the same offcut.
  return OffcutView{*id,
                    code,
                    "",
                    item_id,
                    (*item)->code,
                    (*item)->name,
                    stored_colour,
                    std::to_string(*nm),
                    mm_text(*nm),
                    OffcutStatus::available,
                    std::nullopt,
                    std::nullopt};
}

std::expected<void, AppError> discard_offcut(store::Connection &conn, std::int64_t id,
                                             std::string_view time) {
  // The status is read first so that a used or discarded offcut is refused with its code, and a
  // missing id is reported as not found.
  std::string code;
  OffcutStatus status = OffcutStatus::available;
  {
    auto stmt = conn.cached("SELECT code, status FROM offcuts WHERE id = ?1");
    TOBREK_TRY(stmt);
    (*stmt)->bind(1, id);
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      return std::unexpected(store::not_found_error(id));
    store::RowReader r(**stmt);
    r.take(code);
    r.take(status);
    if (r.error())
      return std::unexpected(std::move(*r.error()));
  }
  if (status != OffcutStatus::available)
    return std::unexpected(store::error_with_param(
        store::coded_error(ErrorCode::E_OFFCUT_NOT_AVAILABLE), "code", code));
  // Discarding also clears used_by_plan_id.
  return set_offcut_status(conn, id, OffcutStatus::discarded, std::nullopt, time);
}

} // namespace tobrek::app::cutting
