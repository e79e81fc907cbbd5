// The workshop's own rounding of the three length kinds: the stored rows of
// `workshop_rounding`, the policies the workspace thread holds and hands to
// every evaluation, and the settings exchanged with the page.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.hpp"
#include "calc/rounding.hpp"
#include "records/arguments.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::workspace {

using core::calc::OutputKind;
using core::calc::WorkshopPolicies;
using core::calc::WorkshopPolicy;
using core::numbers::RoundingMode;

struct WorkspaceActor;

// One workshop rounding rule as the page sends and reads it.
using records::RoundingSetting;

// A row of `workshop_rounding` as stored, before it is checked.
struct StoredRounding {
  std::string output_kind;
  std::string mode;
  std::string increment;
};

// The rows in output-kind order.
std::expected<std::vector<StoredRounding>, store::AppError>
load_workshop_rounding(store::Connection &conn);

// The policies of the rows that make one. A row that makes none is left out
// and described in `rejected`, so the caller can say so: its kind then has
// no workshop rounding, and the next save of the rounding deletes the row.
struct BuiltPolicies {
  WorkshopPolicies policies;
  std::vector<std::string> rejected;
};
BuiltPolicies build_workshop_policy(const std::vector<StoredRounding> &rows);

// The policy of one setting: only the length kinds can be set, and the
// increment must read.
std::expected<WorkshopPolicy, store::AppError>
workshop_rounding_policy(OutputKind kind, RoundingMode mode, std::string_view increment);

// The settings of the held policies, in kind order, from memory.
std::vector<RoundingSetting> get_rounding_settings(const WorkshopPolicies &policies);

// Replaces the workshop rounding as a whole: checks every setting before
// anything changes, then stores the new rows in one transaction. On any
// failure the held policies and the table stay as they were.
std::expected<void, store::AppError> set_rounding_settings(WorkspaceActor &actor,
                                                           const std::vector<RoundingSetting> &list,
                                                           const core::CancelFlag &cancel);

} // namespace tobrek::app::workspace
