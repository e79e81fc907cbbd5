/*
 * Builds the workshop pack for a project's cutting plan and writes it as JSON. load_pack_view
 * checks the request and loads the project, customer and plan, released first, else draft. It
 * classifies the plan as current, out of date or of a stale version, then calls build_pack_view.
 * build_pack_view reads the stored snapshot and builds one Context of ordered constructions, role
 * names, profiles and accessories. It fills the header, settings and cover, then builds only the
 * asked documents. Faults in stored data, such as an unreadable snapshot, an unknown article or an
 * overflowing count, answer as a corrupt plan; write_json writes every key, with null for
 * documents not asked.
 */
#include "documents/pack_view.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cutting/bar_views.hpp"
#include "cutting/input_digest.hpp"
#include "cutting/plan_records.hpp"
#include "documents/pack_snapshot.hpp"
#include "numbers/quantity.hpp"
#include "numbers/rational.hpp"
#include "projects/project_rows.hpp"
#include "records/answer.hpp"
#include "store/time.hpp"
#include "store/try.hpp"

namespace tobrek::app::documents {

namespace num = core::numbers;
using store::AppError;
using store::ErrorCode;

namespace {

// Every fault found in stored snapshot data answers with this one error, carrying the plan id.
std::unexpected<AppError> corrupt(std::int64_t plan) {
  return std::unexpected(store::plan_corrupt_error(plan));
}

// Request faults name the offending request member through the "field" parameter.
std::unexpected<AppError> unknown_field(std::string_view field) {
  return std::unexpected(
      store::error_with_param(store::coded_error(ErrorCode::E_UNKNOWN_FIELD), "field", field));
}

// The asked documents in their fixed order; none when the list is empty,
// names something else or names a document twice.
std::optional<std::vector<std::string>> ordered_documents(const std::vector<std::string> &asked) {
  // Walks pack_document_names in their order and keeps each name asked exactly once. A name
  // outside that list is never counted, so the final size check catches it: asked {"glass",
  // "order"} keeps only "glass", size 1 against 2, and gives none.
  if (asked.empty())
    return std::nullopt;
  std::vector<std::string> out;
  for (const std::string_view name : pack_document_names) {
    const auto n = std::count(asked.begin(), asked.end(), name);
    if (n > 1)
      return std::nullopt;
    if (n == 1)
      out.emplace_back(name);
  }
  if (out.size() != asked.size())
    return std::nullopt;
  return out;
}

bool wants(const std::vector<std::string> &documents, std::string_view name) {
  return std::find(documents.begin(), documents.end(), name) != documents.end();
}

// Overflow gives none; callers turn it into a corrupt plan rather than a wrapped count.
std::optional<std::uint64_t> product(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out))
    return std::nullopt;
  return out;
}

std::optional<std::uint64_t> sum(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_add_overflow(a, b, &out))
    return std::nullopt;
  return out;
}

std::expected<std::string, AppError>
pack_setting_text(const std::map<std::string, std::optional<std::string>> &settings,
                  const std::string &name, std::int64_t plan) {
  const auto found = settings.find(name);
  // An absent setting and a stored null are both corrupt.
  if (found == settings.end() || !found->second)
    return corrupt(plan);
  const std::string &text = *found->second;
  // Either trim (start_trim, end_trim) stored as "0mm" answers "0" without parsing; any other
  // value must parse as a length and is converted with nm_to_mm_text.
  if (name.ends_with("trim") && text == "0mm")
    return std::string("0");
  auto quantity = num::parse_quantity(text, num::Dim::length, false);
  if (!quantity || quantity->dim != num::Dim::length)
    return corrupt(plan);
  return num::nm_to_mm_text(quantity->value);
}

