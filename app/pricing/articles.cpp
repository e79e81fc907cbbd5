/*
 * Manages articles: listing with their prices and families, creating, updating, quick-adding,
 * deleting, and renaming a supplier. Each write first validates its input, then opens a
 * transaction and checks inside it that the supplier and code pair is free before writing.
 * Deletion is refused while any project, offcut or catalogue system uses the article. A supplier
 * rename first checks for clashing codes and family names under the new name, then moves items,
 * price families and system supplier links in one transaction.
 */
#include "pricing/articles.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/text.hpp"
#include "pricing/families.hpp"
#include "pricing/prices.hpp"
#include "store/kv.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::pricing {

using store::AppError;
using store::ErrorCode;

namespace {

// Column 0 of every row as text, with ?1 and ?2 bound to `params` in order.
template <class... P>
std::expected<std::vector<std::string>, AppError>
select_texts(store::Connection &conn, std::string_view sql, const P &...params) {
  auto stmt = conn.prepare(sql);
  TOBREK_TRY(stmt);
  int index = 0;
  (stmt->bind(++index, params), ...);
  std::vector<std::string> out;
  for (;;) {
    auto row = stmt->step();
    TOBREK_TRY(row);
    // A step that returns false means there are no more rows.
    if (!*row)
      return out;
    auto text = stmt->read_text(0);
    TOBREK_TRY(text);
    out.push_back(std::move(*text));
  }
}

// The stored bar lengths as texts; a value that does not read gives none.
std::vector<std::string> stored_bar_lengths(const std::optional<std::string> &stored) {
  std::vector<std::string> out;
  if (!stored)
    return out;
  auto value = core::json::parse_json(*stored);
  const auto *texts = value ? value->as_array() : nullptr;
  if (texts == nullptr)
    return out;
  for (const auto &text : *texts) {
    const auto *length = text.as_string();
    // One non-string element empties the whole list, so a partly readable value gives none.
    if (length == nullptr)
      return {};
    out.push_back(*length);
  }
  return out;
}

// Each unset filter field matches everything. kind is compared by enum name; family_id compares
// optionals, so an article with no family never matches a set family filter; no_price keeps only
// articles with no price rows.
bool keeps(const ItemFilter &filter, const ItemRow &item, bool priced) {
  return (!filter.kind || *filter.kind == core::enum_name(item.kind)) &&
         (!filter.supplier || *filter.supplier == item.supplier) &&
         (!filter.family_id || filter.family_id == item.family_id) && (!filter.no_price || !priced);
}

// Inserts a checked article unless its supplier and code are taken; inside
// the caller's transaction.
std::expected<std::int64_t, AppError> insert_new(store::Connection &conn, const ValidItem &item,
                                                 std::string_view time) {
  // This is the single uniqueness check for new articles, keyed on supplier and code.
  auto found = find_item_by_code(conn, item.supplier, item.code);
  TOBREK_TRY(found);
  if (*found)
    return std::unexpected(item_exists_error(item.supplier, item.code));
  return insert_item(conn, item, "quick", time);
}

// The quick-add kinds: the stored kind, its measure and its default unit.
struct QuickKind {
  std::string_view quick;
  ItemKind kind;
  std::optional<std::string_view> measure;
  std::string_view unit;
};
// Quick-add looks up the typed kind here. A gasket is stored as an accessory measured by length in
// metres, and only accessory and gasket set a measure.
constexpr QuickKind quick_kinds[] = {
    {"profile", ItemKind::profile, std::nullopt, "m"},
    {"accessory", ItemKind::accessory, "piece", "piece"},
    {"gasket", ItemKind::accessory, "length", "m"},
    {"glass", ItemKind::glass, std::nullopt, "m2"},
    {"other", ItemKind::other, std::nullopt, "piece"},
};

// The project ids, offcut codes and system ids that use the article.
struct Uses {
  std::vector<std::string> projects;
  std::vector<std::string> offcuts;
  std::vector<std::string> systems;
  bool any() const { return !projects.empty() || !offcuts.empty() || !systems.empty(); }
};

std::expected<std::vector<std::string>, AppError>
systems_using(store::Connection &conn, const ItemRow &item,
              const LoadCatalogueSystems &load_systems) {
  auto loaded = load_systems();
  TOBREK_TRY(loaded);
  // Ids of systems that could not be read count as uses, so they block a delete until they read.
  std::vector<std::string> out = loaded->unreadable;
  for (const auto &system : loaded->systems) {
    auto supplier = resolve_system_supplier(conn, system);
    TOBREK_TRY(supplier);
    if (*supplier != item.supplier)
      continue;
    const auto same_code = [&](const auto &entry) { return entry.code == item.code; };
    // A system counts as a use only when its resolved supplier equals the article's and its
    // profiles or accessories list the article's code.
    if (std::any_of(system.profiles.begin(), system.profiles.end(), same_code) ||
        std::any_of(system.accessories.begin(), system.accessories.end(), same_code))
      out.push_back(system.id);
  }
  // Sorting and then unique removes repeated ids, for example an unreadable id that is also
  // matched by code.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::expected<Uses, AppError> uses_of(store::Connection &conn, const ItemRow &item,
                                      const LoadCatalogueSystems &load_systems) {
  Uses uses;
  // Projects reach the article either through a manual line's construction or as a construction's
  // glass item; UNION removes duplicates, and the cast lets select_texts read the ids as text.
  auto projects = select_texts(
      conn,
      "SELECT CAST(project_id AS TEXT) FROM (\n"
      "               SELECT c.project_id FROM manual_lines m JOIN constructions c ON c.id = "
      "m.construction_id WHERE m.item_id = ?1\n"
      "               UNION SELECT project_id FROM constructions WHERE glass_item_id = ?1) "
      "ORDER BY project_id",
      item.id);
  TOBREK_TRY(projects);
  uses.projects = std::move(*projects);
  auto offcuts =
      select_texts(conn, "SELECT code FROM offcuts WHERE item_id = ?1 ORDER BY code", item.id);
  TOBREK_TRY(offcuts);
  uses.offcuts = std::move(*offcuts);
  auto systems = systems_using(conn, item, load_systems);
  TOBREK_TRY(systems);
  uses.systems = std::move(*systems);
  return uses;
}

} // namespace

