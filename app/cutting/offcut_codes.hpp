// The stored offcuts a plan cuts from and the codes of the offcuts it leaves,
// group by group. A plan's produced offcuts are numbered "{plan}-{k}" across
// the whole plan in group and bar order, never with the optimiser's own ids,
// so the same plan always gives the same codes, before and after release.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "opt/plan.hpp"
#include "json/value.hpp"

namespace tobrek::app::cutting {

struct ProducedOffcut {
  std::string code;
  std::uint64_t length = 0; // nanometres
  bool operator==(const ProducedOffcut &) const = default;
};

// One group's offcuts, both lists in bar order.
struct GroupOffcutCodes {
  std::vector<std::string> used; // the stored offcuts' codes
  std::vector<ProducedOffcut> produced;
  bool operator==(const GroupOffcutCodes &) const = default;
};

// One entry per group of the plan, in plan order.
std::vector<GroupOffcutCodes> plan_offcut_codes(std::int64_t plan_id, const opt::Plan &plan);

// A JSON array whose every element is a text; none for anything else.
std::optional<std::vector<std::string>> strings_from_json_value(const core::json::Value *value);

} // namespace tobrek::app::cutting