std::expected<num::Rational, AppError> read_snapshot_length(const std::string &mm,
                                                            std::int64_t plan) {
  // Snapshot lengths are stored as bare millimetre text, so the unit is appended before parsing:
  // "1200.5" is parsed as "1200.5mm". Text that does not parse, or parses to another dimension, is
  // corrupt.
  auto quantity = num::parse_quantity(mm + "mm", num::Dim::length, true);
  if (!quantity || quantity->dim != num::Dim::length)
    return corrupt(plan);
  return std::move(quantity->value);
}

// Metres of a length in nanometres.
std::string thousandths_to_mm_text(const num::Rational &nm) {
  return num::nm_to_mm_text(nm / num::Rational(1000));
}

// What the lists read of the snapshot, looked up once per pack.
struct Context {
  // Holds a reference to the snapshot, and ordered and accessories point into it, so a Context
  // must not outlive the PackSnapshot it was made from; build_pack_view keeps both in one scope.
  const PackSnapshot &snapshot;
  cutting::PackContext cut;                      // position codes, role names, profiles
  std::vector<const SnapConstruction *> ordered; // by sort key, then id
  // Article id to the snapshot's accessory article; the first article with an id wins.
  std::unordered_map<std::string, const SnapArticle *> accessories;
  std::string language;
  std::int64_t plan = 0;
};

cutting::RoleNames role_names_of(const SnapNames &names) { return {names.fr, names.ar, names.en}; }

std::string role_name(const Context &ctx, const SnapConstruction &c, const std::string &role) {
  // make_context gives every construction id an entry, possibly empty; the fallback to the raw
  // role id covers ids with no entry.
  const auto names = ctx.cut.role_names.find(c.id);
  if (names == ctx.cut.role_names.end())
    return role;
  return cutting::role_display_name(ctx.language, names->second, role);
}

// A manual line without a label of its own goes by its kind's word and its
// number ("Piece 2"), written in English in the plan; the pack names it in
// its own language, with the words the screens use for the kinds.
void add_manual_line_names(const std::vector<core::json::Value> &lines,
                           std::map<std::string, cutting::RoleNames> &names) {
  struct Kind {
    std::string_view kind;
    cutting::RoleNames word;
  };
  // The kind words in French, Arabic and English, in RoleNames order.
  static const Kind kinds[] = {{"piece", {"Pièce", "قطعة", "Piece"}},
                               {"accessory", {"Accessoire", "ملحق", "Accessory"}},
                               {"glass", {"Vitrage", "زجاج", "Glass"}}};
  for (const core::json::Value &line : lines) {
    const core::json::Value *kind = line.find("kind");
    const core::json::Value *label = line.find("label");
    const core::json::Value *article = line.find("article");
    const core::json::Value *n = line.find("n");
    // Lines without a kind text, without an n that reads as u64, or with a label of their own get
    // no generated name.
    if (kind == nullptr || kind->as_string() == nullptr || n == nullptr ||
        n->as_number() == nullptr || !n->as_number()->as_u64() ||
        (label != nullptr && !label->is_null()))
      continue;
    // A glass line that names its article goes by the article's name.
    if (*kind->as_string() == "glass" && article != nullptr && !article->is_null())
      continue;
    // Kinds other than piece, accessory and glass add nothing. The key is the English text the
    // plan writes: kind piece with n 2 is keyed "Piece 2" and shown as "Pièce 2" in French.
    // try_emplace keeps a name the snapshot's roleNames already gave.
    for (const Kind &k : kinds)
      if (k.kind == *kind->as_string()) {
        const std::uint64_t number = *n->as_number()->as_u64();
        names.try_emplace(fmt::format("{} {}", k.word.en, number),
                          cutting::RoleNames{fmt::format("{} {}", k.word.fr, number),
                                             fmt::format("{} {}", k.word.ar, number),
                                             fmt::format("{} {}", k.word.en, number)});
      }
  }
}

