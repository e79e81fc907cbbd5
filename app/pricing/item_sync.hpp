// Keeps the articles table in line with one catalogue system: every profile
// and accessory of the system is an article of the system's supplier, so that
// prices, stock offcuts and order lists can refer to it.
#pragma once

#include <expected>
#include <string_view>

#include "catalog/system.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

// Adds the missing articles, refreshes the name and measure of existing ones
// and refuses with E_ITEM_KIND_CONFLICT {supplier, codes} when codes of the
// system are taken by articles of another kind. Runs inside the caller's
// write transaction, which must be rolled back on any error: the writes made
// before a refusal are not meant to stay.
std::expected<void, store::AppError> sync_catalogue_items(store::Connection &conn,
                                                          const core::catalog::System &system,
                                                          std::string_view time);

} // namespace tobrek::app::pricing
