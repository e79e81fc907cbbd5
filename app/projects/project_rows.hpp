// The readers of the stored header of a project and of a customer, and the
// two lookups by id that projects, the project screen,
// quotes and documents share.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "projects/records.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::projects {

using store::AppError;

inline constexpr std::string_view project_columns =
    "id, name, customer_id, reference, date, notes, created_at, updated_at";
inline constexpr std::string_view customer_columns =
    "id, name, phone, address, notes, created_at, updated_at";

// One row of `project_columns`, in that order, starting at column `first`.
std::expected<ProjectRow, AppError> read_project_row(const store::Statement &row, int first = 0);
std::expected<CustomerRow, AppError> read_customer_row(const store::Statement &row, int first = 0);

// Nothing when no row has the id.
std::expected<std::optional<ProjectRow>, AppError> load_project(store::Connection &conn,
                                                                std::int64_t id);
std::expected<std::optional<CustomerRow>, AppError> load_customer(store::Connection &conn,
                                                                  std::int64_t id);

// The number of constructions of each project that has any, as their owner
// counts them: the lists of customers and projects show it.
using ConstructionCounts = std::map<std::int64_t, std::uint64_t>;

} // namespace tobrek::app::projects