Context make_context(const PackSnapshot &snapshot, std::vector<SnapArticle> &profiles,
                     const std::string &language, std::int64_t plan) {
  Context ctx{snapshot, {}, {}, {}, language, plan};
  ctx.cut.plan_id = plan;
  ctx.cut.language = language;
  // For a repeated construction id the first construction's position code and role names are kept;
  // each construction is still listed in ordered.
  for (const auto &c : snapshot.constructions) {
    ctx.ordered.push_back(&c);
    ctx.cut.position_codes.try_emplace(c.id, c.position_code);
    if (!ctx.cut.role_names.contains(c.id)) {
      auto &names = ctx.cut.role_names[c.id];
      for (const auto &[role, n] : c.role_names)
        names.emplace(role, role_names_of(n));
      // Manual line names are added after the stored role names, so stored names win for the same
      // key.
      if (c.lines)
        add_manual_line_names(*c.lines, names);
    }
  }
  // stable_sort keeps snapshot order among constructions with equal sort key and id.
  std::stable_sort(ctx.ordered.begin(), ctx.ordered.end(), [](const auto *a, const auto *b) {
    return std::tie(a->sort_key, a->id) < std::tie(b->sort_key, b->id);
  });
  // Profiles come from the caller's copy, which may carry supplier suffixes, not from the
  // snapshot.
  for (const auto &p : profiles)
    ctx.cut.profiles.try_emplace(p.id, cutting::PackProfile{p.code, p.name});
  for (const auto &a : snapshot.accessories)
    ctx.accessories.try_emplace(a.id, &a);
  return ctx;
}

std::expected<std::vector<RefusedGroup>, AppError> collect_refused_groups(const opt::Plan &plan,
                                                                          const Context &ctx) {
  std::vector<RefusedGroup> out;
  // Only groups with errors go on the cover; a failed profile lookup fails the whole pack.
  for (const auto &group : plan.groups) {
    if (group.errors.empty())
      continue;
    auto profile = cutting::pack_profile(ctx.cut, group.key.profile);
    TOBREK_TRY(profile);
    out.push_back({group.key.profile, profile->code, group.key.colour, group.errors});
  }
  return out;
}

std::expected<std::vector<cutting::CutGroup>, AppError> build_cut_list(const opt::Plan &plan,
                                                                       const Context &ctx) {
  std::vector<cutting::CutGroup> out;
  // One cut group per plan group, in plan order; the first failure ends the build.
  out.reserve(plan.groups.size());
  for (const auto &group : plan.groups) {
    auto rows = cutting::collect_pack_cut_rows(ctx.cut, group);
    TOBREK_TRY(rows);
    out.push_back(std::move(*rows));
  }
  return out;
}

std::expected<std::vector<cutting::PackBars>, AppError>
collect_pack_bars(const cutting::PlanRow &row, const Context &ctx) {
  // Bars are laid out again from the stored plan row with nullopt as the second argument, then
  // each laid-out group is passed with the context to next_pack_cut_group.
  auto laid_out = cutting::lay_out_plan_bars(row, std::nullopt);
  TOBREK_TRY(laid_out);
  std::vector<cutting::PackBars> out;
  out.reserve(laid_out->groups.size());
  for (auto &group : laid_out->groups) {
    auto bars = cutting::next_pack_cut_group(ctx.cut, std::move(group));
    TOBREK_TRY(bars);
    out.push_back(std::move(*bars));
  }
  return out;
}

std::expected<GlassList, AppError> build_pack_glass(const Context &ctx) {
  struct Total {
    std::string width;
    std::string height;
    std::uint64_t quantity = 0;
  };
  // Totals are keyed by parsed width and height, so texts naming the same size share a total while
  // keeping the first text seen for display; the map yields totals in key order.
  std::map<std::pair<num::Rational, num::Rational>, Total> totals;
  GlassList out;
  for (const SnapConstruction *c : ctx.ordered)
    for (const auto &pane : c->results.glass) {
      // Row quantity is panes per unit times construction quantity: 2 panes on a construction of 3
      // give 6, and that 6 is added to its size total.
      auto quantity = product(pane.quantity, c->quantity);
      if (!quantity)
        return corrupt(ctx.plan);
      auto width = read_snapshot_length(pane.width, ctx.plan);
      TOBREK_TRY(width);
      auto height = read_snapshot_length(pane.height, ctx.plan);
      TOBREK_TRY(height);
      auto [at, added] = totals.try_emplace({std::move(*width), std::move(*height)},
                                            Total{pane.width, pane.height, 0});
      auto total = sum(at->second.quantity, *quantity);
      if (!total)
        return corrupt(ctx.plan);
      at->second.quantity = *total;
      out.rows.push_back(GlassRow{c->position_code, role_name(ctx, *c, pane.role), *quantity,
                                  pane.width, pane.height, c->glazing});
    }
  for (auto &[key, total] : totals)
    out.totals.push_back(
        GlassTotal{std::move(total.width), std::move(total.height), total.quantity});
  return out;
}

