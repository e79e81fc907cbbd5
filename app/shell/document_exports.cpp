/*
 * Chains workspace requests and hands each answer to the pool for blocking work.
 * after_workspace_all keeps one shared RequestSequence alive through the callbacks, sends each
 * request only once the reply before it has arrived, and calls `work` once with every reply;
 * after_workspace is the one-request case. export_pdf_after_workspace builds on after_workspace:
 * the reply becomes a PdfDocument, which is printed through the shell's printer and registered.
 * print_page turns the printer's failure kinds into the program's errors.
 */
#include "shell/document_exports.hpp"

#include <cerrno>

#include "shell/answers.hpp"
#include "shell/bridge.hpp"

namespace tobrek::app::shell {

namespace {

// The state of one chain. `replies.size()` is always the index of the next request to send, and
// each callback holds a shared_ptr to it, so it lives until the call is settled; `app` is not
// owned.
struct RequestSequence {
  std::shared_ptr<WorkspaceHandle> ws;
  platform::Shell *app;
  std::vector<workspace::WorkspaceRequest> requests;
  std::vector<workspace::Reply> replies;
  Settle settle;
  AfterWorkspaceAll work;
};

// The answer is handed to the pool at once: the next request is sent, and
// the work done, off the workspace thread.
void send_next(const std::shared_ptr<RequestSequence> &s) {
  // Each request is moved out exactly once, when its turn comes, because the index only grows with
  // each pushed reply.
  call_workspace(*s->ws, std::move(s->requests[s->replies.size()]),
                 [s](workspace::WorkspaceResult result) {
                   s->app->blocking().post([s, result = std::move(result)]() mutable {
                     // On a refusal the call is settled at once and send_next is not called again,
                     // so the later requests stay unsent and `work` never runs.
                     if (!result)
                       return s->settle(failed(std::move(result.error())));
                     s->replies.push_back(std::move(*result));
                     if (s->replies.size() < s->requests.size())
                       return send_next(s);
                     s->settle(s->work(std::move(s->replies)));
                   });
                 });
}

} // namespace

void after_workspace_all(CommandContext &ctx, std::vector<workspace::WorkspaceRequest> requests,
                         Settle settle, AfterWorkspaceAll work) {
  const std::size_t count = requests.size();
  auto s = std::make_shared<RequestSequence>(RequestSequence{
      ctx.ws, &ctx.app, std::move(requests), {}, std::move(settle), std::move(work)});
  s->replies.reserve(count);
  // With no request at all, `work` still runs on the pool, with an empty vector, and the workspace
  // is never asked.
  if (count == 0) {
    s->app->blocking().post([s] { s->settle(s->work({})); });
    return;
  }
  send_next(s);
}

void after_workspace(CommandContext &ctx, workspace::WorkspaceRequest request, Settle settle,
                     AfterWorkspace work) {
  std::vector<workspace::WorkspaceRequest> requests;
  requests.push_back(std::move(request));
  after_workspace_all(ctx, std::move(requests), std::move(settle),
                      [work = std::move(work)](std::vector<workspace::Reply> replies) {
                        // front() exists because exactly one request was pushed and `work` runs
                        // only after each request has its reply.
                        return work(std::move(replies.front()));
                      });
}

std::expected<void, store::AppError> print_page(platform::Shell &app, const std::string &page,
                                                const std::filesystem::path &path,
                                                const std::optional<std::string> &script) {
  auto printed = app.printer().print(page, path, script);
  if (printed)
    return {};
  // An io failure becomes an io error with EIO, other stays other, and print_failed (or any kind
  // this switch does not name) falls through to E_PRINT_FAILED with the printer's text as its
  // "reason".
  switch (printed.error().kind) {
  case platform::PrintFailure::Kind::io:
    return std::unexpected(store::AppError::io(EIO, printed.error().text));
  case platform::PrintFailure::Kind::other:
    return std::unexpected(store::AppError::other(printed.error().text));
  case platform::PrintFailure::Kind::print_failed:
    break;
  }
  return std::unexpected(store::error_with_param(
      store::coded_error(store::ErrorCode::E_PRINT_FAILED), "reason", printed.error().text));
}

documents::PrintToPdf shell_printer(platform::Shell &app) {
  // The printer keeps a reference to `app`, so the Shell has to outlive every print made through
  // it; the document's script becomes the optional script of print_page.
  return [&app](const std::string &page, const std::filesystem::path &path,
                const std::string &script) { return print_page(app, page, path, script); };
}

void export_pdf_after_workspace(CommandContext &ctx, workspace::WorkspaceRequest request,
                                Settle settle, ToPdfDocument to_document) {
  platform::Shell *app = &ctx.app;
  after_workspace(
      ctx, std::move(request), std::move(settle),
      [app, db = ctx.db, exports = ctx.exports_dir,
       to_document = std::move(to_document)](workspace::Reply reply) {
        auto document = to_document(std::move(reply));
        if (!document)
          return failed(std::move(document.error()));
        // The clock is read on the pool, when the file is written, not when the command arrived.
        const documents::PdfTarget target{*db, exports->path, db->clock(), shell_printer(*app)};
        auto row = documents::export_document_pdf(target, *document);
        if (!row)
          return failed(std::move(row.error()));
        return CommandResult(documents::export_row_json(*row));
      });
}

} // namespace tobrek::app::shell
