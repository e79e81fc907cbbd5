// The answer records of the customers, projects and project-workspace
// commands. Plain values: the workspace handlers fill them, the answer writer
// turns them into JSON (write_json, see records/answer.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lines/records.hpp"
#include "records/answer.hpp"

namespace tobrek::app::workspace {

// A customer as stored (create and update answer, and part of an opened
// project).
struct CustomerRow {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  std::optional<std::string> notes;
  std::optional<std::string> created_at; // stored RFC 3339 text
  std::optional<std::string> updated_at;
  bool operator==(const CustomerRow &) const = default;
};

// One row of the customer list.
struct CustomerListItem {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  std::optional<std::string> notes;
  // The latest change of the customer and of its projects.
  std::optional<std::string> updated_at;
  std::string updated_display;
  std::uint64_t project_count = 0;
  std::uint64_t construction_count = 0;
  bool operator==(const CustomerListItem &) const = default;
};

// A project's header as stored.
struct ProjectRow {
  std::int64_t id = 0;
  std::string name;
  std::int64_t customer_id = 0;
  std::optional<std::string> reference;
  std::optional<std::string> date; // "%Y-%m-%d"
  std::optional<std::string> notes;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  bool operator==(const ProjectRow &) const = default;
};

// Counts over a project's construction rows.
struct ProjectSummary {
  std::uint32_t ready = 0;
  std::uint32_t incomplete = 0;
  std::uint32_t errors = 0;
  // Rows that failed for want of a rounding policy.
  std::uint32_t needs_rounding = 0;
  bool operator==(const ProjectSummary &) const = default;
};

// One row of the project list.
struct ProjectListItem {
  std::int64_t id = 0;
  std::string name;
  std::int64_t customer_id = 0;
  std::string customer_name;
  std::optional<std::string> reference;
  std::optional<std::string> date;
  std::optional<std::string> notes;
  std::optional<std::string> updated_at;
  std::string updated_display;
  std::uint64_t construction_count = 0;
  std::uint64_t devis_count = 0;
  std::optional<ProjectSummary> summary; // only the first rows of a list carry one
  bool operator==(const ProjectListItem &) const = default;
};

enum class PlanState : std::uint8_t { none, current, out_of_date, stale_version, corrupt };
inline constexpr std::array<std::string_view, 5> plan_state_names{"none", "current", "out_of_date",
                                                                  "stale_version", "corrupt"};

// Where the page puts the cursor after an edit: a row and its column.
struct Focus {
  std::int64_t id = 0;
  std::string field;
  bool operator==(const Focus &) const = default;
};

// The answer of opening a project.
struct OpenReply {
  ProjectRow project;
  CustomerRow customer;
  std::vector<lines::ConstructionView> constructions;
  ProjectSummary summary;
  bool can_undo = false;
  bool can_redo = false;
  std::optional<std::string> undo_label;
  std::optional<std::string> redo_label;
  PlanState plan_state = PlanState::none;
  bool operator==(const OpenReply &) const = default;
};

// The answer of an edit, an undo, a redo or a header change.
struct EditReply {
  std::vector<lines::ConstructionView> changed;
  std::vector<std::int64_t> removed;
  ProjectSummary summary;
  bool can_undo = false;
  bool can_redo = false;
  std::optional<std::string> undo_label;
  std::optional<std::string> redo_label;
  std::optional<Focus> focus;
  std::optional<ProjectRow> project; // set when the header changed
  PlanState plan_state = PlanState::none;
  bool operator==(const EditReply &) const = default;
};

template <class W> void write_json(W &w, const CustomerRow &row);
template <class W> void write_json(W &w, const CustomerListItem &item);
template <class W> void write_json(W &w, const ProjectRow &row);
template <class W> void write_json(W &w, const ProjectSummary &summary);
template <class W> void write_json(W &w, const ProjectListItem &item);
template <class W> void write_json(W &w, const Focus &focus);
template <class W> void write_json(W &w, const OpenReply &reply);
template <class W> void write_json(W &w, const EditReply &reply);

} // namespace tobrek::app::workspace
