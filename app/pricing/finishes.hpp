// Finishes (the surface treatments prices are kept per) and colours (each of
// which may belong to a finish): the readers other handlers use and the
// list, create, change and delete handlers; every change answers with the
// whole list.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pricing/records.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

// Every finish, by name then id.
std::expected<std::vector<FinishView>, store::AppError> load_finishes(store::Connection &conn);
// Every colour, by name then id.
std::expected<std::vector<ColourView>, store::AppError> load_colours(store::Connection &conn);
// Passes without a finish or when it exists; else E_NOT_FOUND {what: "finish"}.
std::expected<void, store::AppError> require_finish(store::Connection &conn,
                                                    std::optional<std::int64_t> finish);

std::expected<void, store::AppError> create_finish(store::Connection &conn, std::string_view name);
std::expected<void, store::AppError> rename_finish(store::Connection &conn, std::int64_t id,
                                                   std::string_view name);
// Refused with E_FINISH_IN_USE {count: the prices} while prices name the
// finish; once deleted, its import history rows are gone with it.
std::expected<void, store::AppError> delete_finish(store::Connection &conn, std::int64_t id);

std::expected<void, store::AppError> create_colour(store::Connection &conn, std::string_view name,
                                                   std::optional<std::int64_t> finish);
std::expected<void, store::AppError> update_colour(store::Connection &conn, std::int64_t id,
                                                   std::string_view name,
                                                   std::optional<std::int64_t> finish);
std::expected<void, store::AppError> delete_colour(store::Connection &conn, std::int64_t id);

} // namespace tobrek::app::pricing
