// The records of customers and projects: the stored rows, the list rows and
// the summary of a project's constructions. Plain values: the registers fill
// them, the answer writer turns them into JSON (write_json, see
// records/answer.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/answer.hpp"

namespace tobrek::app::projects {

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

template <class W> void write_json(W &w, const CustomerRow &row);
template <class W> void write_json(W &w, const CustomerListItem &item);
template <class W> void write_json(W &w, const ProjectRow &row);
template <class W> void write_json(W &w, const ProjectSummary &summary);
template <class W> void write_json(W &w, const ProjectListItem &item);

} // namespace tobrek::app::projects