std::expected<std::vector<ItemView>, AppError>
list_items(store::Connection &conn, const ItemFilter &filter, store::Lang lang) {
  auto prices = load_all_prices(conn);
  TOBREK_TRY(prices);
  // Each article's run of prices, which come grouped by article.
  std::unordered_map<std::int64_t, std::span<const PriceRow>> by_item;
  // Cuts runs of equal item_id, so prices for items 3, 3, 5 give 3 → rows 0 to 1 and 5 → row 2.
  // Each span points into *prices, which outlives the loop.
  for (std::size_t start = 0; start < prices->size();) {
    std::size_t end = start;
    while (end < prices->size() && (*prices)[end].item_id == (*prices)[start].item_id)
      ++end;
    by_item.emplace((*prices)[start].item_id,
                    std::span<const PriceRow>(prices->data() + start, end - start));
    start = end;
  }
  auto families = load_price_families(conn);
  TOBREK_TRY(families);
  std::unordered_map<std::int64_t, const FamilyRow *> family_of;
  for (const auto &family : *families)
    family_of.emplace(family.id, &family);
  auto items = load_all_items(conn);
  TOBREK_TRY(items);

  std::vector<ItemView> out;
  out.reserve(items->size());
  for (auto &item : *items) {
    const auto priced = by_item.find(item.id);
    // An article with no price rows gets an empty span and counts as unpriced for the filter.
    const std::span<const PriceRow> rows =
        priced == by_item.end() ? std::span<const PriceRow>() : priced->second;
    if (!keeps(filter, item, !rows.empty()))
      continue;
    const FamilyRow *family = nullptr;
    // A family id with no matching family leaves the name and rates empty.
    if (item.family_id)
      if (auto found = family_of.find(*item.family_id); found != family_of.end())
        family = found->second;
    std::optional<std::pair<std::int64_t, std::int64_t>> rates;
    // The pair is discount then surcharge in basis points, as price_views receives it.
    if (family != nullptr)
      rates.emplace(family->discount_bp, family->surcharge_bp);
    // The item's strings are moved out, because items is not read again.
    out.push_back(ItemView{item.id, item.kind, std::move(item.supplier), std::move(item.code),
                           std::move(item.name), std::move(item.measure), item.family_id,
                           family != nullptr ? std::optional(family->name) : std::nullopt,
                           std::move(item.price_unit), stored_bar_lengths(item.bar_lengths),
                           std::move(item.kg_per_m), item.pack_size, std::move(item.origin),
                           price_views(rows, rates, lang)});
  }
  return out;
}

std::expected<std::int64_t, AppError> create_item(store::Connection &conn, const ItemInput &input,
                                                  std::string_view time) {
  // Validation runs before the transaction; the code check and the insert share it.
  auto item = validate_item_input(conn, input);
  TOBREK_TRY(item);
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto id = insert_new(conn, *item, time);
  TOBREK_TRY(id);
  TOBREK_TRY(tx->commit());
  return *id;
}

std::expected<void, AppError> update_item(store::Connection &conn, std::int64_t id,
                                          const ItemInput &input, std::string_view time) {
  // A missing id fails before any validation.
  TOBREK_TRY(require_item(conn, id));
  auto item = validate_item_input(conn, input);
  TOBREK_TRY(item);
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto found = find_item_by_code(conn, item->supplier, item->code);
  TOBREK_TRY(found);
  // Finding the same supplier and code on this article itself is allowed, so saving an unchanged
  // code succeeds.
  if (*found && (*found)->id != id)
    return std::unexpected(item_exists_error(item->supplier, item->code));
  TOBREK_TRY(update_item_row(conn, id, *item, time));
  return tx->commit();
}

