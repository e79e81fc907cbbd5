// Which article supplier a catalogue system's profiles and accessories are
// stored under: the system's own supplier name, unless a rename among the
// articles left a link in the key-value table that points elsewhere.
#pragma once

#include <expected>
#include <string>

#include "catalog/system.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

// "supplier:" + system id + ":" + the trimmed catalogue supplier name.
std::string supplier_link_key(const core::catalog::System &system);

// The linked supplier when a link is stored, else the trimmed catalogue
// supplier name.
std::expected<std::string, store::AppError>
resolve_system_supplier(store::Connection &conn, const core::catalog::System &system);

} // namespace tobrek::app::pricing
