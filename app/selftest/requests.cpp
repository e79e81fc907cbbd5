/*
 * Sends one cutting request through the workspace client and unwraps the cut view from its answer,
 * and names plan states for the text of step results.
 */
#include "selftest/requests.hpp"

#include "selftest/workspace_steps.hpp"

namespace tobrek::app::selftest {

std::expected<cutting::CutView, AppError>
selftest_cut_request(const WorkspaceClient &ws, workspace::WorkspaceRequest request) {
  auto answer = ws(std::move(request));
  if (!answer)
    return std::unexpected(std::move(answer.error()));
  auto cut = expect_cut_reply(std::move(*answer));
  if (!cut)
    return std::unexpected(std::move(cut.error()));
  // expect_cut_reply has already checked that the reply holds the Cut alternative, so this
  // std::get cannot throw.
  return std::move(std::get<workspace::reply::Cut>(*cut).value);
}

std::string_view plan_state_debug(cutting::PlanState state) {
  constexpr std::string_view names[] = {"None", "Current", "OutOfDate", "StaleVersion", "Corrupt"};
  return names[static_cast<std::size_t>(state)];
}

} // namespace tobrek::app::selftest
