// The catalogue's commands: each reads its arguments in order into its
// request and answers with the workspace thread's reply.
#include "shell/commands.hpp"

#include "records/arguments.hpp"
#include "shell/workspace_calls.hpp"
#include "store/try.hpp"

namespace tobrek::app::shell {

namespace {

using records::Args;
using namespace workspace;

// The request whose one field is the text `system`.
template <class Request> Read system_request(const Args &args, const CommandContext &) {
  auto system = args.text("system");
  TOBREK_TRY(system);
  return Request{std::move(*system)};
}

Read systems(const Args &, const CommandContext &) { return CatalogueSystems{}; }

Read duplicate(const Args &args, const CommandContext &) {
  auto source = args.text("source");
  TOBREK_TRY(source);
  auto new_id = args.text("newId");
  TOBREK_TRY(new_id);
  return CatalogueDuplicate{std::move(*source), std::move(*new_id)};
}

Read draft_op(const Args &args, const CommandContext &) {
  auto system = args.text("system");
  TOBREK_TRY(system);
  auto op = args.required<records::DraftOp>("op", records::read_draft_op);
  TOBREK_TRY(op);
  return DraftEdit{std::move(*system), std::move(*op)};
}

Read publish(const Args &args, const CommandContext &) {
  auto system = args.text("system");
  TOBREK_TRY(system);
  auto note = args.text("note");
  TOBREK_TRY(note);
  return CataloguePublish{std::move(*system), std::move(*note)};
}

Read check_formula(const Args &args, const CommandContext &) {
  CheckFormula request;
  for (auto [key, out] :
       {std::pair{"system", &request.system}, std::pair{"typology", &request.typology},
        std::pair{"field", &request.field}, std::pair{"text", &request.text}}) {
    auto value = args.text(key);
    TOBREK_TRY(value);
    *out = std::move(*value);
  }
  return request;
}

} // namespace

void add_catalogue_commands(CommandTable &table) {
  add_workspace_row(table, "catalogue_systems", systems);
  add_workspace_row(table, "catalogue_duplicate", duplicate);
  add_workspace_row(table, "catalogue_delete", system_request<CatalogueDelete>);
  add_workspace_row(table, "catalogue_draft_open", system_request<DraftOpen>);
  add_workspace_row(table, "catalogue_draft_get", system_request<DraftGet>);
  add_workspace_row(table, "catalogue_draft_op", draft_op);
  add_workspace_row(table, "catalogue_undo", system_request<DraftUndo>);
  add_workspace_row(table, "catalogue_redo", system_request<DraftRedo>);
  add_workspace_row(table, "catalogue_publish", publish);
  add_workspace_row(table, "catalogue_check_formula", check_formula);
  add_workspace_row(table, "catalogue_validate", system_request<CatalogueValidate>);
}

} // namespace tobrek::app::shell
