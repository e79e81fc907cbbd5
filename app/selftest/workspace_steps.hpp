// The steps that drive the workspace thread as the page does: an order
// sheet entered row by row, undone and redone whole, and a 500-row project
// built by single edits with the edits' and the opening's times measured.
// Also the fixture routines the later workspace steps share.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "selftest/host.hpp"
#include "selftest/records.hpp"

namespace tobrek::app::selftest {

// The fictional order sheet: 20 rows of windows and doors of the example
// catalogue.
extern const std::string_view order_sheet_json;

// The workshop rounding at half-even by 1 mm for cut lengths, glass and
// gaskets, then a customer and a project both named "selftest " + label;
// the project's id.
std::expected<std::int64_t, AppError> selftest_rounding_and_history(const WorkspaceClient &ws,
                                                                    std::string_view label);
core::json::Value rounding_setting_value(std::string_view output_kind);

std::expected<workspace::EditReply, AppError> selftest_edit(const WorkspaceClient &ws,
                                                            std::int64_t project, lines::EditOp op);

enum class HistoryWay { undo, redo };
// Undoes (or redoes) until the project's history says there is no more; the
// requests sent.
std::expected<std::uint64_t, AppError> selftest_undo_redo_all(const WorkspaceClient &ws,
                                                              std::int64_t project, HistoryWay way);

// Enters the rows of `sheet_json` into the project; the rows entered.
std::expected<std::uint64_t, AppError>
selftest_order_sheet(const WorkspaceClient &ws, std::int64_t project, std::string_view sheet_json);

std::expected<std::vector<lines::ConstructionView>, AppError>
selftest_open_project(const WorkspaceClient &ws, std::int64_t project);

// Milliseconds with two decimals ("0.42").
std::string duration_ms_text(std::chrono::nanoseconds duration);

// The fixed failures shared with the later steps.
workspace::WorkspaceResult expect_cut_reply(workspace::Reply reply);
AppError article_without_id_error();
AppError no_draft_error();

StepOutcome workspace_roundtrip_step(const WorkspaceClient &ws,
                                     std::string_view sheet_json = order_sheet_json);
StepOutcome actor_apply_p95_step(const WorkspaceClient &ws);

} // namespace tobrek::app::selftest
