// The catalogue step: the example system copied into a draft of its own,
// renamed with undo and redo, its formulas checked, its fictional sources
// documented, a worked example that fails and then passes, published, run
// on the published revision and listed as published.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "selftest/host.hpp"
#include "selftest/records.hpp"
#include "json/value.hpp"

namespace tobrek::app::selftest {

// The JSON Pointers of the objects whose only member is "kind":
// "fictional", depth first, members in name order; names are not escaped.
std::vector<std::string> collect_fictional_sources(const core::json::Value &value);

// The first rule of a typology's "rules" whose "output_kind" is
// "cut_length".
std::optional<core::json::Value> find_cut_length_rule(const core::json::Value &rules);

// Each input of the typology at its minimum, by name.
core::json::Value min_inputs_of_typology(const core::json::Value &typology);

StepOutcome catalogue_roundtrip_step(const WorkspaceClient &ws);

} // namespace tobrek::app::selftest
