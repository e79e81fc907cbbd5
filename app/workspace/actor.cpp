/*
 * Starts and runs the workspace thread. Start-up opens the workspace connection, loads and
 * validates the example catalogue, runs the once-per-file offcut backfill, syncs the example's
 * articles and builds the workshop rounding policies into a WorkspaceActor. workspace_actor_main
 * then serves messages until the receiver yields none; if start-up failed, every message is
 * answered with that failure's text. A prepared optimisation is handed to its own thread and
 * answered from there, while every other outcome is replied to at once. WorkspaceNotes collects
 * notes for later reading and echoes each one to stderr.
 */
#include "workspace/actor.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "base/text.hpp"
#include "catalog/reader.hpp"
#include "cutting/stock.hpp"
#include "pricing/item_sync.hpp"
#include "pricing/items.hpp"
#include "store/db.hpp"
#include "store/kv.hpp"
#include "store/time.hpp"
#include "store/try.hpp"
#include "validate/validate_system.hpp"
#include "workspace/dispatch.hpp"
#include "workspace/optimize.hpp"

namespace tobrek::app::workspace {

using store::AppError;

void WorkspaceNotes::add(std::string note) {
  // The echo to stderr happens before the lock is taken; only the stored list is guarded by
  // mutex_.
  std::fputs(fmt::format("workspace: {}\n", note).c_str(), stderr);
  std::lock_guard lock(mutex_);
  notes_.push_back(std::move(note));
}

std::vector<std::string> WorkspaceNotes::all() const {
  // Returns a copy made under the lock, so the caller can read it while other threads keep adding.
  std::lock_guard lock(mutex_);
  return notes_;
}

std::expected<void, AppError> set_kv_flag(store::Connection &conn, std::string_view key,
                                          std::string_view time) {
  // A flag is a key-value row holding "1", written with the given time; backfill_offcut_items
  // tests only that the row exists.
  return store::kv_add(conn, key, "1", time);
}

namespace {

std::string joined_codes(const std::vector<core::Diagnostic> &diagnostics) {
  std::string out;
  for (const auto &diagnostic : diagnostics) {
    if (!out.empty())
      out += ", ";
    out += core::code_name(diagnostic.code);
  }
  return out;
}

std::expected<catalogue::LoadedSystem, AppError> load_example(std::string_view json) {
  auto system = core::catalog::system_from_json(json);
  // Both a parse refusal and a validation failure become an "other" error that names the
  // diagnostic codes, so start-up stops on an example that does not load.
  if (!system)
    return std::unexpected(AppError::other("catalogue refused: " + joined_codes(system.error())));
  auto validated = core::validate::validate_system(std::move(*system), core::make_cancel_flag());
  if (!validated) {
    return std::unexpected(
        AppError::other("catalogue invalid: " + joined_codes(validated.error().diagnostics)));
  }
  return std::make_shared<const core::calc::ValidatedSystem>(std::move(*validated));
}

// Links stock offcuts recorded against an example profile without an article
// to the article of the same supplier and code, creating it when missing.
// Runs once per workspace file, in one transaction over the offcuts, the
// articles and the flag.
std::expected<void, AppError> backfill_offcut_items(store::Connection &conn,
                                                    const core::catalog::System &example,
                                                    std::string_view time) {
  // The flag is read inside the transaction, so the check and the writes it guards commit
  // together. An early return leaves the destructor to roll back.
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  {
    auto done = store::kv_get(conn, offcut_backfill_key);
    TOBREK_TRY(done);
    if (*done)
      return {}; // already done: the transaction rolls back, nothing written
  }
  // The trimmed supplier name is used both for the lookup and for any new article, so the two
  // match.
  const std::string supplier(core::trim_white_space(example.supplier_name));
  for (const auto &profile : example.profiles) {
    auto unlinked = cutting::has_unlinked_offcuts(conn, example.id, profile.id);
    TOBREK_TRY(unlinked);
    // A profile without unlinked offcuts neither looks up nor creates an article.
    if (!*unlinked)
      continue;
    auto found = pricing::find_item_by_code(conn, supplier, profile.code);
    TOBREK_TRY(found);
    std::int64_t item_id = 0;
    if (*found) {
      item_id = (*found)->id;
    } else {
      // A created article is a profile priced per metre, with the profile's bar lengths as JSON,
      // and is inserted with the source "catalogue".
      const pricing::ValidItem item{
          .kind = pricing::ItemKind::profile,
          .supplier = supplier,
          .code = profile.code,
          .name = profile.name,
          .measure = std::nullopt,
          .family_id = std::nullopt,
          .price_unit = "m",
          .bar_lengths = pricing::bar_lengths_to_json(profile.bar_lengths),
          .kg_per_m = std::nullopt,
          .pack_size = std::nullopt,
      };
      auto inserted = pricing::insert_item(conn, item, "catalogue", time);
      TOBREK_TRY(inserted);
      item_id = *inserted;
    }
    TOBREK_TRY(cutting::link_offcuts_to_item(conn, example.id, profile.id, item_id));
  }
  // The flag is written in the same transaction. If any step fails first, nothing is kept and the
  // backfill runs again at the next start.
  TOBREK_TRY(set_kv_flag(conn, offcut_backfill_key, time));
  return tx->commit();
}

std::string describe_issue(const store::IssueError &issue) {
  // Code E_X with params a=1 and b=2 gives "E_X (a: 1, b: 2)"; with no params it gives just "E_X".
  std::string text = issue.code;
  const char *separator = " (";
  for (const auto &[name, value] : issue.params) {
    text += fmt::format("{}{}: {}", separator, name, value);
    separator = ", ";
  }
  if (!issue.params.empty())
    text += ")";
  return text;
}

// A coded refusal is rolled back and noted; start-up goes on without it.
std::expected<void, AppError> sync_example_items(store::Connection &conn,
                                                 const core::catalog::System &example,
                                                 const ActorInput &input) {
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto synced = pricing::sync_catalogue_items(conn, example, store::now_rfc3339(*input.clock));
  if (!synced) {
    // Only an issue error is absorbed. Returning without a commit rolls back the sync's writes and
    // start-up goes on; any other error ends start-up.
    if (const auto *issue = synced.error().issue()) {
      input.notes->add("the example catalogue's articles were left as they were: " +
                       describe_issue(*issue));
      return {};
    }
    return synced;
  }
  return tx->commit();
}

// The project of an optimisation that ends here (its run never started, or
// its result was stored or refused).
std::optional<std::int64_t> optimization_project(const WorkspaceRequest &request) {
  if (const auto *optimize = std::get_if<CutOptimize>(&request))
    return optimize->project;
  if (const auto *done = std::get_if<OptimizeDone>(&request))
    return done->project;
  return std::nullopt;
}

void serve(WorkspaceReceiver &receiver, WorkspaceActor &actor) {
  // The loop ends when receive yields nothing.
  while (auto message = receiver.receive()) {
    Dispatched outcome = dispatch_workspace_message(actor, message->request, message->cancel);
    // A prepared optimisation is answered later, by the store of its result.
    if (auto *start = std::get_if<StartOptimizer>(&outcome)) {
      auto run = std::move(start->run);
      // The message, with its reply channel, goes to the optimiser thread, so no reply is sent
      // here.
      start_optimizer_thread(std::move(*message), std::move(run));
      continue;
    }
    WorkspaceResult result = std::get<WorkspaceResult>(std::move(outcome));
    // When a registry is present, an optimisation that ends here has its running job removed,
    // keyed by project and cancel flag, before the reply is sent.
    if (message->registry)
      if (const auto project = optimization_project(message->request))
        unregister_running_job(*message->registry, *project, message->cancel);
    message->reply.send(std::move(result));
  }
}

// Every request gets the start-up failure; none is looked at.
void serve_failed(WorkspaceReceiver &receiver, const std::string &text) {
  // Keeps draining the receiver so each request gets an answer until receive yields nothing.
  while (auto message = receiver.receive())
    message->reply.send(std::unexpected(AppError::other(text)));
}

} // namespace

std::expected<WorkspaceActor, AppError> start_workspace_actor(const ActorInput &input) {
  auto conn = store::open_workspace_connection(input.workspace_file);
  TOBREK_TRY(conn);
  auto example = load_example(input.example_json);
  TOBREK_TRY(example);
  const core::catalog::System &system = (*example)->system;
  // The backfill and the sync each take their own stamp from the input's clock, so a fixed clock
  // gives fixed times.
  TOBREK_TRY(backfill_offcut_items(*conn, system, store::now_rfc3339(*input.clock)));
  TOBREK_TRY(sync_example_items(*conn, system, input));
  auto rows = load_workshop_rounding(*conn);
  TOBREK_TRY(rows);
  BuiltPolicies built = build_workshop_policy(*rows);
  // Rounding rows that build no policy are noted and skipped; they do not end start-up.
  for (auto &rejected : built.rejected)
    input.notes->add(std::move(rejected));
  WorkspaceActor actor;
  actor.loaded_example = std::move(*example);
  actor.workshop_policies = std::move(built.policies);
  actor.connection = std::move(*conn);
  actor.clock = input.clock;
  return actor;
}

void workspace_actor_main(WorkspaceReceiver receiver, ActorInput input) {
  auto actor = start_workspace_actor(input);
  // On failure the thread notes the error and still serves, answering each request with the error
  // text.
  if (!actor) {
    const std::string text = store::fmt_app_error(actor.error());
    input.notes->add("start-up failed, every request answers: " + text);
    serve_failed(receiver, text);
    return;
  }
  serve(receiver, *actor);
}

} // namespace tobrek::app::workspace
