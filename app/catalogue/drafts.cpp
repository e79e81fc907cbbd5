/*
 * Handles the drafts of a system stored as rows of catalogue_revisions, each call taking a
 * DraftContext built for one request. Every write goes through the stored JSON text: it is read
 * strictly, hashed and saved. The answer is then rebuilt by get_draft and draft_view, which read
 * the published revision for the lock and the in-memory histories for the flags. apply_draft_op
 * and undo_redo_draft do their work in one transaction and touch the history only after the
 * commit, renaming it first when the system id changed. As a result, a failed write leaves the
 * history as it was. check_locked_ids stands between an edit and its save whenever a published
 * revision exists.
 */
#include "catalogue/drafts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "catalog/hash.hpp"
#include "catalog/writer.hpp"
#include "catalogue/draft_document.hpp"
#include "catalogue/findings.hpp"
#include "catalogue/id_keys.hpp"
#include "catalogue/revisions.hpp"
#include "records/answer.hpp"
#include "store/time.hpp"
#include "store/try.hpp"

namespace tobrek::app::catalogue {

namespace cat = core::catalog;
namespace json = core::json;

namespace {

AppError system_error(store::ErrorCode code, std::string_view system_id) {
  return store::error_with_param(store::coded_error(code), "system", system_id);
}

AppError not_found(std::string_view id) {
  return store::error_with_param(store::coded_error(store::ErrorCode::E_NOT_FOUND), "id", id);
}

// The flags are read before any parsing. locked is true whenever any published revision exists
// under the id, whatever the draft holds.
std::expected<DraftView, AppError> draft_view(DraftContext &ctx, std::string_view system_id,
                                              const CatalogueRevisionRow &row) {
  DraftView view{std::string(system_id),
                 row.revision,
                 {},
                 false,
                 draft_history_flags(ctx.histories, system_id)};
  auto document = parse_stored_json(row.json);
  TOBREK_TRY(document);
  view.json = std::move(*document);
  auto published = load_published_revision(ctx.conn, system_id);
  TOBREK_TRY(published);
  view.locked = published->has_value();
  return view;
}

// Writes a new draft from a document value: the stored form, read strictly
// (E_DRAFT_INVALID at `path`), hashed and inserted; answered as stored.
std::expected<DraftView, AppError> insert_draft(DraftContext &ctx, std::string_view system_id,
                                                std::int64_t revision, const json::Value &document,
                                                std::string_view path) {
  // The document is written to text first and that text is parsed again, so the bytes that get
  // stored are the ones validated and hashed. The path names where a failure is reported: "/id"
  // for a copy, "/revision" for a next draft.
  const std::string text = write_draft_json(document);
  auto system = parse_draft_text(text, path);
  TOBREK_TRY(system);
  auto inserted =
      insert_draft_revision(ctx.conn, system_id, revision, text, cat::system_content_hash(*system),
                            store::now_rfc3339(ctx.clock));
  TOBREK_TRY(inserted);
  // The answer is read back from the database rather than built from the value inserted.
  return get_draft(ctx, system_id);
}

template <class List> std::size_t position_of(const List &items, std::string_view id) {
  // The index of the first item whose id matches, found by a linear search.
  auto it = std::find_if(items.begin(), items.end(), [&](const auto &x) { return x.id == id; });
  return it == items.end() ? 0 : static_cast<std::size_t>(it - items.begin());
}

// Where the identifier of key `k` stands in `before`; 0 for a position
// that cannot be found.
std::string locked_path(const cat::System &before, const SplitKey &k) {
  // For example, kind "profile" with a rest naming the profile at index 0 gives "/profiles/0/id".
  if (k.kind == "profile")
    return fmt::format("/profiles/{}/id", position_of(before.profiles, k.rest));
  if (k.kind == "accessory")
    return fmt::format("/accessories/{}/id", position_of(before.accessories, k.rest));
  if (k.kind == "typology")
    return fmt::format("/typologies/{}/id", position_of(before.typologies, k.rest));
  // Roles and inputs sit inside a typology: first names the typology and rest names the role id or
  // the input name. Inputs are matched by name rather than id. Removing role 2 of typology 1
  // yields "/typologies/1/roles/2/id".
  if (k.kind == "role" || k.kind == "input") {
    const auto &ts = before.typologies;
    auto t = std::find_if(ts.begin(), ts.end(), [&](const auto &x) { return x.id == k.first; });
    std::size_t ti = 0;
    std::size_t inner = 0;
    if (t != ts.end()) {
      ti = static_cast<std::size_t>(t - ts.begin());
      if (k.kind == "role") {
        inner = position_of(t->roles, k.rest);
      } else {
        auto n = std::find_if(t->inputs.begin(), t->inputs.end(),
                              [&](const auto &x) { return x.name == k.rest; });
        inner = n == t->inputs.end() ? 0 : static_cast<std::size_t>(n - t->inputs.begin());
      }
    }
    return k.kind == "role" ? fmt::format("/typologies/{}/roles/{}/id", ti, inner)
                            : fmt::format("/typologies/{}/inputs/{}/name", ti, inner);
  }
  // Any other kind, including the system's own key, points at the top-level id.
  return "/id";
}

AppError id_locked(std::string path) {
  return store::error_with_value(store::coded_error(store::ErrorCode::E_ID_LOCKED), "path",
                                 std::move(path));
}

} // namespace

std::expected<DraftView, AppError> get_draft(DraftContext &ctx, std::string_view system_id) {
  auto row = require_draft(ctx.conn, system_id);
  TOBREK_TRY(row);
  return draft_view(ctx, system_id, *row);
}

std::expected<DraftView, AppError> duplicate_system(DraftContext &ctx, std::string_view source,
                                                    std::string_view new_id) {
  // The checks run in this order: the id's form, then whether the id is taken, then the source. So
  // a missing source with a taken new id reports E_SYSTEM_EXISTS.
  if (auto bad = check_system_id(new_id))
    return std::unexpected(std::move(*bad));
  auto taken = system_id_taken(ctx.conn, ctx.example.id, new_id);
  TOBREK_TRY(taken);
  if (*taken)
    return std::unexpected(system_error(store::ErrorCode::E_SYSTEM_EXISTS, new_id));
  std::string text;
  // The example has no rows, so it is serialised from the value held in memory.
  if (source == ctx.example.id) {
    text = cat::system_to_text(ctx.example);
  } else {
    auto rows = list_system_revisions(ctx.conn, source);
    TOBREK_TRY(rows);
    if (rows->empty())
      return std::unexpected(not_found(source));
    // A published row is preferred; without one, the first row listed is copied.
    auto published = std::find_if(rows->begin(), rows->end(), [](auto &r) { return r.published; });
    text = std::move(published != rows->end() ? published->json : rows->front().json);
  }
  auto document = parse_stored_json(text);
  TOBREK_TRY(document);
  // The metadata is reset so the copy starts as a fresh unvalidated supplier draft. A document
  // that is not an object passes unchanged, and the strict read in insert_draft then judges it.
  if (auto *members = document->as_object()) {
    members->insert_or_assign("id", json::Value(new_id));
    members->insert_or_assign("revision", json::Value(1));
    members->insert_or_assign("origin", json::Value("supplier"));
    members->insert_or_assign("status", json::Value("draft"));
    members->insert_or_assign("validation", json::Value("unvalidated"));
  }
  // Only the document is copied; test cases stay with the source.
  return insert_draft(ctx, new_id, 1, *document, "/id");
}

std::expected<void, AppError> delete_system(DraftContext &ctx, std::string_view system_id) {
  auto rows = list_system_revisions(ctx.conn, system_id);
  TOBREK_TRY(rows);
  if (rows->empty())
    return std::unexpected(not_found(system_id));
  // A single published revision is enough to refuse the deletion.
  if (std::any_of(rows->begin(), rows->end(), [](const auto &r) { return r.published; }))
    return std::unexpected(system_error(store::ErrorCode::E_SYSTEM_PUBLISHED, system_id));
  auto tx = store::Transaction::begin(ctx.conn);
  TOBREK_TRY(tx);
  // The row is deleted by its own id, and the status condition keeps a published row out of reach.
  auto draft =
      ctx.conn.cached("DELETE FROM catalogue_revisions WHERE id = ?1 AND status = 'draft'");
  TOBREK_TRY(draft);
  if (auto done = (*draft)->bind(1, rows->front().id).run(); !done)
    return done;
  auto tests = ctx.conn.cached("DELETE FROM catalogue_tests WHERE system_id = ?1");
  TOBREK_TRY(tests);
  if (auto done = (*tests)->bind(1, system_id).run(); !done)
    return done;
  if (auto done = tx->commit(); !done)
    return done;
  // The history is erased only after the commit, so a delete that fails keeps it.
  if (auto it = ctx.histories.find(system_id); it != ctx.histories.end())
    ctx.histories.erase(it);
  return {};
}

std::expected<DraftView, AppError> open_draft(DraftContext &ctx, std::string_view system_id) {
  auto draft = load_draft_revision(ctx.conn, system_id);
  TOBREK_TRY(draft);
  // An existing draft is returned as it is, so opening twice adds no row.
  if (*draft)
    return draft_view(ctx, system_id, **draft);
  auto published = load_published_revision(ctx.conn, system_id);
  TOBREK_TRY(published);
  if (!*published)
    return std::unexpected(not_found(system_id));
  // A published revision 1 gives a draft of revision 2 whose document differs only in that number.
  const std::int64_t revision = (*published)->revision + 1;
  auto document = parse_stored_json((*published)->json);
  TOBREK_TRY(document);
  if (auto *members = document->as_object())
    members->insert_or_assign("revision", json::Value(revision));
  return insert_draft(ctx, system_id, revision, *document, "/revision");
}

std::expected<void, AppError> check_locked_ids(store::Connection &conn,
                                               const cat::System &published,
                                               const cat::System &before,
                                               const cat::System &after) {
  // Keys count as removed only when present in published, still in before, and gone from after.
  // Identifiers added after publishing stay free.
  const auto p = system_id_keys(published);
  const auto b = system_id_keys(before);
  const auto a = system_id_keys(after);
  std::set<std::string> removed;
  for (const auto &k : p)
    if (b.contains(k) && !a.contains(k))
      removed.insert(k);
  std::vector<SplitKey> added;
  for (const auto &k : a)
    if (!b.contains(k))
      added.push_back(split_id_key(k));
  for (const auto &key : removed) {
    const SplitKey k = split_id_key(key);
    const bool inner = k.kind == "role" || k.kind == "input";
    // A role or input of a typology removed in the same change is skipped, because the typology's
    // own key decides.
    if (inner && removed.contains(fmt::format("typology:{}", k.first)))
      continue;
    const bool renamed = std::any_of(added.begin(), added.end(), [&](const SplitKey &x) {
      return x.kind == k.kind && x.first == k.first;
    });
    // Renames, any removal of a role or input from a surviving typology, and any change to the
    // system id are refused outright. Other removals, such as a typology, profile or accessory,
    // pass only when check_id_unused allows them.
    if (renamed || inner || k.kind == "system")
      return std::unexpected(id_locked(locked_path(before, k)));
    if (auto unused = check_id_unused(conn, published.id, published, key); !unused)
      return unused;
  }
  return {};
}

std::expected<DraftView, AppError> apply_draft_op(DraftContext &ctx, std::string_view system_id,
                                                  const records::DraftOp &op) {
  // The timestamp is taken once, before the transaction, and is saved with the row.
  const std::string now = store::now_rfc3339(ctx.clock);
  auto tx = store::Transaction::begin(ctx.conn);
  TOBREK_TRY(tx);
  auto draft = require_draft(ctx.conn, system_id);
  TOBREK_TRY(draft);
  const CatalogueRevisionRow &row = *draft;
  auto edited = edit_draft_text(row.json, op);
  TOBREK_TRY(edited);
  // The edited revision must equal the row's. A different value is refused as locked at
  // "/revision", while setting the same value passes.
  if (static_cast<std::int64_t>(edited->system.revision) != row.revision)
    return std::unexpected(id_locked("/revision"));
  auto published = load_published_revision(ctx.conn, system_id);
  TOBREK_TRY(published);
  // Identifiers are locked only once something has been published; a never-published draft may
  // change any of them.
  if (*published) {
    auto fixed = parse_stored_system((*published)->json);
    TOBREK_TRY(fixed);
    auto before = parse_stored_system(row.json);
    TOBREK_TRY(before);
    TOBREK_TRY(check_locked_ids(ctx.conn, *fixed, *before, edited->system));
  }
  const cat::System &after = edited->system;
  // When the edit changed the id, the rows move to the new id inside the transaction. A taken id
  // fails here, before anything is saved.
  TOBREK_TRY(rename_system_rows(ctx.conn, ctx.example.id, system_id, after.id));
  TOBREK_TRY(save_draft_json(ctx.conn, row.id, edited->text, cat::system_content_hash(after), now));
  TOBREK_TRY(tx->commit());
  // The history is renamed before the push, so the new entry lands under the new id. before is the
  // exact stored text the edit started from, which undo later compares byte for byte.
  const std::string id = rename_draft_history(ctx.histories, system_id, after.id);
  push_draft_history(ctx.histories[id], row.json, std::move(edited->text),
                     std::string(draft_op_label(op)));
  return get_draft(ctx, id);
}

std::expected<DraftView, AppError> undo_redo_draft(DraftContext &ctx, std::string_view system_id,
                                                   bool undo) {
  const std::string now = store::now_rfc3339(ctx.clock);
  auto tx = store::Transaction::begin(ctx.conn);
  TOBREK_TRY(tx);
  auto draft = require_draft(ctx.conn, system_id);
  TOBREK_TRY(draft);
  const CatalogueRevisionRow &row = *draft;
  // operator[] creates an empty history for a system that has none, which then answers nothing to
  // undo or redo.
  DraftHistory &history = ctx.histories[std::string(system_id)];
  const auto &source = undo ? history.undo : history.redo;
  if (source.empty())
    return std::unexpected(store::coded_error(undo ? store::ErrorCode::E_NOTHING_TO_UNDO
                                                   : store::ErrorCode::E_NOTHING_TO_REDO));
  const DraftHistoryEntry &entry = source.back();
  // An undo needs the stored text to equal the entry's after; a redo needs it to equal the entry's
  // before. Any byte of difference, even one trailing space, is a conflict.
  if (row.json != (undo ? entry.after : entry.before)) {
    // The history is memory: emptied now, whatever the transaction does.
    history.undo.clear();
    history.redo.clear();
    return std::unexpected(store::coded_error(store::ErrorCode::E_UNDO_CONFLICT));
  }
  const std::string text = undo ? entry.before : entry.after;
  // The restored text is parsed for the id it carries, so undoing a rename moves the rows back to
  // the old id.
  auto restored = parse_stored_system(text);
  TOBREK_TRY(restored);
  TOBREK_TRY(rename_system_rows(ctx.conn, ctx.example.id, system_id, restored->id));
  TOBREK_TRY(save_draft_json(ctx.conn, row.id, text, cat::system_content_hash(*restored), now));
  TOBREK_TRY(tx->commit());
  // The history follows the id first, then the entry moves between its lists. An error earlier in
  // the call leaves both lists unshifted.
  const std::string id = rename_draft_history(ctx.histories, system_id, restored->id);
  if (auto it = ctx.histories.find(id); it != ctx.histories.end())
    shift_draft_history(it->second, undo);
  return get_draft(ctx, id);
}

// The keys come in the fixed order the answer documents; the labels go through put_opt_text
// because either may be absent.
template <class W> void write_json(W &w, const DraftView &view) {
  w.begin_object();
  w.key("system").string(view.system);
  w.key("revision");
  records::put_i64(w, view.revision);
  w.key("json").value(view.json);
  w.key("locked").boolean(view.locked);
  w.key("canUndo").boolean(view.history.can_undo);
  w.key("canRedo").boolean(view.history.can_redo);
  w.key("undoLabel");
  records::put_opt_text(w, view.history.undo_label);
  w.key("redoLabel");
  records::put_opt_text(w, view.history.redo_label);
  w.end_object();
}
TOBREK_ANSWER_WRITER(DraftView);

} // namespace tobrek::app::catalogue
