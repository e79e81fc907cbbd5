// Which article supplier a catalogue system's profiles and accessories are
// stored under: the system's own supplier name, unless a supplier rename left
// a link that points the system elsewhere.
#pragma once

#include <expected>
#include <string>

#include "catalog/system.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

// "supplier:" + the system's id + ":" + its supplier name trimmed.
std::string supplier_link_key(const core::catalog::System &system);

// The linked supplier when a link exists, else the trimmed supplier name.
std::expected<std::string, store::AppError>
resolve_system_supplier(store::Connection &conn, const core::catalog::System &system);

} // namespace tobrek::app::pricing