std::expected<std::int64_t, AppError>
quick_add_item(store::Connection &conn, const records::QuickAdd &input, std::string_view time) {
  const auto *quick = std::find_if(std::begin(quick_kinds), std::end(quick_kinds),
                                   [&](const QuickKind &k) { return k.quick == input.kind; });
  // An unknown quick kind is reported as field "kind" of E_ITEM_FIELD.
  if (quick == std::end(quick_kinds))
    return std::unexpected(
        store::error_with_param(store::coded_error(ErrorCode::E_ITEM_FIELD), "field", "kind"));
  ItemInput full;
  full.kind = core::enum_name(quick->kind);
  full.supplier = input.supplier;
  full.code = input.code;
  full.name = input.name;
  if (quick->measure)
    full.measure = std::string(*quick->measure);
  // A typed unit overrides the kind's default.
  full.price_unit = input.unit.value_or(std::string(quick->unit));
  full.bar_lengths = input.bar_lengths;
  full.lang = input.lang;
  auto item = validate_item_input(conn, full);
  TOBREK_TRY(item);

  std::optional<std::int64_t> centimes;
  // A blank price is ignored. The price is read before the transaction, so an unreadable price
  // fails before anything is inserted.
  if (input.price && !core::is_blank(*input.price)) {
    auto read = read_money(*input.price, input.lang, "price");
    TOBREK_TRY(read);
    centimes = *read;
  }
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto id = insert_new(conn, *item, time);
  TOBREK_TRY(id);
  // The price is written in the same transaction as the article and committed with it.
  if (centimes)
    TOBREK_TRY(upsert_price(conn, *id, std::nullopt, *centimes, time));
  TOBREK_TRY(tx->commit());
  return *id;
}

std::expected<void, AppError> delete_item(store::Connection &conn, std::int64_t id,
                                          const LoadCatalogueSystems &load_systems) {
  auto item = require_item(conn, id);
  TOBREK_TRY(item);
  auto uses = uses_of(conn, *item, load_systems);
  TOBREK_TRY(uses);
  // All three lists are always attached, even the empty ones.
  if (uses->any()) {
    AppError refusal = store::coded_error(ErrorCode::E_ITEM_IN_USE);
    refusal = store::error_with_param(std::move(refusal), "projects", join_texts(uses->projects));
    refusal = store::error_with_param(std::move(refusal), "offcuts", join_texts(uses->offcuts));
    return std::unexpected(
        store::error_with_param(std::move(refusal), "systems", join_texts(uses->systems)));
  }
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  TOBREK_TRY(delete_item_row(conn, id));
  return tx->commit();
}

std::expected<void, AppError> rename_supplier(store::Connection &conn, std::string_view typed_from,
                                              std::string_view typed_to,
                                              const LoadCatalogueSystems &load_systems,
                                              std::string_view time) {
  // Both names are trimmed and limited to supplier_limit before they are compared.
  auto from = trim_field(typed_from, supplier_limit, "from", false);
  TOBREK_TRY(from);
  auto to = trim_field(typed_to, supplier_limit, "to", false);
  TOBREK_TRY(to);
  // Systems are loaded before the equality check, so a failing load also fails a rename to the
  // same name.
  auto systems = load_systems();
  TOBREK_TRY(systems);
  if (*from == *to)
    return {};

  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  // Codes held by both suppliers would collide after the move; all of them are reported, joined.
  auto codes = select_texts(conn,
                            "SELECT a.code FROM items a JOIN items b ON b.code = a.code AND "
                            "b.supplier = ?2 WHERE a.supplier = ?1 ORDER BY a.code",
                            *from, *to);
  TOBREK_TRY(codes);
  if (!codes->empty())
    return std::unexpected(item_exists_error(*to, join_texts(*codes)));
  // The same check for price family names shared by both suppliers.
  auto names = select_texts(conn,
                            "SELECT a.name FROM price_families a JOIN price_families b ON b.name "
                            "= a.name AND b.supplier = ?2 WHERE a.supplier = ?1 ORDER BY a.name",
                            *from, *to);
  TOBREK_TRY(names);
  if (!names->empty())
    return std::unexpected(name_exists_error(join_texts(*names)));

  // All of the old supplier's articles move at once and get the new time.
  auto items = conn.cached("UPDATE items SET supplier = ?2, updated_at = ?3 WHERE supplier = ?1");
  TOBREK_TRY(items);
  (*items)->bind(1, *from).bind(2, *to).bind(3, time);
  TOBREK_TRY((*items)->run());
  auto families = conn.cached("UPDATE price_families SET supplier = ?2 WHERE supplier = ?1");
  TOBREK_TRY(families);
  (*families)->bind(1, *from).bind(2, *to);
  TOBREK_TRY((*families)->run());

  // Each system whose resolved supplier is the old name gets a link to the new name stored under
  // its key.
  for (const auto &system : systems->systems) {
    auto supplier = resolve_system_supplier(conn, system);
    TOBREK_TRY(supplier);
    if (*supplier == *from)
      TOBREK_TRY(store::kv_put(conn, supplier_link_key(system), *to, time));
  }
  return tx->commit();
}

} // namespace tobrek::app::pricing
