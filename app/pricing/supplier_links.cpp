/*
 * Builds the key-value key that links a catalogue system to an article supplier. It looks that key
 * up with a cached SQL statement and falls back to the system's trimmed supplier name when no row
 * matches.
 */
#include "pricing/supplier_links.hpp"

namespace tobrek::app::pricing {

std::string supplier_link_key(const core::catalog::System &system) {
  std::string key = "supplier:";
  key += system.id;
  key += ':';
  key += store::trim_unicode_space(system.supplier_name);
  return key;
}

std::expected<std::string, store::AppError>
resolve_system_supplier(store::Connection &conn, const core::catalog::System &system) {
  auto stmt = conn.cached("SELECT value FROM kv WHERE key = ?1");
  if (!stmt)
    return std::unexpected(std::move(stmt.error()));
  (*stmt)->bind(1, supplier_link_key(system));
  // step reports whether a row came back. A database error is passed back unchanged.
  auto found = (*stmt)->step();
  if (!found)
    return std::unexpected(std::move(found.error()));
  if (*found)
    return (*stmt)->read_text(0);
  return std::string(store::trim_unicode_space(system.supplier_name));
}

} // namespace tobrek::app::pricing
