/*
 * Applies one edit operation to a project's constructions and manual lines inside a single store
 * transaction. apply_project_edit opens the transaction and calls decide_and_write. That call
 * loads the project and its rows, validates any article or glass id the operation carries, and
 * gathers through catalogue_provenance the catalogue systems the edit needs. It then lets
 * lines::apply_edit_op decide the changes, saves them and records a changed system under
 * last_system_key. Only after the commit are the changes pushed onto the project's history and the
 * project state refreshed.
 */
#include "workspace/edit.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "pricing/item_kind.hpp"
#include "store/kv.hpp"
#include "store/time.hpp"
#include "store/try.hpp"
#include "workspace/refresh.hpp"

namespace tobrek::app::workspace {

namespace {

using lines::Construction;
using store::AppError;
using store::ErrorCode;

// Linear search by id. Returns a pointer into rows, valid only while that storage lives, or
// nullptr when no row has the id.
const Construction *row_of(std::span<const Construction> rows, std::int64_t id) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const auto &r) { return r.id == id; });
  return it == rows.end() ? nullptr : &*it;
}

// The construction whose manual lines the operation needs, if any.
std::optional<std::int64_t> named_construction(const lines::EditOp &op) {
  return std::visit(
      [](const auto &o) -> std::optional<std::int64_t> {
        using T = std::decay_t<decltype(o)>;
        // Duplicate and Delete name their construction by id. Any other op with a construction
        // member names it there, and the rest load no manual lines.
        if constexpr (std::is_same_v<T, lines::Duplicate> || std::is_same_v<T, lines::Delete>)
          return o.id;
        else if constexpr (requires { o.construction; })
          return o.construction;
        else
          return std::nullopt;
      },
      op);
}

// The article of a line's "item_id" must be a whole number naming an article.
std::expected<void, AppError> check_line_article(store::Connection &conn,
                                                 const lines::EditFields &fields) {
  auto field = fields.find("item_id");
  // A missing or null item_id is not checked at all. Whitespace is trimmed before parsing, so " 12
  // " names article 12.
  if (field == fields.end() || !field->second)
    return {};
  auto id = lines::parse_signed_integer(core::trim_white_space(*field->second));
  if (!id)
    return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, "item_id"));
  auto items = lines::check_edit_items(conn, *id);
  TOBREK_TRY(items);
  if (!items->contains(*id))
    return std::unexpected(store::not_found_error(*id));
  return {};
}

// A glass article given to a row must exist and be of kind "glass".
std::expected<void, AppError> check_glass(store::Connection &conn,
                                          const lines::EditFields &fields) {
  auto field = fields.find("glass_item_id");
  if (field == fields.end() || !field->second)
    return {};
  const std::string_view text = core::trim_white_space(*field->second);
  // Unlike item_id, a blank glass_item_id is accepted without any lookup, while a blank item_id
  // would fail to parse.
  if (text.empty())
    return {};
  auto id = lines::parse_signed_integer(text);
  if (!id)
    return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, "glass_item_id"));
  auto items = lines::check_edit_items(conn, *id);
  TOBREK_TRY(items);
  auto item = items->find(*id);
  if (item == items->end())
    return std::unexpected(store::not_found_error(*id));
  // An existing article of another kind is rejected as an invalid field, not as not found.
  if (item->second.kind != pricing::ItemKind::glass)
    return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, "glass_item_id"));
  return {};
}

std::expected<std::optional<std::string>, AppError> read_last_system(store::Connection &conn) {
  return store::kv_get(conn, last_system_key);
}

// Steps 4 to 13 of an edit, inside its transaction.
std::expected<lines::EditOutcome, AppError> decide_and_write(ProjectContext &ctx,
                                                             std::int64_t project_id,
                                                             const lines::EditOp &op,
                                                             const std::string &now) {
  // Everything here runs inside the caller's transaction, so an early error return leaves nothing
  // committed.
  auto project = projects::load_project(ctx.conn, project_id);
  TOBREK_TRY(project);
  if (!*project)
    return std::unexpected(store::not_found_error(project_id));
  auto rows = lines::load_project_constructions(ctx.conn, project_id);
  TOBREK_TRY(rows);

  lines::EditContext edit;
  edit.now = now;
  // The next free ids are read here and handed to apply_edit_op through its context.
  auto next_construction = lines::next_construction_id(ctx.conn);
  TOBREK_TRY(next_construction);
  edit.next_construction_id = *next_construction;
  if (auto named = named_construction(op)) {
    auto lines = lines::load_manual_lines(ctx.conn, *named);
    TOBREK_TRY(lines);
    edit.lines = std::move(*lines);
  }
  // Article and glass ids are checked before apply_edit_op, so a bad id fails the whole edit
  // before anything is written.
  if (const auto *add = std::get_if<lines::AddLine>(&op)) {
    TOBREK_TRY(check_line_article(ctx.conn, add->fields));
  } else if (const auto *update = std::get_if<lines::UpdateLine>(&op)) {
    TOBREK_TRY(check_line_article(ctx.conn, update->fields));
  } else if (const auto *fields = std::get_if<lines::UpdateFields>(&op)) {
    TOBREK_TRY(check_glass(ctx.conn, fields->fields));
  }
  auto provenance = catalogue_provenance(ctx, *rows, op);
  TOBREK_TRY(provenance);
  edit.systems = std::move(provenance->systems);
  edit.default_system_id = std::move(provenance->default_system_id);
  auto next_line = lines::next_manual_line_id(ctx.conn);
  TOBREK_TRY(next_line);
  edit.next_manual_line_id = *next_line;

  auto outcome = lines::apply_edit_op(edit, **project, *rows, op);
  TOBREK_TRY(outcome);
  // After the rows are saved, a row whose system changed makes that system the remembered default
  // that catalogue_provenance falls back to for later inserts.
  TOBREK_TRY(lines::save_constructions(ctx.conn, outcome->changes, false));
  if (auto system = changed_system_of(outcome->changes))
    TOBREK_TRY(save_last_system(ctx.conn, *system, now));
  return outcome;
}

} // namespace

