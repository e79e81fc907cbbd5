// How the steps talk to the workspace thread: one request at a time, its
// answer taken only in the variant the step relies on (the JSON side of
// answers and arguments is in answers.hpp).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "cutting/plan_records.hpp"
#include "selftest/answers.hpp"
#include "selftest/host.hpp"
#include "selftest/records.hpp"

namespace tobrek::app::selftest {

// The answer of one request when it is of the variant V; another variant is
// "unexpected reply to " + `what`, an error answer stays as it is.
template <class V>
std::expected<V, AppError> ask(const WorkspaceClient &ws, workspace::WorkspaceRequest request,
                               std::string_view what) {
  auto answer = ws(std::move(request));
  if (!answer)
    return std::unexpected(std::move(answer.error()));
  auto *variant = std::get_if<V>(&*answer);
  if (!variant)
    return std::unexpected(other_error("unexpected reply to " + std::string(what)));
  return std::move(*variant);
}

// The cut view a cutting request answers; another answer is "unexpected
// reply to a cutting request".
std::expected<cutting::CutView, AppError> selftest_cut_request(const WorkspaceClient &ws,
                                                               workspace::WorkspaceRequest request);

// "None", "Current", "OutOfDate", "StaleVersion" or "Corrupt".
std::string_view plan_state_debug(cutting::PlanState state);

} // namespace tobrek::app::selftest
