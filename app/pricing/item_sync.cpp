/*
 * Brings the items table in line with one catalogue system. Each profile and accessory becomes a
 * CatalogueArticle record. sync_one looks the record up by supplier and exact code and then does
 * one of three things: it inserts the article with origin "catalogue" when absent, rewrites only
 * its name and measure when those differ, or notes the code when an article of another kind
 * already holds it. Clashes do not stop the loops, so a single refusal at the end lists every
 * clashing code, profiles before accessories.
 */
#include "pricing/item_sync.hpp"

#include <optional>
#include <string>
#include <vector>

#include "pricing/items.hpp"
#include "pricing/suppliers.hpp"
#include "store/try.hpp"

namespace tobrek::app::pricing {

using store::AppError;

namespace {

// What the sync writes for one catalogue record.
struct CatalogueArticle {
  ItemKind kind;
  // code and name are references into the catalogue system, so a record is only valid while that
  // system is alive.
  const std::string &code;
  const std::string &name;
  std::optional<std::string> measure;
  std::string_view price_unit;
  std::optional<std::string> bar_lengths;
};

std::expected<void, AppError> sync_one(store::Connection &conn, const std::string &supplier,
                                       const CatalogueArticle &record, std::string_view time,
                                       std::vector<std::string> &clashes) {
  auto found = pricing::find_item_by_code(conn, supplier, record.code);
  TOBREK_TRY(found);
  if (!*found) {
    const pricing::ValidItem item{
        .kind = record.kind,
        .supplier = supplier,
        .code = record.code,
        .name = record.name,
        .measure = record.measure,
        .family_id = std::nullopt,
        .price_unit = std::string(record.price_unit),
        .bar_lengths = record.bar_lengths,
        .kg_per_m = std::nullopt,
        .pack_size = std::nullopt,
    };
    auto id = pricing::insert_item(conn, item, "catalogue", time);
    TOBREK_TRY(id);
    return {};
  }
  const pricing::ItemRow &existing = **found;
  // A clash is collected rather than returned, so the remaining articles are still checked and
  // every clashing code of the system reaches the final refusal.
  if (existing.kind != record.kind) {
    clashes.push_back(record.code);
    return {};
  }
  // No write happens when nothing the catalogue owns has changed, so a repeat sync leaves
  // updated_at and the connection's change count as they were. Price unit and bar lengths are
  // never rewritten here, so hand edits to them survive a resync.
  if (existing.name == record.name && existing.measure == record.measure)
    return {};
  auto stmt =
      conn.cached("UPDATE items SET name = ?2, measure = ?3, updated_at = ?4 WHERE id = ?1");
  TOBREK_TRY(stmt);
  return (*stmt)
      ->bind(1, existing.id)
      .bind(2, record.name)
      .bind(3, record.measure)
      .bind(4, time)
      .run();
}

} // namespace

std::expected<void, AppError> sync_catalogue_items(store::Connection &conn,
                                                   const core::catalog::System &system,
                                                   std::string_view time) {
  // Articles are filed under the supplier this resolves for the system, which need not be the
  // system's supplier text as written.
  auto supplier = pricing::resolve_system_supplier(conn, system);
  TOBREK_TRY(supplier);
  std::vector<std::string> clashes;
  for (const auto &profile : system.profiles) {
    const CatalogueArticle record{
        ItemKind::profile, profile.code, profile.name,
        std::nullopt,      "m",          pricing::bar_lengths_to_json(profile.bar_lengths)};
    TOBREK_TRY(sync_one(conn, *supplier, record, time, clashes));
  }
  for (const auto &accessory : system.accessories) {
    // Accessories counted by length get measure "length" and are priced per metre; every other
    // unit becomes "piece" for both measure and price unit.
    const bool by_length = accessory.unit == core::catalog::AccessoryUnit::length;
    const CatalogueArticle record{ItemKind::accessory,
                                  accessory.code,
                                  accessory.name,
                                  std::string(by_length ? "length" : "piece"),
                                  by_length ? "m" : "piece",
                                  std::nullopt};
    TOBREK_TRY(sync_one(conn, *supplier, record, time, clashes));
  }
  if (clashes.empty())
    return {};
  store::AppError refusal = store::coded_error(store::ErrorCode::E_ITEM_KIND_CONFLICT);
  refusal = store::error_with_param(std::move(refusal), "supplier", *supplier);
  return std::unexpected(store::error_with_param(std::move(refusal), "codes", join_texts(clashes)));
}

} // namespace tobrek::app::pricing