// One group of the accessory list: count totals piece accessories and length totals length
// accessories, the other staying zero.
struct AccessoryEntry {
  std::string code;
  std::string name;
  std::vector<AccessoryRow> rows;
  std::uint64_t count = 0;
  num::Rational length;
};
using AccessoryKey = std::tuple<std::string, std::string, std::string>;

std::expected<void, AppError> add_accessory_row(std::map<AccessoryKey, AccessoryEntry> &groups,
                                                const SnapArticle &article, std::string_view unit,
                                                AccessoryRow row, std::uint64_t count,
                                                const num::Rational &length, std::int64_t plan) {
  // The key is article code, article id and unit, so the same article used both by piece and by
  // length forms two groups, and groups sort by code first. The first row for a key fixes the
  // group's code and name.
  auto [at, added] =
      groups.try_emplace(AccessoryKey{article.code, article.id, std::string(unit)},
                         AccessoryEntry{article.code, article.name, {}, 0, num::Rational()});
  at->second.rows.push_back(std::move(row));
  auto total = sum(at->second.count, count);
  if (!total)
    return corrupt(plan);
  at->second.count = *total;
  at->second.length += length;
  return {};
}

std::expected<std::vector<AccessoryGroup>, AppError> build_pack_accessories(const Context &ctx) {
  std::map<AccessoryKey, AccessoryEntry> groups;
  const auto article_of = [&ctx](const std::string &id) -> const SnapArticle * {
    const auto found = ctx.accessories.find(id);
    return found == ctx.accessories.end() ? nullptr : found->second;
  };
  for (const SnapConstruction *c : ctx.ordered) {
    for (const auto &accessory : c->results.accessories) {
      // Piece rows show the count per unit and its product with the construction quantity: count 4
      // on quantity 3 gives each "4", total "12".
      auto total = product(accessory.count, c->quantity);
      if (!total)
        return corrupt(ctx.plan);
      AccessoryRow row{c->position_code, role_name(ctx, *c, accessory.role), c->quantity,
                       std::to_string(accessory.count), std::to_string(*total)};
      const SnapArticle *article = article_of(accessory.article_id);
      // An article id not among the snapshot's accessories makes the plan corrupt.
      if (article == nullptr)
        return corrupt(ctx.plan);
      TOBREK_TRY(add_accessory_row(groups, *article, "piece", std::move(row), *total,
                                   num::Rational(), ctx.plan));
    }
    for (const auto &accessory : c->results.length_accessories) {
      auto length = read_snapshot_length(accessory.length, ctx.plan);
      TOBREK_TRY(length);
      // Length rows multiply the stored length by the construction quantity and pass 0 as count,
      // so only the group's length grows.
      num::Rational total = *length * num::Rational::from_uint128(c->quantity);
      // The row's total text goes through thousandths_to_mm_text, so it is three places smaller
      // than the millimetre text of the same length.
      AccessoryRow row{c->position_code, role_name(ctx, *c, accessory.role), c->quantity,
                       accessory.length, thousandths_to_mm_text(total)};
      const SnapArticle *article = article_of(accessory.article_id);
      if (article == nullptr)
        return corrupt(ctx.plan);
      TOBREK_TRY(add_accessory_row(groups, *article, "length", std::move(row), 0, total, ctx.plan));
    }
  }
  std::vector<AccessoryGroup> out;
  out.reserve(groups.size());
  for (auto &[key, entry] : groups) {
    // Each group shows its total in its own unit: the piece count, or the summed length through
    // thousandths_to_mm_text.
    const std::string &unit = std::get<2>(key);
    std::string total =
        unit == "piece" ? std::to_string(entry.count) : thousandths_to_mm_text(entry.length);
    out.push_back(AccessoryGroup{std::move(entry.code), std::move(entry.name), unit,
                                 std::move(total), std::move(entry.rows)});
  }
  return out;
}

