// Which article supplier a catalogue system's profiles and accessories are
// stored under: the system's own supplier name, unless a supplier rename left
// a link that points the system elsewhere.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/system.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

// "supplier:" + the system's id + ":" + its supplier name trimmed.
std::string supplier_link_key(const core::catalog::System &system);

// The linked supplier when a link exists, else the trimmed supplier name.
std::expected<std::string, store::AppError>
resolve_system_supplier(store::Connection &conn, const core::catalog::System &system);

// The catalogue systems an article can belong to: the latest published
// revision of every stored system, then the built-in example. `unreadable`
// names the published systems whose document no longer reads: what they use
// is unknown, so they are never taken as using nothing.
struct CatalogueSystems {
  std::vector<core::catalog::System> systems;
  std::vector<std::string> unreadable;
};
// Read afresh on every call by the layer that owns the catalogue.
using LoadCatalogueSystems = std::function<std::expected<CatalogueSystems, store::AppError>()>;

} // namespace tobrek::app::pricing
