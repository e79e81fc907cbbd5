// The workshop documents: the pack view, the register of exported files
// (answered at once on the main thread) and the exports that write into it.
#include "shell/commands.hpp"

#include "platform/desktop.hpp"

#include "costing/records.hpp"
#include "documents/csv_export.hpp"
#include "documents/exports.hpp"
#include "documents/pdf_export.hpp"
#include "quotes/print_data.hpp"
#include "records/args.hpp"
#include "shell/answers.hpp"
#include "shell/document_exports.hpp"
#include "shell/workspace_calls.hpp"
#include "store/lang.hpp"
#include "store/try.hpp"

namespace tobrek::app::shell {

namespace {

using records::Args;
using store::AppError;
using namespace workspace;

// Reads "project", "documents" (a required list of texts) and "language" in that order; the first
// refusal text comes back unchanged through TOBREK_TRY. The language stays free text here, while
// doc_export_csv fills the same request from a checked language.
std::expected<documents::PackRequest, std::string> read_pack_request(const Args &args) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto documents = args.required<std::vector<std::string>>("documents", records::read_texts);
  TOBREK_TRY(documents);
  auto language = args.text("language");
  TOBREK_TRY(language);
  return documents::PackRequest{*project, std::move(*documents), std::move(*language)};
}

// The workspace row's reader: a refusal is returned as text, otherwise the pack request is wrapped
// for the workspace; the context is not used.
Read pack_view(const Args &args, const CommandContext &) {
  auto request = read_pack_request(args);
  TOBREK_TRY(request);
  return PackViewRequest{std::move(*request)};
}

// "project" is optional here, so a missing project is not refused; an argument refusal is answered
// as a JSON string, a store failure through failed(). The register is read on the main thread.
CommandResult doc_list(CommandContext &ctx) {
  const Args args(ctx.command, ctx.body);
  auto project = args.optional<std::int64_t>("project", records::read_i64);
  if (!project)
    return std::unexpected(json_string_text(project.error()));
  auto rows = documents::list_exports(*ctx.db, *project);
  if (!rows)
    return failed(std::move(rows.error()));
  return documents::export_rows_json(*rows);
}

// Removes the register row by its id and answers null_answer on success; the store's error is
// passed on through failed().
CommandResult doc_remove(CommandContext &ctx) {
  const Args args(ctx.command, ctx.body);
  auto id = args.i64("id");
  if (!id)
    return std::unexpected(json_string_text(id.error()));
  if (auto removed = documents::remove_export(*ctx.db, *id); !removed)
    return failed(std::move(removed.error()));
  return std::string(null_answer);
}

// doc_open and doc_reveal: the desktop gets the checked path as one
// argument of a program started without a shell.
template <auto Desktop> CommandResult doc_hand_over(CommandContext &ctx) {
  // The id is checked by doc_path_check against the register and the exports folder, and only that
  // checked path reaches `Desktop`; a desktop failure keeps its text as an "other" error.
  const Args args(ctx.command, ctx.body);
  auto id = args.i64("id");
  if (!id)
    return std::unexpected(json_string_text(id.error()));
  auto path = documents::doc_path_check(*ctx.db, ctx.exports_dir->path, *id);
  if (!path)
    return failed(std::move(path.error()));
  if (auto done = Desktop(*path); !done)
    return failed(AppError::other(done.error().text));
  return std::string(null_answer);
}

// The document a reply carries; a reply of another kind is E_INTERNAL.
template <class Carrier>
std::expected<decltype(Carrier::value), AppError> document_of(Reply reply) {
  // get_if tests the variant's alternative; on a match the value is moved out of the reply, on any
  // other alternative the result is E_INTERNAL.
  if (auto *carrier = std::get_if<Carrier>(&reply))
    return std::move(carrier->value);
  return std::unexpected(store::coded_error(store::ErrorCode::E_INTERNAL));
}

// The pack request is read as pack_view reads it; a refusal settles the call before the workspace
// is asked.
void doc_export(CommandContext &ctx, Settle settle) {
  auto request = read_pack_request(Args(ctx.command, ctx.body));
  if (!request)
    return settle(std::unexpected(json_string_text(request.error())));
  // The project is copied out before the request is moved into the workspace request, because the
  // lambda, which runs later on the pool, still needs it for the PDF.
  const std::int64_t project = request->project;
  export_pdf_after_workspace(
      ctx, PackViewRequest{std::move(*request)}, settle,
      [project](Reply reply) -> std::expected<documents::PdfDocument, AppError> {
        auto pack = document_of<reply::Pack>(std::move(reply));
        if (!pack)
          return std::unexpected(std::move(pack.error()));
        return documents::pack_pdf_document(*pack, project);
      });
}

// Reads "project", "language" and "withPrices" in that order; each refusal settles the call at
// once as a JSON string and nothing is sent.
void doc_export_order(CommandContext &ctx, Settle settle) {
  const Args args(ctx.command, ctx.body);
  auto project = args.i64("project");
  if (!project)
    return settle(std::unexpected(json_string_text(project.error())));
  auto lang = args.lang("language");
  if (!lang)
    return settle(std::unexpected(json_string_text(lang.error())));
  auto with_prices = args.boolean("withPrices");
  if (!with_prices)
    return settle(std::unexpected(json_string_text(with_prices.error())));
  // Project and language are captured by value, since the lambda runs after this function has
  // returned, once the workspace has answered.
  export_pdf_after_workspace(ctx, OrderPrintData{*project, *lang, *with_prices}, settle,
                             [project = *project, lang = *lang](
                                 Reply reply) -> std::expected<documents::PdfDocument, AppError> {
                               auto doc = document_of<reply::OrderPrint>(std::move(reply));
                               if (!doc)
                                 return std::unexpected(std::move(doc.error()));
                               // The register row's metadata: the order's customer and project,
                               // the kind "order", the language's text and the order's plan id.
                               documents::ExportMeta meta{doc->customer,
                                                          doc->project,
                                                          {"order"},
                                                          std::string(store::lang_text(lang)),
                                                          doc->order.plan_id};
                               // The print route is "order", the page global "__TOBREK_DOC__", and
                               // the JSON comes from write_order_doc_json of the whole order
                               // document.
                               return documents::PdfDocument{"order", "__TOBREK_DOC__",
                                                             costing::write_order_doc_json(*doc),
                                                             std::move(meta), project};
                             });
}

// An issued quote printed as it was frozen; its row names the quote's own
// project and plan, 0 when the quote has none.
void doc_export_devis(CommandContext &ctx, Settle settle) {
  // Here the argument is the quote's id, not a project; the project of the PDF comes from the
  // reply's project_id.
  const Args args(ctx.command, ctx.body);
  auto id = args.i64("id");
  if (!id)
    return settle(std::unexpected(json_string_text(id.error())));
  auto lang = args.lang("language");
  if (!lang)
    return settle(std::unexpected(json_string_text(lang.error())));
  export_pdf_after_workspace(
      ctx, DevisPrintData{*id, *lang}, settle,
      [lang = *lang](Reply reply) -> std::expected<documents::PdfDocument, AppError> {
        auto doc = document_of<reply::DevisPrint>(std::move(reply));
        if (!doc)
          return std::unexpected(std::move(doc.error()));
        // The plan id is 0 when the quote carries none, per value_or(0).
        documents::ExportMeta meta{doc->customer.name,
                                   doc->project.name,
                                   {"devis"},
                                   std::string(store::lang_text(lang)),
                                   doc->plan_id.value_or(0)};
        return documents::PdfDocument{"devis", "__TOBREK_DOC__",
                                      quotes::write_print_data_json(*doc), std::move(meta),
                                      doc->project_id};
      });
}

// Reads "project", "lists" and "language"; the lists are checked by check_csv_lists before any
// workspace request, so an unknown list is refused without asking the workspace.
void doc_export_csv(CommandContext &ctx, Settle settle) {
  const Args args(ctx.command, ctx.body);
  auto project = args.i64("project");
  if (!project)
    return settle(std::unexpected(json_string_text(project.error())));
  auto lists = args.required<std::vector<std::string>>("lists", records::read_texts);
  if (!lists)
    return settle(std::unexpected(json_string_text(lists.error())));
  auto lang = args.lang("language");
  if (!lang)
    return settle(std::unexpected(json_string_text(lang.error())));
  if (auto checked = documents::check_csv_lists(*lists); !checked)
    return settle(failed(std::move(checked.error())));
  // The pack is asked for first, then the order list with its prices.
  std::vector<WorkspaceRequest> requests;
  // csv_pack_documents picks the pack documents the lists need; when it returns none, no pack
  // request is sent at all.
  const std::vector<std::string> pack_documents = documents::csv_pack_documents(*lists);
  const bool with_pack = !pack_documents.empty();
  if (with_pack)
    requests.push_back(PackViewRequest{
        documents::PackRequest{*project, pack_documents, std::string(store::lang_text(*lang))}});
  // The order list is always asked for with its prices (withPrices true), whatever the caller's
  // lists.
  if (documents::csv_wants_order(*lists))
    requests.push_back(OrderPrintData{*project, *lang, true});
  // When neither a pack nor an order is needed, `work` runs with no replies and both sources stay
  // null.
  after_workspace_all(
      ctx, std::move(requests), settle,
      [db = ctx.db, exports = ctx.exports_dir, project = *project, lists = std::move(*lists),
       lang = *lang, with_pack](std::vector<Reply> replies) {
        std::optional<documents::PackView> pack;
        std::optional<costing::OrderDoc> order;
        // Replies come back in the order the requests were pushed, so `next` walks them: with both
        // requests, replies[0] is the pack and replies[1] the order; with only the order,
        // replies[0] is the order.
        std::size_t next = 0;
        if (with_pack) {
          auto got = document_of<reply::Pack>(std::move(replies[next++]));
          if (!got)
            return failed(std::move(got.error()));
          pack = std::move(*got);
        }
        // A reply left after the pack can only be the order, because the replies match the
        // requests one to one.
        if (next < replies.size()) {
          auto got = document_of<reply::OrderPrint>(std::move(replies[next]));
          if (!got)
            return failed(std::move(got.error()));
          order = std::move(*got);
        }
        // The clock is read on the pool, at the time the files are written.
        const documents::CsvTarget target{*db, exports->path, db->clock()};
        // The pointers refer to the lambda's locals and are only used during write_csv_exports; an
        // absent reply becomes nullptr.
        const documents::CsvSources sources{pack ? &*pack : nullptr, order ? &*order : nullptr};
        auto rows = documents::write_csv_exports(target, project, sources, lists, lang);
        if (!rows)
          return failed(std::move(rows.error()));
        return CommandResult(documents::export_rows_json(*rows));
      });
}

} // namespace

