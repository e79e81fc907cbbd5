#include "workspace/requests.hpp"

#include <array>

namespace tobrek::app::workspace {

namespace {

constexpr std::array<std::string_view, request_kind_count> kind_names = {
#define TOBREK_REQUEST_KIND_NAME(name) #name,
    TOBREK_REQUEST_KINDS(TOBREK_REQUEST_KIND_NAME)
#undef TOBREK_REQUEST_KIND_NAME
};

} // namespace

std::string_view request_kind_name(RequestKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kind_names.size() ? kind_names[index] : std::string_view("unknown");
}

RequestKind request_kind(const WorkspaceRequest &request) {
  return std::visit([](const auto &r) { return std::decay_t<decltype(r)>::kind; }, request);
}

std::optional<std::int64_t> cancel_rule_project(const WorkspaceRequest &request) {
  return std::visit(
      [](const auto &r) -> std::optional<std::int64_t> {
        using R = std::decay_t<decltype(r)>;
        if constexpr (R::kind == RequestKind::ws_cut_optimize ||
                      R::kind == RequestKind::ws_cut_cancel)
          return r.project;
        else
          return std::nullopt;
      },
      request);
}

} // namespace tobrek::app::workspace
