#include "shell/document_exports.hpp"

#include <cerrno>

#include "shell/answers.hpp"
#include "shell/bridge.hpp"

namespace tobrek::app::shell {

namespace {

CommandResult error_answer(store::AppError error) {
  return std::unexpected(command_error_value(std::move(error)));
}

} // namespace

void after_workspace(CommandContext &ctx, workspace::WorkspaceRequest request, Settle settle,
                     AfterWorkspace work) {
  platform::Shell *app = &ctx.app;
  call_workspace(*ctx.ws, std::move(request),
                 [app, settle, work = std::move(work)](workspace::WorkspaceResult result) mutable {
                   app->blocking().post(
                       [settle, work = std::move(work), result = std::move(result)]() mutable {
                         if (!result)
                           return settle(error_answer(std::move(result.error())));
                         settle(work(std::move(*result)));
                       });
                 });
}

documents::PrintToPdf shell_printer(platform::Shell &app) {
  return [&app](const std::string &page, const std::filesystem::path &path,
                const std::string &script) -> std::expected<void, store::AppError> {
    auto printed = app.printer().print(page, path, script);
    if (printed)
      return {};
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
  };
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
          return error_answer(std::move(document.error()));
        const documents::PdfTarget target{*db, exports->path, db->clock(), shell_printer(*app)};
        auto row = documents::export_document_pdf(target, *document);
        if (!row)
          return error_answer(std::move(row.error()));
        return CommandResult(documents::export_row_json(*row));
      });
}

} // namespace tobrek::app::shell
