/*
 * Reads two facts off any workspace request by visiting the variant: the kind number its type
 * declares and, only for the two cut requests, the project they name.
 */
#include "workspace/requests.hpp"

namespace tobrek::app::workspace {

RequestKind request_kind(const WorkspaceRequest &request) {
  return std::visit([](const auto &r) { return std::decay_t<decltype(r)>::kind; }, request);
}

std::optional<std::int64_t> cancel_rule_project(const WorkspaceRequest &request) {
  return std::visit(
      [](const auto &r) -> std::optional<std::int64_t> {
        using R = std::decay_t<decltype(r)>;
        // The branch is chosen per type at compile time, so `r.project` is only compiled for the
        // types that have it; for example, CutOptimize yields its project and GetRounding yields
        // none.
        if constexpr (R::kind == RequestKind::ws_cut_optimize ||
                      R::kind == RequestKind::ws_cut_cancel)
          return r.project;
        else
          return std::nullopt;
      },
      request);
}

} // namespace tobrek::app::workspace
