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
  // TOBREK_TRY hands back the read error at once, so the dereference below is reached only with a
  // value.
  auto system = args.text("system");
  TOBREK_TRY(system);
  // The request is built from the single string, so each type used here, such as CatalogueDelete
  // or DraftOpen, takes the system id as its one field.
  return Request{std::move(*system)};
}

// Takes no arguments, and any sent with the call are not read.
Read systems(const Args &, const CommandContext &) { return CatalogueSystems{}; }

Read duplicate(const Args &args, const CommandContext &) {
  // Arguments are read in order and the first failure is the answer: a missing source is reported
  // even if newId is missing too.
  auto source = args.text("source");
  TOBREK_TRY(source);
  auto new_id = args.text("newId");
  TOBREK_TRY(new_id);
  return CatalogueDuplicate{std::move(*source), std::move(*new_id)};
}

Read draft_op(const Args &args, const CommandContext &) {
  auto system = args.text("system");
  TOBREK_TRY(system);
  // op must be present and is parsed by read_draft_op; its error is returned unchanged.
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
  // Each key is paired with a pointer to its field. The loop returns at the first failing key, so
  // a partly filled request is never answered.
  for (auto [key, out] :
       {std::pair{"system", &request.system}, std::pair{"typology", &request.typology},
        std::pair{"field", &request.field}, std::pair{"text", &request.text}}) {
    auto value = args.text(key);
    TOBREK_TRY(value);
    *out = std::move(*value);
  }
  return request;
}

Read test_save(const Args &args, const CommandContext &) {
  TestSave request;
  auto system = args.text("system");
  if (!system)
    return std::unexpected(std::move(system.error()));
  // id may be absent, which leaves the optional empty; a present id must read as a 64-bit integer.
  auto id = args.optional<std::int64_t>("id", records::read_i64);
  if (!id)
    return std::unexpected(std::move(id.error()));
  auto test_case = args.required<records::TestCaseInput>("case", records::read_test_case_input);
  if (!test_case)
    return std::unexpected(std::move(test_case.error()));
  // The first error of the three reads is returned, in the same order as the TOBREK_TRY readers
  // above.
  return TestSave{std::move(*system), *id, std::move(*test_case)};
}

Read test_delete(const Args &args, const CommandContext &) {
  auto system = args.text("system");
  if (!system)
    return std::unexpected(std::move(system.error()));
  auto id = args.i64("id");
  if (!id)
    return std::unexpected(std::move(id.error()));
  return TestDelete{std::move(*system), *id};
}

// The system, the case and the revision to run it on (none: the working
// document).
template <class Request> std::expected<Request, std::string> case_on_revision(const Args &args) {
  // TestRun and TestTrace share these three fields, so one reader fills both and TestTrace adds
  // its own after.
  Request request;
  auto system = args.text("system");
  if (!system)
    return std::unexpected(std::move(system.error()));
  auto test_case = args.i64("case");
  if (!test_case)
    return std::unexpected(std::move(test_case.error()));
  // The revision is read as an unsigned number. When it is absent the optional stays empty, and
  // the case runs on the working document.
  auto revision = args.optional<std::uint64_t>("revision", records::read_usize);
  if (!revision)
    return std::unexpected(std::move(revision.error()));
  request.system = std::move(*system);
  request.test_case = *test_case;
  request.revision = *revision;
  return request;
}

Read test_run(const Args &args, const CommandContext &) {
  auto request = case_on_revision<TestRun>(args);
  if (!request)
    return std::unexpected(std::move(request.error()));
  return std::move(*request);
}

Read test_trace(const Args &args, const CommandContext &) {
  auto request = case_on_revision<TestTrace>(args);
  if (!request)
    return std::unexpected(std::move(request.error()));
  // output is read after the shared three, so a bad case or revision is reported before a missing
  // output.
  auto output = args.text("output");
  if (!output)
    return std::unexpected(std::move(output.error()));
  request->output = std::move(*output);
  return std::move(*request);
}

} // namespace

// Each row goes through add_workspace_row, so each command builds its request here and is answered
// by the workspace thread. The capabilities test requires every row name to appear in
// command_names.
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
  // catalogue_validate is the one catalogue kind that apply_cancel_rule names: each new validation
  // sets the flag of the one before.
  add_workspace_row(table, "catalogue_validate", system_request<CatalogueValidate>);
  add_workspace_row(table, "catalogue_test_list", system_request<TestList>);
  add_workspace_row(table, "catalogue_test_save", test_save);
  add_workspace_row(table, "catalogue_test_delete", test_delete);
  add_workspace_row(table, "catalogue_test_run", test_run);
  add_workspace_row(table, "catalogue_test_trace", test_trace);
  add_workspace_row(table, "catalogue_mark_validated", system_request<MarkValidated>);
  add_workspace_row(table, "catalogue_validation_status", system_request<ValidationStatusRequest>);
}

} // namespace tobrek::app::shell
