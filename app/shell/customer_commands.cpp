// The commands of the customer and project registers: each reads its
// arguments, hands its request to the workspace thread and answers with the
// thread's reply. A deletion's request carries the safety copy, which the
// thread takes inside the deletion's own transaction once it has found the
// row, so nothing can come between the check, the copy and the deletion.
#include "shell/commands.hpp"

#include "backup/backup.hpp"
#include "records/args.hpp"
#include "shell/answers.hpp"
#include "shell/workspace_calls.hpp"

namespace tobrek::app::shell {

namespace {

using namespace workspace;

projects::SafetyCopy safety_copy(std::shared_ptr<store::Db> db) {
  return [db = std::move(db)]() -> std::expected<void, store::AppError> {
    auto written =
        backup::write_backup(*db, backup::safety_prefix, backup::local_stamp(db->clock()));
    if (!written)
      return std::unexpected(std::move(written.error()));
    return {};
  };
}

void ws_customers(CommandContext &ctx, Settle settle) {
  answer_from_workspace(ctx, ListCustomers{}, settle);
}

void ws_create_customer(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto fields = args.required<projects::CustomerFields>("fields", projects::read_customer_fields);
  if (refused(fields, settle))
    return;
  answer_from_workspace(ctx, CreateCustomer{std::move(*fields)}, settle);
}

void ws_update_customer(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto id = args.i64("id");
  if (refused(id, settle))
    return;
  auto fields = args.required<projects::CustomerFields>("fields", projects::read_customer_fields);
  if (refused(fields, settle))
    return;
  answer_from_workspace(ctx, UpdateCustomer{*id, std::move(*fields)}, settle);
}

void ws_delete_customer(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto id = args.i64("id");
  if (refused(id, settle))
    return;
  answer_from_workspace(ctx, DeleteCustomer{*id, safety_copy(ctx.db)}, settle);
}

void ws_projects(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto customer = args.optional<std::int64_t>("customer", records::read_i64);
  if (refused(customer, settle))
    return;
  answer_from_workspace(ctx, ListProjects{*customer}, settle);
}

void ws_create_project(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto customer = args.i64("customer");
  if (refused(customer, settle))
    return;
  auto fields = args.required<projects::ProjectFields>("fields", projects::read_project_fields);
  if (refused(fields, settle))
    return;
  answer_from_workspace(ctx, CreateProject{*customer, std::move(*fields)}, settle);
}

void ws_update_project(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto id = args.i64("id");
  if (refused(id, settle))
    return;
  auto fields = args.required<projects::ProjectFields>("fields", projects::read_project_fields);
  if (refused(fields, settle))
    return;
  answer_from_workspace(ctx, UpdateProject{*id, std::move(*fields)}, settle);
}

void ws_delete_project(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto id = args.i64("id");
  if (refused(id, settle))
    return;
  answer_from_workspace(ctx, DeleteProject{*id, safety_copy(ctx.db)}, settle);
}

} // namespace

void add_customer_commands(CommandTable &table) {
  const ArgSpec id{"id", ArgType::integer};
  const ArgSpec customer_fields{"fields", ArgType::record, "CustomerFields"};
  const ArgSpec project_fields{"fields", ArgType::record, "ProjectFields"};
  const auto row = [&](std::string_view name, std::vector<ArgSpec> args, std::vector<Need> state,
                       RequestKind kind, LaterBody body) {
    table.add({name,
               Runs::task,
               std::move(args),
               std::move(state),
               {request(kind)},
               {},
               std::move(body)});
  };
  row("ws_customers", {}, {Need::ws}, RequestKind::ws_customers, ws_customers);
  row("ws_create_customer", {customer_fields}, {Need::ws}, RequestKind::ws_create_customer,
      ws_create_customer);
  row("ws_update_customer", {id, customer_fields}, {Need::ws}, RequestKind::ws_update_customer,
      ws_update_customer);
  row("ws_delete_customer", {id}, {Need::ws, Need::db}, RequestKind::ws_delete_customer,
      ws_delete_customer);
  row("ws_projects", {{"customer", ArgType::optional_integer}}, {Need::ws},
      RequestKind::ws_projects, ws_projects);
  row("ws_create_project", {{"customer", ArgType::integer}, project_fields}, {Need::ws},
      RequestKind::ws_create_project, ws_create_project);
  row("ws_update_project", {id, project_fields}, {Need::ws}, RequestKind::ws_update_project,
      ws_update_project);
  row("ws_delete_project", {id}, {Need::ws, Need::db}, RequestKind::ws_delete_project,
      ws_delete_project);
}

} // namespace tobrek::app::shell