std::expected<Provenance, AppError> catalogue_provenance(ProjectContext &ctx,
                                                         std::span<const Construction> rows,
                                                         const lines::EditOp &op) {
  // A local flag that nothing here sets, so these availability checks are not cancelled.
  const core::CancelFlag never = core::make_cancel_flag();
  Provenance out;
  // The example system's id is the default when neither a neighbouring row nor a usable remembered
  // system supplies one.
  out.default_system_id = ctx.systems.example->system.id;
  std::vector<std::string> needed;

  auto insert_after =
      [&](const std::optional<std::int64_t> &after) -> std::expected<void, AppError> {
    // With an explicit after, the new row takes that row's system; without one it takes the last
    // row's. An after id not found among rows, or a project with no rows, falls through to the
    // remembered system. For example, with no rows and a stored system that passes the check, that
    // stored system becomes the default.
    const Construction *previous =
        after ? row_of(rows, *after) : (rows.empty() ? nullptr : &rows.back());
    if (previous) {
      needed.push_back(previous->system_id);
      return {};
    }
    auto last = read_last_system(ctx.conn);
    TOBREK_TRY(last);
    if (*last && check_system_available(ctx.conn, ctx.systems, **last, never))
      out.default_system_id = **last;
    needed.push_back(out.default_system_id);
    return {};
  };
  if (const auto *insert = std::get_if<lines::InsertAfter>(&op)) {
    TOBREK_TRY(insert_after(insert->after));
  } else if (const auto *manual = std::get_if<lines::InsertManual>(&op)) {
    TOBREK_TRY(insert_after(manual->after));
  } else if (const auto *update = std::get_if<lines::UpdateFields>(&op)) {
    if (const Construction *row = row_of(rows, update->id)) {
      // A typology is looked up in the row's system whatever the row's kind,
      // so a manual row given a typology needs its system as well.
      bool needs_current = update->fields.contains("system_id") ||
                           update->fields.contains("kind") ||
                           update->fields.contains("typology_id");
      // Fields whose names start with "input:" require the current system only on catalogue rows.
      if (row->kind == lines::ConstructionKind::catalogue)
        needs_current = needs_current ||
                        std::any_of(update->fields.begin(), update->fields.end(),
                                    [](const auto &f) { return f.first.starts_with("input:"); });
      if (needs_current)
        needed.push_back(row->system_id);
    }
    // A requested new system_id is trimmed and loaded too, so both the old and the new system are
    // present when a row switches.
    if (auto given = update->fields.find("system_id");
        given != update->fields.end() && given->second)
      needed.emplace_back(core::trim_white_space(*given->second));
  } else if (const auto *size = std::get_if<lines::SetSize>(&op)) {
    // Resizing a catalogue row needs its system; a manual row needs none.
    if (const Construction *row = row_of(rows, size->id);
        row && row->kind == lines::ConstructionKind::catalogue)
      needed.push_back(row->system_id);
  }

  for (const std::string &id : needed) {
    // Empty ids are skipped and each system is checked once. For example, needed {"A", "A", ""}
    // loads only A. Any failed check aborts the edit.
    if (id.empty() || out.systems.contains(id))
      continue;
    auto system = catalogue::check_system_available(ctx.conn, ctx.systems, id, never);
    TOBREK_TRY(system);
    out.systems.emplace(id, std::move(*system));
  }
  return out;
}

std::optional<std::string> changed_system_of(std::span<const lines::RowChange> changes) {
  for (const auto &change : changes) {
    // Inserts (no before) and deletions (no after) are skipped; only a construction present on
    // both sides can change system.
    if (!change.before || !change.after)
      continue;
    const auto *before = std::get_if<Construction>(&*change.before);
    const auto *after = std::get_if<Construction>(&*change.after);
    // Returns the first such change's new system; any later system changes in the same batch are
    // not reported.
    if (before && after && before->system_id != after->system_id)
      return after->system_id;
  }
  return std::nullopt;
}

std::expected<void, AppError> save_last_system(store::Connection &conn, std::string_view system_id,
                                               std::string_view time) {
  return store::kv_put(conn, last_system_key, system_id, time);
}

std::expected<EditReply, AppError> apply_project_edit(ProjectContext &ctx,
                                                      const store::Clock &clock,
                                                      std::int64_t project_id,
                                                      const lines::EditOp &op) {
  // Project state is prepared before the transaction begins, so this step is outside its rollback.
  TOBREK_TRY(ensure_project_state(ctx, project_id));
  // One timestamp serves the whole edit, so the saved rows and the last-system entry share the
  // same time.
  const std::string now = store::now_rfc3339(clock);
  auto transaction = store::Transaction::begin(ctx.conn);
  TOBREK_TRY(transaction);
  // Any failure from here to the commit rolls back with the transaction.
  auto outcome = decide_and_write(ctx, project_id, op, now);
  TOBREK_TRY(outcome);
  TOBREK_TRY(transaction->commit());
  // History is pushed only after a successful commit and only for a non-empty change set, so it
  // never holds a rolled-back or empty edit.
  if (!outcome->changes.empty())
    lines::push_project_history(
        ctx.caches.histories[project_id],
        lines::HistoryEntry{outcome->label, outcome->changes, outcome->focus});
  return refresh_project_state(ctx, project_id, outcome->changes, false, outcome->focus);
}

} // namespace tobrek::app::workspace
