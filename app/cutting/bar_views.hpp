// The bar diagrams of a project's stored plan, for the cutting screen and the
// workshop pack: every bar of every group (or of one group) laid out from its
// start with the settings and position codes frozen in the plan's snapshot,
// never the present ones, so an out-of-date draft is still drawn as it was
// made. Read only.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cutting/plan_state.hpp"
#include "cutting/records.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::cutting {

// The separator the cutting job writes between a construction id and the
// piece's role in a cut label: space, EN DASH, space.
inline constexpr std::string_view cut_label_separator = " \u2013 ";

struct CutLabel {
  std::int64_t construction = 0;
  std::string role; // everything after the first separator
  bool operator==(const CutLabel &) const = default;
};

// None unless the label starts with a construction id of at least 1, in
// plain decimal (no sign, no leading zero), followed by the separator.
std::optional<CutLabel> split_cut_label(std::string_view label);

// Every group of the plan, or the one at `group`: E_PLAN_OUT_OF_DATE for a
// plan of another version, E_NOT_FOUND {id} for a group index out of range,
// E_PLAN_CORRUPT {plan} (with {label} for a piece whose label or construction
// is unknown) for a snapshot or a bar that cannot be read.
std::expected<BarsReply, store::AppError> lay_out_plan_bars(const PlanRow &plan,
                                                            std::optional<std::uint64_t> group);

// ws_cut_bars: the draft when there is one, else the released plan;
// E_NOT_FOUND {id} without the project, E_NO_PLAN without either plan.
std::expected<BarsReply, store::AppError>
load_cut_bars(store::Connection &conn, std::int64_t project, std::optional<std::uint64_t> group);

} // namespace tobrek::app::cutting
