/*
 * Gathers what costing reads for a project: the cutting plan to cost, the glass items of
 * constructions and manual lines, the articles and the pricing context. The plan's stored snapshot
 * is parsed by a typed reader that accepts each record either as a JSON object or as an array of
 * its members in declared order. load_costing_plan_state prefers the draft when it is current and
 * falls back to the released plan with an outdated flag. checked_snapshot refuses unparsed or
 * incomplete plans before reading the snapshot. load_costing_sources chains the loaders and stops
 * at the first failure.
 */
#include "costing/inputs.hpp"

#include "cutting/snapshot.hpp"
#include "lines/manual_line_rows.hpp"
#include "lines/rows.hpp"
#include "projects/project_rows.hpp"
#include "store/try.hpp"
#include "json/typed.hpp"

namespace tobrek::app::costing {

namespace {

using core::json::JsonResult;
using core::json::Kind;
using core::json::Reader;
using core::json::typed::Member;
using core::json::typed::Members;
using core::json::typed::Status;
namespace typed = core::json::typed;
using store::AppError;
using store::ErrorCode;

// Only when both the optimizer version and the snapshot format match is a plan's input digest
// compared. Otherwise the plan is treated as not current.
bool current_format(const cutting::PlanRow &plan) {
  return plan.optimizer_version == opt::optimizer_version &&
         plan.snapshot_format == cutting::snapshot_format;
}

// ---- The snapshot reader. ----

// A record as an object or as an array of its members in declared order.
template <class R>
Status read_snap(Reader &r, std::string_view record, Members<R> members, R &out) {
  // Peeks the next value's kind to choose between the array and object forms without consuming it.
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  if (*kind == Kind::array) {
    TOBREK_JSON_TRY(r.begin_array());
    std::size_t given = 0;
    for (;;) {
      auto more = r.next_element();
      TOBREK_JSON_TRY(more);
      if (!*more)
        break;
      // Array form: with SnapLength's two members, ["a1","5","x"] fails here with "too many
      // members".
      if (given == members.size())
        return typed::shape_error(r, r.token_start(),
                                  "too many members for " + std::string(record));
      TOBREK_JSON_TRY(members[given].read(r, out));
      ++given;
    }
    // Trailing members may be left out only when optional. ["a1"] for SnapLength fails with
    // missing field `exactNm`.
    for (std::size_t i = given; i < members.size(); ++i) {
      if (members[i].required)
        return typed::shape_error(r, r.token_start(),
                                  "missing field `" + std::string(members[i].name) + "`");
    }
    return {};
  }
  // Anything other than an array or object is a type error naming the struct.
  if (*kind != Kind::object)
    return typed::type_error(r, *kind, "struct " + std::string(record));
  TOBREK_JSON_TRY(r.begin_object());
  typed::Fields<R> fields(members);
  std::vector<std::string> skipped;
  for (;;) {
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    if (!key->has_value())
      break;
    auto member = fields.find(r, r.token_start(), **key);
    TOBREK_JSON_TRY(member);
    // Fields::find resolves known keys; a null result means the key is unknown.
    if (*member != nullptr) {
      TOBREK_JSON_TRY((*member)->read(r, out));
      continue;
    }
    // Unknown keys are skipped, but each is recorded so the same unknown key twice is refused.
    std::string name(**key);
    for (const std::string &seen : skipped) {
      if (seen == name)
        return typed::shape_error(r, r.token_start(), "duplicate field `" + name + "`");
    }
    skipped.push_back(std::move(name));
    TOBREK_JSON_TRY(r.skip_value());
  }
  // Reports any required member the object never named.
  return fields.check_missing(r, r.token_start());
}

template <class T> using ReadItem = Status (*)(Reader &, T &);

template <class T> Status read_array(Reader &r, std::vector<T> &out, ReadItem<T> item) {
  return typed::read_list(r, out, item);
}

Status read_input(Reader &r, SnapInput &out) {
  static constexpr Member<SnapInput> members[] = {
      {"authored", true, [](Reader &r, SnapInput &o) { return typed::read_text(r, o.authored); }}};
  return read_snap<SnapInput>(r, "SnapInput", members, out);
}

Status read_line(Reader &r, SnapLine &out) {
  static constexpr Member<SnapLine> members[] = {
      {"kind", true, [](Reader &r, SnapLine &o) { return typed::read_text(r, o.kind); }},
      {"label", false,
       [](Reader &r, SnapLine &o) { return typed::read_optional_text(r, o.label); }}};
  return read_snap<SnapLine>(r, "SnapLine", members, out);
}

Status read_glass(Reader &r, SnapGlass &out) {
  static constexpr Member<SnapGlass> members[] = {
      {"width", true, [](Reader &r, SnapGlass &o) { return typed::read_text(r, o.width); }},
      {"height", true, [](Reader &r, SnapGlass &o) { return typed::read_text(r, o.height); }},
      {"quantity", true, [](Reader &r, SnapGlass &o) { return typed::read_u64(r, o.quantity); }},
      {"widthExactNm", false,
       [](Reader &r, SnapGlass &o) { return typed::read_optional_text(r, o.width_exact_nm); }},
      {"heightExactNm", false,
       [](Reader &r, SnapGlass &o) { return typed::read_optional_text(r, o.height_exact_nm); }}};
  return read_snap<SnapGlass>(r, "SnapGlass", members, out);
}

Status read_length(Reader &r, SnapLength &out) {
  static constexpr Member<SnapLength> members[] = {
      {"articleId", false,
       [](Reader &r, SnapLength &o) { return typed::read_optional_text(r, o.article_id); }},
      {"exactNm", true, [](Reader &r, SnapLength &o) { return typed::read_text(r, o.exact_nm); }}};
  return read_snap<SnapLength>(r, "SnapLength", members, out);
}

Status read_accessory(Reader &r, SnapAccessory &out) {
  static constexpr Member<SnapAccessory> members[] = {
      {"articleId", false,
       [](Reader &r, SnapAccessory &o) { return typed::read_optional_text(r, o.article_id); }},
      {"count", true, [](Reader &r, SnapAccessory &o) { return typed::read_u64(r, o.count); }}};
  return read_snap<SnapAccessory>(r, "SnapAccessory", members, out);
}

Status read_results(Reader &r, SnapResults &out) {
  static constexpr Member<SnapResults> members[] = {
      {"glass", false,
       [](Reader &r, SnapResults &o) { return read_array<SnapGlass>(r, o.glass, read_glass); }},
      {"lengthAccessories", false,
       [](Reader &r, SnapResults &o) {
         return read_array<SnapLength>(r, o.length_accessories, read_length);
       }},
      {"accessories", false, [](Reader &r, SnapResults &o) {
         return read_array<SnapAccessory>(r, o.accessories, read_accessory);
       }}};
  return read_snap<SnapResults>(r, "SnapResults", members, out);
}

// Input id -> value; an id given twice keeps its last value.
Status read_inputs(Reader &r, std::map<std::string, SnapInput> &out) {
  // The map must be an object, and each value is a full SnapInput record.
  TOBREK_JSON_TRY(typed::expect_kind(r, Kind::object, "a map"));
  TOBREK_JSON_TRY(r.begin_object());
  for (;;) {
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    if (!key->has_value())
      return {};
    std::string id(**key);
    SnapInput input;
    TOBREK_JSON_TRY(read_input(r, input));
    // insert_or_assign gives the last-value-wins rule for a repeated id.
    out.insert_or_assign(std::move(id), std::move(input));
  }
}

Status read_construction(Reader &r, SnapConstruction &out) {
  using C = SnapConstruction;
  // Only id, positionCode and quantity are required; the rest may be absent from older or manual
  // constructions.
  static constexpr Member<C> members[] = {
      {"id", true, [](Reader &r, C &o) { return typed::read_i64(r, o.id); }},
      {"positionCode", true, [](Reader &r, C &o) { return typed::read_text(r, o.position_code); }},
      {"quantity", true, [](Reader &r, C &o) { return typed::read_i64(r, o.quantity); }},
      {"kind", false, [](Reader &r, C &o) { return typed::read_text(r, o.kind); }},
      {"systemId", false, [](Reader &r, C &o) { return typed::read_text(r, o.system_id); }},
      {"typologyId", false,
       [](Reader &r, C &o) { return typed::read_optional_text(r, o.typology_id); }},
      {"colour", false, [](Reader &r, C &o) { return typed::read_optional_text(r, o.colour); }},
      {"inputs", false, [](Reader &r, C &o) { return read_inputs(r, o.inputs); }},
      {"width", false, [](Reader &r, C &o) { return typed::read_optional_text(r, o.width); }},
      {"height", false, [](Reader &r, C &o) { return typed::read_optional_text(r, o.height); }},
      {"lines", false, [](Reader &r, C &o) { return read_array<SnapLine>(r, o.lines, read_line); }},
      {"results", false,
       [](Reader &r, C &o) { return typed::read_optional(r, o.results, read_results); }}};
  return read_snap<C>(r, "SnapConstruction", members, out);
}

Status read_name(Reader &r, SnapName &out) {
  static constexpr Member<SnapName> members[] = {
      {"id", true, [](Reader &r, SnapName &o) { return typed::read_text(r, o.id); }},
      {"code", true, [](Reader &r, SnapName &o) { return typed::read_text(r, o.code); }}};
  return read_snap<SnapName>(r, "SnapName", members, out);
}

Status read_snapshot(Reader &r, Snapshot &out) {
  // constructions must be present, while the accessory name list is optional.
  static constexpr Member<Snapshot> members[] = {
      {"constructions", true,
       [](Reader &r, Snapshot &o) {
         return read_array<SnapConstruction>(r, o.constructions, read_construction);
       }},
      {"accessories", false,
       [](Reader &r, Snapshot &o) { return read_array<SnapName>(r, o.accessories, read_name); }}};
  return read_snap<Snapshot>(r, "Snapshot", members, out);
}

} // namespace

std::expected<CostingPlan, AppError> load_costing_plan_state(cutting::CutViewContext &ctx,
                                                             std::int64_t project_id) {
  // An unknown project is E_NOT_FOUND before any plan is looked at.
  auto project = projects::load_project(ctx.conn, project_id);
  TOBREK_TRY(project);
  if (!*project)
    return std::unexpected(store::not_found_error(project_id));
  auto draft = cutting::load_plan(ctx.conn, project_id, cutting::PlanStatus::draft);
  TOBREK_TRY(draft);
  auto released = cutting::load_plan(ctx.conn, project_id, cutting::PlanStatus::released);
  TOBREK_TRY(released);
  // Each plan's digest uses that plan's own use_offcuts choice, so draft and released plans can
  // digest the same project differently.
  auto digest = [&](const cutting::PlanRow &plan) {
    return cutting::current_plan_input_digest(ctx.conn, ctx.systems, ctx.rounding, ctx.row_digests,
                                              project_id, plan.use_offcuts);
  };
  // A current draft whose digest still matches wins and is reported as up to date. A stale draft
  // falls through to the released plan.
  if (*draft && current_format(**draft)) {
    auto now = digest(**draft);
    TOBREK_TRY(now);
    if (*now == (*draft)->input_digest)
      return CostingPlan{std::move(**draft), false};
  }
  // With no released plan, an existing but stale or old-format draft gives E_PLAN_OUT_OF_DATE;
  // with neither plan, E_NO_PLAN.
  if (!*released)
    return std::unexpected(
        store::coded_error(*draft ? ErrorCode::E_PLAN_OUT_OF_DATE : ErrorCode::E_NO_PLAN));
  // A released plan in an old format is outdated without computing its digest.
  bool outdated = true;
  if (current_format(**released)) {
    auto now = digest(**released);
    TOBREK_TRY(now);
    outdated = *now != (*released)->input_digest;
  }
  return CostingPlan{std::move(**released), outdated};
}

std::expected<CostingConstructions, AppError> load_costing_constructions(store::Connection &conn,
                                                                         std::int64_t project_id) {
  auto rows = lines::load_project_constructions(conn, project_id);
  TOBREK_TRY(rows);
  CostingConstructions out;
  for (const lines::Construction &row : *rows) {
    // Only constructions with a glass item appear, keyed by construction id.
    if (row.glass_item_id)
      out.glass_items.emplace(row.id, *row.glass_item_id);
  }
  auto manual = lines::load_project_manual_lines(conn, project_id);
  TOBREK_TRY(manual);
  for (const auto &[construction, lines] : *manual) {
    // operator[] creates an entry for every construction with manual lines, so it may stay empty
    // when none is glass.
    auto &entry = out.manual_glass_items[construction];
    for (const lines::ManualLine &line : lines) {
      if (line.kind == lines::ManualLineKind::glass)
        entry.push_back(line.item_id);
    }
  }
  return out;
}

// Errors come back as the reader's message text. Callers such as checked_snapshot turn them into a
// plan error.
std::expected<Snapshot, std::string> read_cost_snapshot(std::string_view text) {
  Reader r(text);
  Snapshot out;
  if (auto read = read_snapshot(r, out); !read)
    return std::unexpected(read.error().message());
  // finish fails when anything but white space follows the snapshot value.
  if (auto end = r.finish(); !end)
    return std::unexpected(end.error().message());
  return out;
}

// Returns the code of the first accessory name whose id matches, otherwise the id itself. A
// missing id is looked up as the empty text.
std::string accessory_report(const Snapshot &snapshot, const std::optional<std::string> &id) {
  const std::string text = id.value_or("");
  for (const SnapName &name : snapshot.accessories) {
    if (name.id == text)
      return name.code;
  }
  return text;
}

std::expected<Rational, AppError> pane_side(std::int64_t plan_id,
                                            const std::optional<std::string> &exact,
                                            const std::string &authored) {
  // The exact nanometre text, when present, takes precedence over the authored decimal.
  auto value = exact ? parse_exact_nm(*exact) : parse_exact_decimal(authored);
  // Either form failing to read is reported as corruption of this plan.
  if (!value)
    return std::unexpected(store::plan_corrupt_error(plan_id));
  return std::move(*value);
}

// The checks run in order: unparsed gives E_PLAN_OUT_OF_DATE, incomplete gives E_PLAN_INCOMPLETE,
// and an unreadable snapshot gives plan corruption.
std::expected<Snapshot, AppError> checked_snapshot(const cutting::PlanRow &plan) {
  if (!plan.parsed)
    return std::unexpected(store::coded_error(ErrorCode::E_PLAN_OUT_OF_DATE));
  if (!plan.parsed->complete)
    return std::unexpected(store::coded_error(ErrorCode::E_PLAN_INCOMPLETE));
  auto snapshot = read_cost_snapshot(plan.snapshot);
  if (!snapshot)
    return std::unexpected(store::plan_corrupt_error(plan.id));
  return std::move(*snapshot);
}

std::expected<CostingSources, AppError> load_costing_sources(cutting::CutViewContext &ctx,
                                                             std::int64_t project_id) {
  // The plan state comes first, so a missing project or plan fails before articles and prices are
  // read.
  auto plan = load_costing_plan_state(ctx, project_id);
  TOBREK_TRY(plan);
  auto articles = load_articles(ctx.conn);
  TOBREK_TRY(articles);
  auto constructions = load_costing_constructions(ctx.conn, project_id);
  TOBREK_TRY(constructions);
  auto pricing = load_pricing_context(ctx.conn);
  TOBREK_TRY(pricing);
  return CostingSources{std::move(*plan), std::move(*articles), std::move(*constructions),
                        std::move(*pricing)};
}

} // namespace tobrek::app::costing