// A drawing's own size label when it has one as text, else the stored size.
std::optional<std::string> sheet_size(const SnapConstruction &c, std::string_view label,
                                      const std::optional<std::string> &stored) {
  // A label member that is not text is ignored and the stored size is used.
  if (c.drawing && c.drawing->as_object() != nullptr)
    if (const auto *text = c.drawing->find(label); text != nullptr && text->as_string())
      return *text->as_string();
  return stored;
}

std::vector<ConstructionSheet> build_construction_sheets(const Context &ctx) {
  std::vector<ConstructionSheet> out;
  out.reserve(ctx.ordered.size());
  for (const SnapConstruction *c : ctx.ordered) {
    std::optional<std::string> typology = c->typology_name;
    // Per-language typology names replace the single name; a language other than fr or ar takes
    // the English one.
    if (c->typology_names)
      typology = ctx.language == "fr"   ? c->typology_names->fr
                 : ctx.language == "ar" ? c->typology_names->ar
                                        : c->typology_names->en;
    out.push_back(ConstructionSheet{c->id, c->position_code, std::move(typology), c->quantity,
                                    sheet_size(*c, "widthLabel", c->width),
                                    sheet_size(*c, "heightLabel", c->height), c->colour, c->handing,
                                    c->glazing, c->notes, c->drawing, c->lines});
  }
  return out;
}

PackHeader header_of(const cutting::PlanRow &row, PackPlanState state, const LiveTexts &live,
                     const PackSnapshot &snapshot, const store::Clock &clock) {
  PackHeader h;
  h.customer = live.customer;
  h.project = live.project;
  h.reference = live.reference;
  h.plan_id = row.id;
  h.released = row.released_at.has_value();
  if (row.released_at)
    h.released_at = store::format_date_time(*row.released_at, clock);
  h.printed_at = live.printed_at;
  for (const auto &entry : snapshot.systems) {
    // A single unvalidated system marks the whole pack unvalidated; it also marks example data
    // unless its origin is "supplier", an absent origin included.
    h.unvalidated = h.unvalidated || !entry.view.validated;
    h.example_data = h.example_data || (!entry.view.validated && entry.view.origin != "supplier");
    h.systems.push_back({entry.view.name, entry.view.revision});
    // The first non-empty pinned version gives the engine version.
    if (entry.engine_version && h.engine_version.empty())
      h.engine_version = *entry.engine_version;
  }
  // When no system is pinned at all, the fixed text "0.1.0" is written.
  if (std::none_of(snapshot.systems.begin(), snapshot.systems.end(),
                   [](const auto &e) { return e.engine_version.has_value(); }))
    h.engine_version = "0.1.0";
  h.optimizer_version = row.optimizer_version;
  h.out_of_date = state == PackPlanState::out_of_date;
  return h;
}

} // namespace

