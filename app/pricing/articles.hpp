// The article handlers of the workspace thread: the list with its filters,
// create, update, quick add, delete with its usage lists, and the supplier
// rename that moves the catalogue systems' supplier links along.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "pricing/records.hpp"
#include "pricing/suppliers.hpp"
#include "records/arguments.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

// The kept articles by supplier then code, each with its family's name and
// its prices in `lang`.
std::expected<std::vector<ItemView>, store::AppError>
list_items(store::Connection &conn, const ItemFilter &filter, store::Lang lang);
// The new article's id (origin "quick").
std::expected<std::int64_t, store::AppError>
create_item(store::Connection &conn, const ItemInput &input, std::string_view time);
std::expected<void, store::AppError> update_item(store::Connection &conn, std::int64_t id,
                                                 const ItemInput &input, std::string_view time);
// The article from the quick-add form, with its price for all finishes when
// one was typed, written together; the new id.
std::expected<std::int64_t, store::AppError>
quick_add_item(store::Connection &conn, const records::QuickAdd &input, std::string_view time);

// Refused with E_ITEM_IN_USE {projects, offcuts, systems} while a manual
// line, a glazed construction, an offcut or a catalogue system uses it; a
// published system whose document no longer reads counts as a use.
std::expected<void, store::AppError> delete_item(store::Connection &conn, std::int64_t id,
                                                 const LoadCatalogueSystems &load_systems);
// Moves every article and price family of `from` to `to` and points the
// systems stored under `from` to `to`, in one transaction; equal names
// change nothing.
std::expected<void, store::AppError> rename_supplier(store::Connection &conn, std::string_view from,
                                                     std::string_view to,
                                                     const LoadCatalogueSystems &load_systems,
                                                     std::string_view time);

} // namespace tobrek::app::pricing
