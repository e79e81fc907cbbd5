// The project register: the typed-in header fields and their checks, the
// list with the summaries of the most recently changed projects, creating
// and deleting projects (a header change joins the lines' undo history, so
// it stands above them: workspace/project_header.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "projects/customers.hpp"
#include "projects/records.hpp"
#include "records/args.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::projects {

// The argument "fields" of creating and changing a project. Keys other than
// these four are ignored; "name" is required and may not be null.
struct ProjectFields {
  std::string name;
  std::optional<std::string> reference;
  std::optional<std::string> date; // "%Y-%m-%d"
  std::optional<std::string> notes;
  bool operator==(const ProjectFields &) const = default;
};
records::Status read_project_fields(records::Reader &r, ProjectFields &out);

inline constexpr std::uint64_t project_date_limit = 10;
inline constexpr std::uint64_t project_name_limit = 120;
inline constexpr std::uint64_t project_reference_limit = 120;
inline constexpr std::uint64_t project_notes_limit = 2000;
// Projects of a list that carry a summary: the first ones, newest first.
inline constexpr std::size_t summarized_projects = 10;

// Trims every text; the first failing field, in the order date, name,
// reference, notes, gives E_TEXT_TOO_LONG or E_ENTRY_INVALID. A date must be
// a real calendar date written exactly as "%Y-%m-%d".
std::expected<ProjectRow, AppError> validate_project_fields(const ProjectFields &fields,
                                                            std::int64_t id,
                                                            std::int64_t customer_id,
                                                            std::optional<std::string> created_at,
                                                            std::optional<std::string> updated_at);

std::expected<ProjectRow, AppError> create_project(Connection &conn, const store::Clock &clock,
                                                   std::int64_t customer_id,
                                                   const ProjectFields &fields);
// Writes the row as it is (its id ignored); the new project's id.
std::expected<std::int64_t, AppError> insert_project(Connection &conn, const ProjectRow &row);

// The summary of one project, evaluating it when it is not held yet.
using Summarize = std::function<std::expected<ProjectSummary, AppError>(std::int64_t project)>;

// The projects of one customer (E_NOT_FOUND {id} when it has no row) or of
// all, the latest header change first, then the higher id. The first ten
// carry a summary; a failure to make one fails the list.
std::expected<std::vector<ProjectListItem>, AppError>
list_projects(Connection &conn, const store::Clock &clock, std::optional<std::int64_t> customer,
              const Summarize &summarize, const ConstructionCounts &constructions);

// Deletes a project and everything that belongs to it in one transaction that
// first checks it exists and takes the safety copy: a missing project gives
// E_NOT_FOUND {id} and no copy.
std::expected<void, AppError> delete_project(Connection &conn, std::int64_t id,
                                             const SafetyCopy &safety_copy);

} // namespace tobrek::app::projects
