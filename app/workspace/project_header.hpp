// A project's header change as the workspace records it: written through
// the lines' row writer, so that it joins the project's undo history like
// any other row change.
#pragma once

#include <cstdint>
#include <expected>

#include "lines/rows.hpp"
#include "projects/projects.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::workspace {

using projects::ProjectFields;
using projects::ProjectRow;
using store::AppError;
using store::Connection;

// A header change in one transaction: E_NOT_FOUND {id} for a missing project,
// then the checks. A change that leaves every field as stored writes nothing
// and gives a change whose two sides are the stored header. The customer is
// never changed.
struct HeaderUpdate {
  ProjectRow row;
  lines::RowChange change;
  bool changed = false; // something was written (and goes into the history)
};
std::expected<HeaderUpdate, AppError> update_project(Connection &conn, const store::Clock &clock,
                                                     std::int64_t id, const ProjectFields &fields);

} // namespace tobrek::app::workspace
