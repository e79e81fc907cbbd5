// The writes of a project's header as the project's undo history replays
// them (the lines' row writer calls these; the register writes its own).
#pragma once

#include <cstdint>
#include <expected>

#include "projects/records.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::projects {

// Writes the header as it is: inserted again, or changed in everything but
// its customer, which never changes.
std::expected<void, store::AppError> write_project_row(store::Connection &conn,
                                                       const ProjectRow &row);
// Removes the project's row (undoing its creation).
std::expected<void, store::AppError> remove_project_row(store::Connection &conn, std::int64_t id);

} // namespace tobrek::app::projects
