/*
 * Copies a project as a numbered variant of itself inside a single transaction. The source is
 * loaded first. The copy takes the first name in its base's series that its customer does not yet
 * have, is inserted with fresh timestamps, and then receives copies of the constructions with
 * their manual lines, the free project lines and the quote options. The number that named the copy
 * also labels its quote options "V" plus that number. variant_name and variant_base are the pure
 * helpers that build and strip the numbered suffix.
 */
#include "quotes/variant.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "lines/rows.hpp"
#include "projects/project_rows.hpp"
#include "projects/projects.hpp"
#include "quotes/free_lines.hpp"
#include "store/try.hpp"

namespace tobrek::app::quotes {

using store::AppError;

namespace {

// UTF-8 text, so its byte length (used by variant_base) is larger than its character count (used
// by variant_name).
constexpr std::string_view variant_mark = " \u2013 variant ";
constexpr std::size_t project_name_limit = 120;

// Names are unique only within a customer, so the same variant name may exist under another
// customer.
std::expected<bool, AppError> name_taken(store::Connection &conn, std::int64_t customer,
                                         std::string_view name) {
  auto stmt = conn.cached("SELECT COUNT(*) FROM projects WHERE customer_id = ?1 AND name = ?2");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, customer).bind(2, name);
  TOBREK_TRY((*stmt)->step());
  return (*stmt)->column_int(0) > 0;
}

std::expected<void, AppError> copy_constructions(store::Connection &conn, std::int64_t source,
                                                 std::int64_t copy) {
  // Loaded by the source id; each copied construction gets its own new id, and the manual lines
  // are loaded by the source construction's id.
  auto rows = lines::load_project_constructions(conn, source);
  TOBREK_TRY(rows);
  for (const lines::Construction &c : *rows) {
    auto insert = conn.cached(
        "INSERT INTO constructions (project_id, sort_key, position_code, kind, quantity, "
        "system_id, typology_id, inputs, handing, colour, glazing, notes, glass_item_id, "
        "price_override_centimes, updated_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    TOBREK_TRY(insert);
    (*insert)
        ->bind(1, copy)
        .bind(2, c.sort_key)
        .bind(3, c.position_code)
        .bind(4, c.kind)
        .bind(5, c.quantity)
        .bind(6, c.system_id)
        .bind(7, c.typology_id)
        .bind(8, c.inputs)
        .bind(9, c.handing)
        .bind(10, c.colour)
        .bind(11, c.glazing)
        .bind(12, c.notes)
        .bind(13, c.glass_item_id)
        .bind(14, c.price_override_centimes)
        .bind(15, c.updated_at);
    TOBREK_TRY((*insert)->run());
    // Read straight after this insert, before any manual-line insert moves the last row id on.
    const std::int64_t construction = conn.last_insert_rowid();
    auto manual = lines::load_manual_lines(conn, c.id);
    TOBREK_TRY(manual);
    for (const lines::ManualLine &m : *manual) {
      auto line = conn.cached(
          "INSERT INTO manual_lines (construction_id, sort_key, kind, item_id, label, quantity, "
          "length, start_angle, end_angle, convention, width, height, updated_at)\n"
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
      TOBREK_TRY(line);
      (*line)
          ->bind(1, construction)
          .bind(2, m.sort_key)
          .bind(3, m.kind)
          .bind(4, m.item_id)
          .bind(5, m.label)
          .bind(6, m.quantity)
          .bind(7, m.length)
          .bind(8, m.start_angle)
          .bind(9, m.end_angle)
          .bind(10, m.convention)
          .bind(11, m.width)
          .bind(12, m.height)
          .bind(13, m.updated_at);
      // Construction and manual-line rows keep the source's updated_at rather than the time of the
      // copy.
      TOBREK_TRY((*line)->run());
    }
  }
  return {};
}

} // namespace

std::string variant_name(std::string_view base, std::int64_t n) {
  const std::string suffix = std::string(variant_mark) + std::to_string(n);
  const std::size_t suffix_length = core::count_scalars(suffix);
  // With " – variant 1" being 12 characters, the base keeps at most 108 characters. A suffix of
  // 120 characters or more leaves no room, and the name is the suffix alone.
  const std::size_t room =
      project_name_limit > suffix_length ? project_name_limit - suffix_length : 0;
  return std::string(core::first_scalars(base, room)) + suffix;
}

std::string_view variant_base(std::string_view name) {
  const std::size_t at = name.rfind(variant_mark);
  if (at == std::string_view::npos)
    return name;
  const std::string_view rest = name.substr(at + variant_mark.size());
  // An empty tail passes all_of, so "Villa – variant " also yields "Villa".
  if (!std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; }))
    return name;
  return name.substr(0, at);
}

std::expected<projects::ProjectRow, AppError>
duplicate_project_variant(store::Connection &conn, std::int64_t project_id, std::string_view now) {
  // The transaction is opened before the source is read, so the name search, the inserts and all
  // the copies commit or fail together.
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto source = projects::load_project(conn, project_id);
  TOBREK_TRY(source);
  if (!*source)
    return std::unexpected(store::not_found_error(project_id));
  projects::ProjectRow copy = **source;
  // For a source named "Villa – variant 2" the copies are numbered after "Villa", so they take the
  // first free "Villa – variant n" from n = 1.
  const std::string_view base = variant_base(copy.name);
  std::int64_t n = 1;
  // The loop stops at the first free n, and that same n is kept for the variant label at 610.
  for (;; ++n) {
    std::string candidate = variant_name(base, n);
    auto taken = name_taken(conn, copy.customer_id, candidate);
    TOBREK_TRY(taken);
    if (!*taken) {
      copy.name = std::move(candidate);
      break;
    }
  }
  copy.created_at = std::string(now);
  copy.updated_at = std::string(now);
  auto id = projects::insert_project(conn, copy);
  TOBREK_TRY(id);
  copy.id = *id;
  TOBREK_TRY(copy_constructions(conn, project_id, copy.id));

  auto free_lines = costing::load_project_lines(conn, project_id);
  TOBREK_TRY(free_lines);
  for (ProjectLine line : *free_lines) {
    line.project_id = copy.id;
    TOBREK_TRY(insert_project_line(conn, line, now));
  }
  auto options = load_project_devis(conn, project_id);
  TOBREK_TRY(options);
  // A source with no stored options gives the copy the default options.
  ProjectDevis copied = options->value_or(ProjectDevis{});
  copied.project_id = copy.id;
  copied.variant = "V" + std::to_string(n);
  TOBREK_TRY(upsert_project_devis(conn, copied));
  TOBREK_TRY(tx->commit());
  return copy;
}

} // namespace tobrek::app::quotes
