// Exports of workspace documents into the exports folder, shared by every
// command that writes one: the workspace is asked for the document, and the
// file is written on the pool for blocking work, never on the thread that
// answers.
#pragma once

#include <functional>
#include <vector>

#include "documents/pdf_export.hpp"
#include "shell/switch.hpp"
#include "workspace/reply.hpp"
#include "workspace/requests.hpp"

namespace tobrek::app::shell {

// Turns the workspace's reply into the call's answer (a register row or
// rows as JSON text); runs on the pool for blocking work.
using AfterWorkspace = std::function<CommandResult(workspace::Reply)>;

// Sends `request` and settles the call with `work` of the reply, or with
// the workspace's refusal unchanged.
void after_workspace(CommandContext &ctx, workspace::WorkspaceRequest request, Settle settle,
                     AfterWorkspace work);

// Turns the replies of several requests into the call's answer.
using AfterWorkspaceAll = std::function<CommandResult(std::vector<workspace::Reply>)>;

// Sends the requests one after another, each once the one before it is
// answered, and settles the call with `work` of their replies in that
// order, or with the first refusal unchanged (the later ones unsent).
void after_workspace_all(CommandContext &ctx, std::vector<workspace::WorkspaceRequest> requests,
                         Settle settle, AfterWorkspaceAll work);

// Turns the workspace's reply into the document to print: its print route
// ("pack", "devis", "order"), its page global, its JSON and its name.
using ToPdfDocument =
    std::function<std::expected<documents::PdfDocument, store::AppError>(workspace::Reply)>;

// A PDF export: the document of the reply is printed through a hidden
// print window at "index.html#/print/<route>" and registered; the call is
// settled with the new row, or with the error (no file, no row then).
void export_pdf_after_workspace(CommandContext &ctx, workspace::WorkspaceRequest request,
                                Settle settle, ToPdfDocument to_document);

// A print window's job of the program's printer, with its failures as the
// program's errors (E_PRINT_FAILED {reason} for the page or the print).
std::expected<void, store::AppError> print_page(platform::Shell &app, const std::string &page,
                                                const std::filesystem::path &path,
                                                const std::optional<std::string> &script);
// The same for documents, which always carry their start script.
documents::PrintToPdf shell_printer(platform::Shell &app);

} // namespace tobrek::app::shell
