// The answers of opening a project and of changing it (an edit, an undo, a
// redo or a header change): what the project screen is shown, made of the
// records of the projects, lines and cutting domains.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cutting/plan_records.hpp"
#include "lines/records.hpp"
#include "projects/records.hpp"
#include "records/answer.hpp"

namespace tobrek::app::workspace {

using cutting::PlanState;
using lines::Focus;
using projects::CustomerListItem;
using projects::CustomerRow;
using projects::ProjectListItem;
using projects::ProjectRow;
using projects::ProjectSummary;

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

template <class W> void write_json(W &w, const OpenReply &reply);
template <class W> void write_json(W &w, const EditReply &reply);

} // namespace tobrek::app::workspace
