/*
 * Builds the link key for a catalogue system and resolves the system's article supplier through
 * store::kv_get. When no link is stored, it falls back to the supplier name trimmed of white
 * space.
 */
#include "pricing/suppliers.hpp"

#include "base/text.hpp"
#include "store/kv.hpp"
#include "store/try.hpp"

namespace tobrek::app::pricing {

std::string supplier_link_key(const core::catalog::System &system) {
  return "supplier:" + system.id + ":" + std::string(core::trim_white_space(system.supplier_name));
}

std::expected<std::string, store::AppError>
resolve_system_supplier(store::Connection &conn, const core::catalog::System &system) {
  auto linked = store::kv_get(conn, supplier_link_key(system));
  TOBREK_TRY(linked);
  if (*linked)
    return std::move(**linked);
  return std::string(core::trim_white_space(system.supplier_name));
}

} // namespace tobrek::app::pricing
