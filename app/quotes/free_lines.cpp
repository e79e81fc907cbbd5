/*
 * Reads, checks and stores a project's free quote lines and its quote options. Requests arrive as
 * LineFields or Options through read_line_fields and read_devis_options. save_project_line and
 * delete_project_line each open a transaction, check that the project or line exists, change the
 * project_lines table, commit, and answer with the whole list as LineView values. checked_line
 * turns the typed texts into a ProjectLine in a fixed order, so the first bad field is the one
 * reported. set_devis_options validates before its transaction and upserts one project_devis row,
 * whose nullable integer switches load_project_devis maps back to optional booleans.
 */
#include "quotes/free_lines.hpp"

#include "base/text.hpp"
#include "lines/manual_results.hpp"
#include "pricing/items.hpp"
#include "projects/project_rows.hpp"
#include "quotes/money.hpp"
#include "store/format.hpp"
#include "store/row_reader.hpp"
#include "store/try.hpp"

namespace tobrek::app::quotes {

namespace typed = core::json::typed;
using records::Reader;
using records::Status;
using store::AppError;
using store::ErrorCode;

namespace {

// Quantities are held in thousandths. This bound is 100000000 whole units, and the smallest
// accepted quantity is 1, that is 0.001.
constexpr std::int64_t max_quantity_milli = 100000000000;

// Every field error carries the name of the field at fault under the "field" parameter.
AppError with_field(ErrorCode code, std::string_view field) {
  return store::error_with_param(store::coded_error(code), "field", field);
}

AppError not_found(std::int64_t id) { return store::not_found_error(id); }

// The trimmed text, or E_TEXT_TOO_LONG / E_ENTRY_INVALID {field}.
std::expected<std::string, AppError> check_required_text(std::string_view field,
                                                         std::string_view text, std::size_t limit) {
  // Trims before counting, so surrounding white space neither counts against the limit nor hides
  // an empty entry. The limit is inclusive: a text of exactly limit scalars passes.
  const std::string_view kept = core::trim_white_space(text);
  if (core::count_scalars(kept) > limit)
    return std::unexpected(with_field(ErrorCode::E_TEXT_TOO_LONG, field));
  if (kept.empty())
    return std::unexpected(with_field(ErrorCode::E_ENTRY_INVALID, field));
  return std::string(kept);
}

std::expected<std::int64_t, AppError> read_quantity(std::string_view text, store::Lang lang) {
  // Parses with the request language's decimal mark and three decimals, so two and a half becomes
  // 2500. A parse failure keeps its own code from quantity_codes. Zero, a negative value, or
  // anything above the maximum becomes E_QTY_RANGE. Both kinds of error are tagged with the
  // quantity field.
  auto milli =
      store::parse_decimal_entry(text, store::decimal_mark(lang), 3, store::quantity_codes);
  if (milli && (*milli < 1 || *milli > max_quantity_milli))
    milli = std::unexpected(ErrorCode::E_QTY_RANGE);
  if (!milli)
    return std::unexpected(with_field(milli.error(), "quantity"));
  return *milli;
}

LineView line_view(const ProjectLine &line, store::Lang lang) {
  LineView view;
  view.id = line.id;
  view.item_id = line.item_id;
  view.label = line.label;
  // The stored thousandths are turned back into text with the language's decimal mark. Price and
  // cost appear, in amount and plain forms, only when stored.
  view.quantity = lines::thousandths_text(line.quantity, store::decimal_mark(lang));
  view.unit = line.unit;
  view.internal = line.internal;
  if (line.unit_price_centimes) {
    view.unit_price = records::amount_of(*line.unit_price_centimes, lang);
    view.unit_price_plain = plain_money(*line.unit_price_centimes, lang);
  }
  if (line.unit_cost_centimes) {
    view.unit_cost = records::amount_of(*line.unit_cost_centimes, lang);
    view.unit_cost_plain = plain_money(*line.unit_cost_centimes, lang);
  }
  return view;
}

std::expected<void, AppError> check_project(store::Connection &conn, std::int64_t project_id) {
  // A missing project is reported as not found with the project's own id.
  auto project = projects::load_project(conn, project_id);
  TOBREK_TRY(project);
  if (!*project)
    return std::unexpected(not_found(project_id));
  return {};
}

std::expected<bool, AppError> project_line_exists(store::Connection &conn, std::int64_t id,
                                                  std::int64_t project_id) {
  // Matching on both ids means a line of another project reads as missing, so no request can edit
  // or delete it through the wrong project.
  auto stmt = conn.cached("SELECT COUNT(*) FROM project_lines WHERE id = ?1 AND project_id = ?2");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id).bind(2, project_id);
  TOBREK_TRY((*stmt)->step());
  return (*stmt)->column_int(0) > 0;
}

std::expected<std::int64_t, AppError> next_project_line_sort_key(store::Connection &conn,
                                                                 std::int64_t project_id) {
  auto stmt =
      conn.cached("SELECT COALESCE(MAX(sort_key) + 1, 0) FROM project_lines WHERE project_id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, project_id);
  TOBREK_TRY((*stmt)->step());
  return (*stmt)->column_int(0);
}

std::expected<void, AppError> update_project_line(store::Connection &conn, const ProjectLine &line,
                                                  std::string_view now) {
  // Rewrites every field a save can change but leaves project_id, sort_key and created_at, so the
  // line keeps its place and its creation time.
  auto stmt = conn.cached("UPDATE project_lines SET item_id = ?2, label = ?3, quantity = ?4, "
                          "unit = ?5, unit_price_centimes = ?6, unit_cost_centimes = ?7, "
                          "internal = ?8, updated_at = ?9 WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)
      ->bind(1, line.id)
      .bind(2, line.item_id)
      .bind(3, line.label)
      .bind(4, line.quantity)
      .bind(5, line.unit)
      .bind(6, line.unit_price_centimes)
      .bind(7, line.unit_cost_centimes)
      .bind(8, std::int64_t{line.internal ? 1 : 0})
      .bind(9, now);
  return (*stmt)->run();
}

// The stored line the fields describe, checked in their order.
std::expected<ProjectLine, AppError> checked_line(store::Connection &conn, const LineFields &fields,
                                                  store::Lang lang) {
  // Each step returns on its first failure, so a request with both a bad label and a bad quantity
  // reports only the label. The label allows 120 scalars and the unit 20. A given article must
  // exist, or the answer is not found with the article's id. The id, project and sort key are left
  // for the caller to set.
  ProjectLine line;
  auto label = check_required_text("label", fields.label, 120);
  TOBREK_TRY(label);
  line.label = std::move(*label);
  auto quantity = read_quantity(fields.quantity, lang);
  TOBREK_TRY(quantity);
  line.quantity = *quantity;
  auto unit = check_required_text("unit", fields.unit, 20);
  TOBREK_TRY(unit);
  line.unit = std::move(*unit);
  auto price = read_optional_money(fields.unit_price, lang, "unitPrice");
  TOBREK_TRY(price);
  line.unit_price_centimes = *price;
  auto cost = read_optional_money(fields.unit_cost, lang, "unitCost");
  TOBREK_TRY(cost);
  line.unit_cost_centimes = *cost;
  if (fields.item_id) {
    auto item = pricing::find_item(conn, *fields.item_id);
    TOBREK_TRY(item);
    if (!*item)
      return std::unexpected(not_found(*fields.item_id));
    line.item_id = fields.item_id;
  }
  line.internal = fields.internal;
  return line;
}

// A NULL column is an unset switch; any non-zero value, not only 1, reads as true.
std::optional<bool> optional_flag(const std::optional<std::int64_t> &stored) {
  if (!stored)
    return std::nullopt;
  return *stored != 0;
}

// A set switch is stored as 1 or 0 and an unset one as NULL, the form optional_flag reads back.
std::optional<std::int64_t> flag_column(const std::optional<bool> &flag) {
  if (!flag)
    return std::nullopt;
  return *flag ? 1 : 0;
}

} // namespace

Status read_line_fields(Reader &r, LineFields &out) {
  // Seven members, matching the count passed below; names not listed here are skipped.
  static constexpr typed::Member<LineFields> kMembers[] = {
      {"itemId", false, records::opt_i64<&LineFields::item_id>},
      {"label", true, typed::text<&LineFields::label>},
      {"quantity", true, typed::text<&LineFields::quantity>},
      {"unit", true, typed::text<&LineFields::unit>},
      {"unitPrice", false, typed::opt_text<&LineFields::unit_price>},
      {"unitCost", false, typed::opt_text<&LineFields::unit_cost>},
      {"internal", true, typed::boolean<&LineFields::internal>},
  };
  return records::read_record_or_values<LineFields>(r, "LineFields", kMembers, 7, out,
                                                    typed::Unknown::skip);
}

Status read_devis_options(Reader &r, Options &out) {
  // The discount is read as an unsigned size, matching the unsigned field; names not listed are
  // skipped.
  static constexpr typed::Member<Options> kMembers[] = {
      {"variant", false, typed::opt_text<&Options::variant>},
      {"discountBp", true, records::usize<&Options::discount_bp>},
      {"showDrawing", false, typed::optional<&Options::show_drawing, records::read_bool>},
      {"showComponents", false, typed::optional<&Options::show_components, records::read_bool>},
  };
  return records::read_record_or_values<Options>(r, "Options", kMembers, 4, out,
                                                 typed::Unknown::skip);
}

template <class W> void write_json(W &w, const LineView &view) {
  // Keys are written in a fixed order. Price and cost each appear twice, once as an amount and
  // once as plain text.
  w.begin_object();
  w.key("id");
  records::put_i64(w, view.id);
  w.key("itemId");
  records::put_opt_i64(w, view.item_id);
  w.key("label").string(view.label);
  w.key("quantity").string(view.quantity);
  w.key("unit").string(view.unit);
  w.key("unitPrice");
  records::put_optional(w, view.unit_price);
  w.key("unitPricePlain");
  records::put_opt_text(w, view.unit_price_plain);
  w.key("unitCost");
  records::put_optional(w, view.unit_cost);
  w.key("unitCostPlain");
  records::put_opt_text(w, view.unit_cost_plain);
  w.key("internal").boolean(view.internal);
  w.end_object();
}
TOBREK_ANSWER_WRITER(LineView);

std::expected<std::optional<ProjectDevis>, AppError> load_project_devis(store::Connection &conn,
                                                                        std::int64_t project_id) {
  // No row means options were never saved for the project; that is an empty optional, not an
  // error. The columns are taken in SELECT order, which the take calls below must follow.
  auto stmt = conn.cached("SELECT project_id, variant, discount_bp, show_drawing, "
                          "show_components FROM project_devis WHERE project_id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, project_id);
  auto row = (*stmt)->step();
  TOBREK_TRY(row);
  if (!*row)
    return std::optional<ProjectDevis>{};
  ProjectDevis options;
  std::optional<std::int64_t> drawing;
  std::optional<std::int64_t> components;
  store::RowReader r(**stmt);
  r.take(options.project_id);
  r.take(options.variant);
  r.take(options.discount_bp);
  r.take(drawing);
  r.take(components);
  if (r.error())
    return std::unexpected(std::move(*r.error()));
  options.show_drawing = optional_flag(drawing);
  options.show_components = optional_flag(components);
  return options;
}

std::expected<void, AppError> upsert_project_devis(store::Connection &conn,
                                                   const ProjectDevis &options) {
  // Relies on project_id being unique in project_devis: a second save for the same project
  // replaces all four options in place instead of adding a row.
  auto stmt = conn.cached(
      "INSERT INTO project_devis (project_id, variant, discount_bp, show_drawing, "
      "show_components) VALUES (?1, ?2, ?3, ?4, ?5)\n"
      "ON CONFLICT (project_id) DO UPDATE SET variant = excluded.variant, discount_bp = "
      "excluded.discount_bp,\n"
      "show_drawing = excluded.show_drawing, show_components = excluded.show_components");
  TOBREK_TRY(stmt);
  (*stmt)
      ->bind(1, options.project_id)
      .bind(2, options.variant)
      .bind(3, options.discount_bp)
      .bind(4, flag_column(options.show_drawing))
      .bind(5, flag_column(options.show_components));
  return (*stmt)->run();
}

std::expected<std::int64_t, AppError>
insert_project_line(store::Connection &conn, const ProjectLine &line, std::string_view now) {
  // ?10 is bound once and fills both created_at and updated_at.
  auto stmt = conn.cached(
      "INSERT INTO project_lines (project_id, sort_key, item_id, label, quantity, unit, "
      "unit_price_centimes, unit_cost_centimes, internal, created_at, updated_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)");
  TOBREK_TRY(stmt);
  (*stmt)
      ->bind(1, line.project_id)
      .bind(2, line.sort_key)
      .bind(3, line.item_id)
      .bind(4, line.label)
      .bind(5, line.quantity)
      .bind(6, line.unit)
      .bind(7, line.unit_price_centimes)
      .bind(8, line.unit_cost_centimes)
      .bind(9, std::int64_t{line.internal ? 1 : 0})
      .bind(10, now);
  TOBREK_TRY((*stmt)->run());
  // The rowid of this insert on this connection becomes the line's id.
  return conn.last_insert_rowid();
}

std::expected<std::vector<LineView>, AppError>
list_project_lines(store::Connection &conn, std::int64_t project_id, store::Lang lang) {
  // Checking the project first makes an unknown project an error rather than an empty list.
  TOBREK_TRY(check_project(conn, project_id));
  auto lines = costing::load_project_lines(conn, project_id);
  TOBREK_TRY(lines);
  std::vector<LineView> out;
  out.reserve(lines->size());
  for (const ProjectLine &line : *lines)
    out.push_back(line_view(line, lang));
  return out;
}

std::expected<std::vector<LineView>, AppError>
save_project_line(store::Connection &conn, std::int64_t project_id, std::optional<std::int64_t> id,
                  const LineFields &fields, store::Lang lang, std::string_view now) {
  // The existence checks and the write share one transaction, so nothing checked can vanish before
  // the write. The answer list is read only after the commit.
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  TOBREK_TRY(check_project(conn, project_id));
  auto line = checked_line(conn, fields, lang);
  TOBREK_TRY(line);
  line->project_id = project_id;
  // With an id, the line must belong to this project and is rewritten; without one, a new line
  // goes after the current last.
  if (id) {
    auto exists = project_line_exists(conn, *id, project_id);
    TOBREK_TRY(exists);
    if (!*exists)
      return std::unexpected(not_found(*id));
    line->id = *id;
    TOBREK_TRY(update_project_line(conn, *line, now));
  } else {
    auto sort_key = next_project_line_sort_key(conn, project_id);
    TOBREK_TRY(sort_key);
    line->sort_key = *sort_key;
    TOBREK_TRY(insert_project_line(conn, *line, now));
  }
  TOBREK_TRY(tx->commit());
  return list_project_lines(conn, project_id, lang);
}

std::expected<std::vector<LineView>, AppError> delete_project_line(store::Connection &conn,
                                                                   std::int64_t project_id,
                                                                   std::int64_t id,
                                                                   store::Lang lang) {
  // The line is looked up only within the project, so a wrong project id and an unknown line both
  // report not found with the line's id.
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto exists = project_line_exists(conn, id, project_id);
  TOBREK_TRY(exists);
  if (!*exists)
    return std::unexpected(not_found(id));
  // This statement matches on the id alone; the scoped existence check above is what ties the
  // delete to the project.
  auto stmt = conn.cached("DELETE FROM project_lines WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  TOBREK_TRY((*stmt)->run());
  TOBREK_TRY(tx->commit());
  return list_project_lines(conn, project_id, lang);
}

std::expected<void, AppError> set_devis_options(store::Connection &conn, std::int64_t project_id,
                                                const Options &options) {
  // 10000 basis points, a full discount, is still accepted; anything above is refused before any
  // database work.
  if (options.discount_bp > 10000)
    return std::unexpected(with_field(ErrorCode::E_DEVIS_SETTING, "discount"));
  // Counted as received, before trimming.
  if (options.variant && core::count_scalars(*options.variant) > 60)
    return std::unexpected(with_field(ErrorCode::E_DEVIS_SETTING, "variant"));
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  TOBREK_TRY(check_project(conn, project_id));
  // The cast cannot overflow, since the discount was checked to be at most 10000.
  ProjectDevis row{project_id, std::nullopt, static_cast<std::int64_t>(options.discount_bp),
                   options.show_drawing, options.show_components};
  // A blank variant is stored as NULL; any other variant is stored trimmed, so the stored text may
  // be shorter than the 60 scalars counted.
  if (options.variant && !core::is_blank(*options.variant))
    row.variant = std::string(core::trim_white_space(*options.variant));
  TOBREK_TRY(upsert_project_devis(conn, row));
  return tx->commit();
}

} // namespace tobrek::app::quotes