std::expected<PackView, AppError> build_pack_view(const cutting::PlanRow &plan, PackPlanState state,
                                                  const LiveTexts &live, const PackRequest &request,
                                                  const store::Clock &clock) {
  // A current plan is always usable, an out-of-date one only once released, and a stale version
  // never; an unparsed plan is refused with the same code.
  const bool usable = state == PackPlanState::current ||
                      (state == PackPlanState::out_of_date && plan.released_at.has_value());
  if (!usable || !plan.parsed)
    return std::unexpected(store::coded_error(ErrorCode::E_PLAN_OUT_OF_DATE));
  auto snapshot = read_pack_snapshot(plan.snapshot);
  if (!snapshot)
    return corrupt(plan.id);

  // A copy, so the supplier suffix does not change the snapshot. Suppliers are compared as text,
  // an empty one included: with two or more distinct values every profile name gains its supplier
  // in brackets, as in "Frame (A)".
  std::vector<SnapArticle> profiles = snapshot->profiles;
  std::set<std::string> suppliers;
  for (const auto &p : profiles)
    suppliers.insert(p.supplier);
  if (suppliers.size() >= 2)
    for (auto &p : profiles)
      p.name += " (" + p.supplier + ")";

  // Duplicate position codes refuse the whole pack, listing them joined by ", ".
  if (!snapshot->duplicate_codes.empty())
    return std::unexpected(
        store::error_with_param(store::coded_error(ErrorCode::E_POSITION_DUPLICATE), "codes",
                                fmt::format("{}", fmt::join(snapshot->duplicate_codes, ", "))));

  const Context ctx = make_context(*snapshot, profiles, request.language, plan.id);
  PackView pack;
  pack.header = header_of(plan, state, live, *snapshot, clock);
  // settings and names pair by index, so kerf, start_trim, end_trim and min_offcut land in their
  // header fields, and the first bad one ends the build.
  std::string *settings[] = {&pack.header.settings.kerf, &pack.header.settings.start_trim,
                             &pack.header.settings.end_trim, &pack.header.settings.min_offcut};
  const std::string names[] = {"kerf", "start_trim", "end_trim", "min_offcut"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto text = pack_setting_text(snapshot->settings, names[i], plan.id);
    TOBREK_TRY(text);
    *settings[i] = std::move(*text);
  }

  const opt::Plan &stored = *plan.parsed;
  auto refused = collect_refused_groups(stored, ctx);
  TOBREK_TRY(refused);
  // The cover is built whatever documents are asked.
  pack.cover = PackCover{snapshot->excluded, std::move(*refused)};
  // Through load_pack_view the list has already been checked, so ordered_documents succeeds;
  // otherwise the asked list is kept as given.
  pack.documents = ordered_documents(request.documents).value_or(request.documents);
  pack.language = request.language;

  // Only asked documents are built; the rest stay unset and are written as null.
  if (wants(pack.documents, "cut_list")) {
    auto list = build_cut_list(stored, ctx);
    TOBREK_TRY(list);
    pack.cut_list = std::move(*list);
  }
  if (wants(pack.documents, "bars")) {
    auto bars = collect_pack_bars(plan, ctx);
    TOBREK_TRY(bars);
    pack.bars = std::move(*bars);
  }
  if (wants(pack.documents, "glass")) {
    auto glass = build_pack_glass(ctx);
    TOBREK_TRY(glass);
    pack.glass = std::move(*glass);
  }
  if (wants(pack.documents, "accessories")) {
    auto accessories = build_pack_accessories(ctx);
    TOBREK_TRY(accessories);
    pack.accessories = std::move(*accessories);
  }
  if (wants(pack.documents, "constructions"))
    pack.constructions = build_construction_sheets(ctx);
  return pack;
}

