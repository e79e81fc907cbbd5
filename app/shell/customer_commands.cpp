// The commands of the customer and project registers: each reads its
// arguments into its request and answers with the workspace thread's reply.
// A deletion's request carries the safety copy, which the thread takes
// inside the deletion's own transaction once it has found the row, so
// nothing can come between the check, the copy and the deletion.
#include "shell/commands.hpp"

#include "backup/backup.hpp"
#include "records/args.hpp"
#include "shell/workspace_calls.hpp"
#include "store/try.hpp"

namespace tobrek::app::shell {

namespace {

using records::Args;
using namespace workspace;

projects::SafetyCopy safety_copy(std::shared_ptr<store::Db> db) {
  return [db = std::move(db)]() -> std::expected<void, store::AppError> {
    auto written =
        backup::write_backup(*db, backup::safety_prefix, backup::local_stamp(db->clock()));
    TOBREK_TRY(written);
    return {};
  };
}

Read customers(const Args &, const CommandContext &) { return ListCustomers{}; }

Read create_customer(const Args &args, const CommandContext &) {
  auto fields = args.required<projects::CustomerFields>("fields", projects::read_customer_fields);
  TOBREK_TRY(fields);
  return CreateCustomer{std::move(*fields)};
}

Read update_customer(const Args &args, const CommandContext &) {
  auto id = args.i64("id");
  TOBREK_TRY(id);
  auto fields = args.required<projects::CustomerFields>("fields", projects::read_customer_fields);
  TOBREK_TRY(fields);
  return UpdateCustomer{*id, std::move(*fields)};
}

Read delete_customer(const Args &args, const CommandContext &ctx) {
  auto id = args.i64("id");
  TOBREK_TRY(id);
  return DeleteCustomer{*id, safety_copy(ctx.db)};
}

Read list_projects(const Args &args, const CommandContext &) {
  auto customer = args.optional<std::int64_t>("customer", records::read_i64);
  TOBREK_TRY(customer);
  return ListProjects{*customer};
}

Read create_project(const Args &args, const CommandContext &) {
  auto customer = args.i64("customer");
  TOBREK_TRY(customer);
  auto fields = args.required<projects::ProjectFields>("fields", projects::read_project_fields);
  TOBREK_TRY(fields);
  return CreateProject{*customer, std::move(*fields)};
}

Read update_project(const Args &args, const CommandContext &) {
  auto id = args.i64("id");
  TOBREK_TRY(id);
  auto fields = args.required<projects::ProjectFields>("fields", projects::read_project_fields);
  TOBREK_TRY(fields);
  return UpdateProject{*id, std::move(*fields)};
}

Read delete_project(const Args &args, const CommandContext &ctx) {
  auto id = args.i64("id");
  TOBREK_TRY(id);
  return DeleteProject{*id, safety_copy(ctx.db)};
}

} // namespace

void add_customer_commands(CommandTable &table) {
  add_workspace_row(table, "ws_customers", customers);
  add_workspace_row(table, "ws_create_customer", create_customer);
  add_workspace_row(table, "ws_update_customer", update_customer);
  add_workspace_row(table, "ws_delete_customer", delete_customer, {Need::db});
  add_workspace_row(table, "ws_projects", list_projects);
  add_workspace_row(table, "ws_create_project", create_project);
  add_workspace_row(table, "ws_update_project", update_project);
  add_workspace_row(table, "ws_delete_project", delete_project, {Need::db});
}

} // namespace tobrek::app::shell