// The register's reads and the desktop hand-overs run on the main thread and answer at once; the
// exports run as tasks that settle later, and all four need the workspace, the database and the
// exports folder.
void add_document_commands(CommandTable &table) {
  // ws_pack_view is a workspace row whose request is built by pack_view.
  add_workspace_row(table, "ws_pack_view", pack_view);
  table.add({"doc_list", Runs::main_thread, {Need::db}, doc_list});
  table.add({"doc_remove", Runs::main_thread, {Need::db}, doc_remove});
  table.add({"doc_open",
             Runs::main_thread,
             {Need::db, Need::exports_dir},
             doc_hand_over<platform::open_with_default_application>});
  table.add({"doc_reveal",
             Runs::main_thread,
             {Need::db, Need::exports_dir},
             doc_hand_over<platform::show_in_folder>});
  table.add({"doc_export", Runs::task, {Need::ws, Need::db, Need::exports_dir}, {}, doc_export});
  table.add(
      {"doc_export_csv", Runs::task, {Need::ws, Need::db, Need::exports_dir}, {}, doc_export_csv});
  table.add({"doc_export_devis",
             Runs::task,
             {Need::ws, Need::db, Need::exports_dir},
             {},
             doc_export_devis});
  table.add({"doc_export_order",
             Runs::task,
             {Need::ws, Need::db, Need::exports_dir},
             {},
             doc_export_order});
}

} // namespace tobrek::app::shell
