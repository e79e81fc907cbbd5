#include "pricing/suppliers.hpp"

#include "base/text.hpp"

namespace tobrek::app::pricing {

std::string supplier_link_key(const core::catalog::System &system) {
  return "supplier:" + system.id + ":" + std::string(core::trim_white_space(system.supplier_name));
}

std::expected<std::string, store::AppError>
resolve_system_supplier(store::Connection &conn, const core::catalog::System &system) {
  auto stmt = conn.cached("SELECT value FROM kv WHERE key = ?1");
  if (!stmt)
    return std::unexpected(std::move(stmt.error()));
  (*stmt)->bind(1, supplier_link_key(system));
  auto row = (*stmt)->step();
  if (!row)
    return std::unexpected(std::move(row.error()));
  if (*row)
    return (*stmt)->column_text(0);
  return std::string(core::trim_white_space(system.supplier_name));
}

} // namespace tobrek::app::pricing