std::expected<PackView, AppError> load_pack_view(cutting::CutViewContext &ctx,
                                                 const store::Clock &clock,
                                                 const PackRequest &request) {
  // The request is checked before any database read, so a bad list or language costs no query.
  if (!ordered_documents(request.documents))
    return unknown_field("documents");
  if (request.language != "fr" && request.language != "ar" && request.language != "en")
    return unknown_field("language");
  auto project = projects::load_project(ctx.conn, request.project);
  TOBREK_TRY(project);
  if (!*project)
    return std::unexpected(store::not_found_error(request.project));
  auto customer = projects::load_customer(ctx.conn, (*project)->customer_id);
  TOBREK_TRY(customer);
  if (!*customer)
    return std::unexpected(store::not_found_error((*project)->customer_id));

  // A released plan that cannot be read is the answer: the draft is not a
  // stand-in for what was sent to the workshop.
  auto plan = cutting::load_plan(ctx.conn, request.project, cutting::PlanStatus::released);
  TOBREK_TRY(plan);
  if (!*plan) {
    plan = cutting::load_plan(ctx.conn, request.project, cutting::PlanStatus::draft);
    TOBREK_TRY(plan);
    if (!*plan)
      return std::unexpected(store::coded_error(ErrorCode::E_NO_PLAN));
  }
  const cutting::PlanRow &row = **plan;

  // A plan from another optimizer version or snapshot format is stale without computing a digest;
  // otherwise the digest of the current inputs decides between current and out of date.
  PackPlanState state = PackPlanState::stale_version;
  if (row.optimizer_version == opt::optimizer_version && row.snapshot_format == 1) {
    auto digest = cutting::current_plan_input_digest(
        ctx.conn, ctx.systems, ctx.rounding, ctx.row_digests, request.project, row.use_offcuts);
    TOBREK_TRY(digest);
    state = *digest == row.input_digest ? PackPlanState::current : PackPlanState::out_of_date;
  }
  // printedAt is the clock's current time, formatted like releasedAt.
  const LiveTexts live{(*customer)->name, (*project)->name, (*project)->reference,
                       store::format_date_time(store::now_rfc3339(clock), clock)};
  return build_pack_view(row, state, live, request, clock);
}

namespace {

using records::put_i64;
using records::put_list;
using records::put_opt_text;
using records::put_u64;

// An absent value is written as null so the key is always present.
template <class W> void put_opt_value(W &w, const std::optional<core::json::Value> &value) {
  if (value)
    w.value(*value);
  else
    w.null();
}

// Writes keys in a fixed order with camelCase names; optional texts go through put_opt_text and
// numbers through put_i64 or put_u64.
template <class W> void write_header(W &w, const PackHeader &h) {
  w.begin_object();
  w.key("customer").string(h.customer);
  w.key("project").string(h.project);
  w.key("reference");
  put_opt_text(w, h.reference);
  w.key("planId");
  put_i64(w, h.plan_id);
  w.key("released").boolean(h.released);
  w.key("releasedAt");
  put_opt_text(w, h.released_at);
  w.key("printedAt").string(h.printed_at);
  w.key("unvalidated").boolean(h.unvalidated);
  w.key("exampleData").boolean(h.example_data);
  w.key("systems").begin_array();
  for (const auto &s : h.systems) {
    w.begin_object().key("name").string(s.name).key("revision");
    put_u64(w, s.revision);
    w.end_object();
  }
  w.end_array();
  w.key("engineVersion").string(h.engine_version);
  w.key("optimizerVersion").string(h.optimizer_version);
  w.key("outOfDate").boolean(h.out_of_date);
  w.key("settings").begin_object();
  w.key("kerf").string(h.settings.kerf);
  w.key("startTrim").string(h.settings.start_trim);
  w.key("endTrim").string(h.settings.end_trim);
  w.key("minOffcut").string(h.settings.min_offcut);
  w.end_object();
  w.end_object();
}

template <class W> void write_cover(W &w, const PackCover &c) {
  w.begin_object();
  // excluded is written back exactly as read from the snapshot.
  w.key("excluded").value(c.excluded);
  w.key("refused").begin_array();
  for (const auto &g : c.refused) {
    w.begin_object();
    w.key("profile").string(g.profile);
    w.key("profileCode").string(g.profile_code);
    w.key("colour").string(g.colour);
    w.key("errors").begin_array();
    for (const auto &issue : g.errors)
      cutting::write_json(w, issue);
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

template <class W> void write_glass(W &w, const GlassList &g) {
  w.begin_object();
  w.key("rows").begin_array();
  for (const auto &r : g.rows) {
    w.begin_object();
    w.key("position").string(r.position);
    w.key("role").string(r.role);
    w.key("quantity");
    put_u64(w, r.quantity);
    w.key("width").string(r.width);
    w.key("height").string(r.height);
    w.key("glazing");
    put_opt_text(w, r.glazing);
    w.end_object();
  }
  w.end_array();
  w.key("totals").begin_array();
  for (const auto &t : g.totals) {
    w.begin_object();
    w.key("width").string(t.width);
    w.key("height").string(t.height);
    w.key("quantity");
    put_u64(w, t.quantity);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

template <class W> void write_accessory_group(W &w, const AccessoryGroup &g) {
  w.begin_object();
  w.key("code").string(g.code);
  w.key("name").string(g.name);
  w.key("unit").string(g.unit);
  w.key("total").string(g.total);
  w.key("rows").begin_array();
  for (const auto &r : g.rows) {
    w.begin_object();
    w.key("position").string(r.position);
    w.key("role").string(r.role);
    w.key("quantity");
    put_u64(w, r.quantity);
    w.key("each").string(r.each);
    w.key("total").string(r.total);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

template <class W> void write_sheet(W &w, const ConstructionSheet &s) {
  w.begin_object();
  w.key("id");
  put_i64(w, s.id);
  w.key("code").string(s.code);
  w.key("typology");
  put_opt_text(w, s.typology);
  w.key("quantity");
  put_u64(w, s.quantity);
  w.key("width");
  put_opt_text(w, s.width);
  w.key("height");
  put_opt_text(w, s.height);
  w.key("colour");
  put_opt_text(w, s.colour);
  w.key("handing");
  put_opt_text(w, s.handing);
  w.key("glazing");
  put_opt_text(w, s.glazing);
  w.key("notes");
  put_opt_text(w, s.notes);
  w.key("drawing");
  put_opt_value(w, s.drawing);
  w.key("lines");
  // Lines are written as stored values, or null when the snapshot had none.
  if (s.lines) {
    w.begin_array();
    for (const auto &line : *s.lines)
      w.value(line);
    w.end_array();
  } else {
    w.null();
  }
  w.end_object();
}

// A list asked for, or null.
template <class W, class T, class F>
void put_optional_list(W &w, const std::optional<std::vector<T>> &list, F &&write_item) {
  // null marks a document not asked; an asked document with no items is an empty array.
  if (!list) {
    w.null();
    return;
  }
  w.begin_array();
  for (const auto &item : *list)
    write_item(w, item);
  w.end_array();
}

} // namespace

// Writes every top-level key in every case, with null for unbuilt documents; glass is one object
// rather than a list, so it is handled apart.
template <class W> void write_json(W &w, const PackView &pack) {
  w.begin_object();
  w.key("language").string(pack.language);
  w.key("documents").begin_array();
  for (const auto &d : pack.documents)
    w.string(d);
  w.end_array();
  w.key("header");
  write_header(w, pack.header);
  w.key("cover");
  write_cover(w, pack.cover);
  w.key("cutList");
  put_optional_list(w, pack.cut_list, [](W &out, const auto &g) { cutting::write_json(out, g); });
  w.key("bars");
  put_optional_list(w, pack.bars, [](W &out, const auto &g) { cutting::write_json(out, g); });
  w.key("glass");
  if (pack.glass)
    write_glass(w, *pack.glass);
  else
    w.null();
  w.key("accessories");
  put_optional_list(w, pack.accessories,
                    [](W &out, const auto &g) { write_accessory_group(out, g); });
  w.key("constructions");
  put_optional_list(w, pack.constructions, [](W &out, const auto &s) { write_sheet(out, s); });
  w.end_object();
}

TOBREK_ANSWER_WRITER(PackView);

// Runs the same write_json over a text writer and returns the text it built.
std::string write_pack_view_json(const PackView &pack) {
  records::TextWriter w;
  write_json(w, pack);
  return w.take();
}

} // namespace tobrek::app::documents
