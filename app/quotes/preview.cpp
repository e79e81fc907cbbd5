/*
 * Computes a quote preview for a project. It gathers the project's pricing inputs, reads the
 * chosen plan's snapshot leniently to get each construction's sizes, typology and glazing, and
 * prices each costed construction. It then prices each free line, sums the lines into totals with
 * discount and VAT, and adds a workshop view of cost and margin. `devis_preview` builds the cost
 * view and passes its plan snapshot to `compute_devis_lines`. The `write_json` templates write
 * each result type as a JSON object with camel-case keys.
 */
#include "quotes/preview.hpp"

#include <algorithm>
#include <limits>

#include "lines/rows.hpp"
#include "store/format.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::quotes {

namespace typed = core::json::typed;
using core::numbers::Rational;
using costing::round_half_up;
using costing::saturating_add;
using records::Reader;
using records::Status;
using store::AppError;

namespace {

// The snapshot as the quote reads it: lenient, members in any order, every
// member it does not name skipped.
struct QuoteNames {
  std::string fr;
  std::string ar;
  std::string en;
};
// Only `id` is required in the snapshot; every other member may be absent. `inputs` maps an input
// id to its authored text, and "W" and "H" are looked up there for the sizes.
struct QuoteSnapConstruction {
  std::int64_t id = 0;
  std::string system_id;
  std::optional<std::string> typology_id;
  std::optional<std::string> typology_name;
  std::optional<QuoteNames> typology_names;
  std::optional<std::string> width;
  std::optional<std::string> height;
  std::optional<std::string> glazing;
  std::map<std::string, std::string, std::less<>> inputs; // id -> authored
};
struct QuoteSnapshot {
  std::vector<QuoteSnapConstruction> constructions;
};

// All three language names are required once `typologyNames` is present; unknown members are
// skipped.
Status read_quote_names(Reader &r, QuoteNames &out) {
  static constexpr typed::Member<QuoteNames> kMembers[] = {
      {"fr", true, typed::text<&QuoteNames::fr>},
      {"ar", true, typed::text<&QuoteNames::ar>},
      {"en", true, typed::text<&QuoteNames::en>},
  };
  return typed::read_record<QuoteNames>(r, "Names", kMembers, out, typed::Unknown::skip);
}

struct AuthoredInput {
  std::string authored;
};

// Reads an object whose keys are input ids and whose values are records with a required `authored`
// text. The loop ends when `next_key` yields no key.
Status read_quote_inputs(Reader &r, std::map<std::string, std::string, std::less<>> &out) {
  TOBREK_JSON_TRY(records::expect_kind(r, core::json::Kind::object, "a map"));
  TOBREK_JSON_TRY(r.begin_object());
  while (true) {
    const std::size_t at = r.token_start();
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    if (!key->has_value())
      return {};
    std::string name(**key);
    // A repeated input id is a shape error that points at the start of the repeated key, so a
    // second value never silently replaces the first.
    if (out.contains(name))
      return typed::shape_error(r, at, "duplicate input `" + name + "`");
    static constexpr typed::Member<AuthoredInput> kMembers[] = {
        {"authored", true, typed::text<&AuthoredInput::authored>}};
    AuthoredInput input;
    TOBREK_JSON_TRY(
        typed::read_record<AuthoredInput>(r, "Input", kMembers, input, typed::Unknown::skip));
    out.emplace(std::move(name), std::move(input.authored));
  }
}

Status read_quote_construction(Reader &r, QuoteSnapConstruction &out) {
  using C = QuoteSnapConstruction;
  static constexpr typed::Member<C> kMembers[] = {
      {"id", true, typed::i64<&C::id>},
      {"systemId", false, typed::text<&C::system_id>},
      {"typologyId", false, typed::opt_text<&C::typology_id>},
      {"typologyName", false, typed::opt_text<&C::typology_name>},
      {"typologyNames", false, typed::optional<&C::typology_names, read_quote_names>},
      {"width", false, typed::opt_text<&C::width>},
      {"height", false, typed::opt_text<&C::height>},
      {"glazing", false, typed::opt_text<&C::glazing>},
      {"inputs", false, typed::nested<&C::inputs, read_quote_inputs>},
  };
  return typed::read_record<C>(r, "SnapConstruction", kMembers, out, typed::Unknown::skip);
}

// Any read failure, or text left after the record, gives none; the caller turns that into a
// corrupt-plan error for the plan.
std::optional<QuoteSnapshot> read_devis_snapshot(std::string_view text) {
  static constexpr typed::Member<QuoteSnapshot> kMembers[] = {
      {"constructions", true, typed::list<&QuoteSnapshot::constructions, read_quote_construction>}};
  QuoteSnapshot snapshot;
  Reader r(text);
  if (!typed::read_record<QuoteSnapshot>(r, "Snapshot", kMembers, snapshot, typed::Unknown::skip) ||
      !r.finish())
    return std::nullopt;
  return snapshot;
}

// On overflow the result is clamped by sign: opposite signs go to the minimum, equal signs to the
// maximum.
std::int64_t saturating_multiply(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out))
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
  return out;
}

// a − b overflows upward only when b is negative, so that case clamps to the maximum and the other
// to the minimum.
std::int64_t saturating_subtract(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out))
    return b < 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  return out;
}

// The authored text of the input, else the entry's own size text.
std::optional<std::string> size_text(const QuoteSnapConstruction &entry, std::string_view input,
                                     const std::optional<std::string> &fallback) {
  // A present input wins even if its text is empty; the entry's own size is used only when the
  // input is absent.
  if (auto found = entry.inputs.find(input); found != entry.inputs.end())
    return found->second;
  return fallback;
}

// Both sizes must be present and read as exact decimals, otherwise there is no area. The product
// is divided twice by 10^9 as exact rationals, so nothing is rounded here.
std::optional<Rational> area_m2(const std::optional<std::string> &width,
                                const std::optional<std::string> &height) {
  if (!width || !height)
    return std::nullopt;
  auto w = costing::parse_exact_decimal(*width);
  auto h = costing::parse_exact_decimal(*height);
  if (!w || !h)
    return std::nullopt;
  const Rational billion(1000000000);
  return *w * *h / billion / billion;
}

const costing::TypologyRate *specific_rate(const std::vector<costing::TypologyRate> &rates,
                                           const QuoteSnapConstruction &entry) {
  if (!entry.typology_id)
    return nullptr;
  // A specific rate must name both a system and a typology and match the entry on both; the first
  // such rate in the list is used.
  for (const auto &rate : rates)
    if (!rate.system_id.empty() && rate.system_id == entry.system_id && !rate.typology_id.empty() &&
        rate.typology_id == *entry.typology_id)
      return &rate;
  return nullptr;
}

// The default rate is the first one with neither a system nor a typology.
const costing::TypologyRate *default_rate(const std::vector<costing::TypologyRate> &rates) {
  for (const auto &rate : rates)
    if (rate.system_id.empty() && rate.typology_id.empty())
      return &rate;
  return nullptr;
}

std::optional<std::int64_t> rate_of(const costing::TypologyRate *specific,
                                    const costing::TypologyRate *fallback,
                                    std::optional<std::int64_t> costing::TypologyRate::*member) {
  // Each amount is chosen on its own: a specific rate lacking this amount falls back to the
  // default rate's amount, which may itself be none.
  if (specific && specific->*member)
    return specific->*member;
  if (fallback)
    return fallback->*member;
  return std::nullopt;
}

std::optional<std::string> typology_name(const QuoteSnapConstruction &entry, store::Lang lang) {
  // When localized names exist, the name for the language is returned even if empty; the single
  // `typologyName` is used only without them.
  if (entry.typology_names) {
    switch (lang) {
    case store::Lang::fr:
      return entry.typology_names->fr;
    case store::Lang::ar:
      return entry.typology_names->ar;
    case store::Lang::en:
      return entry.typology_names->en;
    }
  }
  return entry.typology_name;
}

std::string basis_word(costing::CostBasis basis) {
  switch (basis) {
  case costing::CostBasis::metre:
    return "m";
  case costing::CostBasis::piece:
    return "u";
  case costing::CostBasis::square_metre:
    return "m2";
  }
  // Any basis value outside the three cases reads as "u".
  return "u";
}

// Only coefficient and markup methods can price a free line from its cost; any other method leaves
// a free line without its own price unpriced.
bool priced_by_cost(const PricingMethod &method) {
  return method.kind == PricingMethod::Kind::coefficient ||
         method.kind == PricingMethod::Kind::markup;
}

// The line's price texts and the running sums, shared by both kinds.
struct Priced {
  std::optional<std::int64_t> unit;
  std::optional<std::int64_t> total;
};

// An unpriced line keeps no price texts and no source. The plain unit price always uses '.' as its
// decimal mark, whatever the language.
void put_price(PreviewLine &line, const Priced &priced, std::string source, store::Lang lang) {
  if (!priced.unit)
    return;
  line.unit_price = records::amount_of(*priced.unit, lang);
  line.unit_price_plain = store::format_plain_money(*priced.unit, '.');
  line.total = records::amount_of(*priced.total, lang);
  line.source = std::move(source);
}

std::optional<Amount> amount_if(const std::optional<std::int64_t> &centimes, store::Lang lang) {
  if (!centimes)
    return std::nullopt;
  return records::amount_of(*centimes, lang);
}

} // namespace

template <class W> void write_json(W &w, const PreviewLine &line) {
  w.begin_object();
  w.key("kind").string(line.kind);
  w.key("id");
  records::put_i64(w, line.id);
  w.key("label").string(line.label);
  w.key("typology");
  records::put_opt_text(w, line.typology);
  w.key("size");
  records::put_opt_text(w, line.size);
  w.key("glazing");
  records::put_opt_text(w, line.glazing);
  w.key("glassNotIncluded").boolean(line.glass_not_included);
  w.key("quantityMilli");
  records::put_i64(w, line.quantity_milli);
  w.key("unitPrice");
  records::put_optional(w, line.unit_price);
  w.key("unitPricePlain");
  records::put_opt_text(w, line.unit_price_plain);
  w.key("total");
  records::put_optional(w, line.total);
  w.key("source");
  records::put_opt_text(w, line.source);
  w.end_object();
}

template <class W> void write_json(W &w, const PrintTotals &totals) {
  w.begin_object();
  w.key("totalHt");
  write_json(w, totals.total_ht);
  w.key("discountBp");
  records::put_i64(w, totals.discount_bp);
  w.key("discountText").string(totals.discount_text);
  w.key("discount");
  write_json(w, totals.discount);
  w.key("netHt");
  write_json(w, totals.net_ht);
  w.key("vatBp");
  records::put_i64(w, totals.vat_bp);
  w.key("vatText").string(totals.vat_text);
  w.key("vat");
  write_json(w, totals.vat);
  w.key("ttc");
  write_json(w, totals.ttc);
  w.end_object();
}

template <class W> void write_json(W &w, const OptionsView &options) {
  w.begin_object();
  w.key("variant");
  records::put_opt_text(w, options.variant);
  w.key("discountBp");
  records::put_i64(w, options.discount_bp);
  w.key("discountText").string(options.discount_text);
  w.key("showDrawing").boolean(options.show_drawing);
  w.key("showComponents").boolean(options.show_components);
  w.end_object();
}

template <class W> void write_json(W &w, const WorkshopLine &line) {
  w.begin_object();
  w.key("kind").string(line.kind);
  w.key("id");
  records::put_i64(w, line.id);
  w.key("cost");
  records::put_optional(w, line.cost);
  w.key("margin");
  records::put_optional(w, line.margin);
  w.key("costBasis");
  records::put_opt_text(w, line.cost_basis);
  w.end_object();
}

template <class W> void write_json(W &w, const Workshop &workshop) {
  w.begin_object();
  w.key("lines");
  records::put_list(w, workshop.lines);
  w.key("cost");
  write_json(w, workshop.cost);
  w.key("margin");
  write_json(w, workshop.margin);
  w.key("unknownCostLines");
  records::put_u64(w, workshop.unknown_cost_lines);
  w.key("marginPartial").boolean(workshop.margin_partial);
  w.end_object();
}

template <class W> void write_json(W &w, const Preview &preview) {
  w.begin_object();
  w.key("planId");
  records::put_i64(w, preview.plan_id);
  w.key("released").boolean(preview.released);
  w.key("outOfDate").boolean(preview.out_of_date);
  w.key("costIncomplete").boolean(preview.cost_incomplete);
  w.key("lines");
  records::put_list(w, preview.lines);
  w.key("totals");
  write_json(w, preview.totals);
  w.key("noPrice").begin_array();
  for (const std::string &label : preview.no_price)
    w.string(label);
  w.end_array();
  w.key("options");
  write_json(w, preview.options);
  w.key("workshop");
  write_json(w, preview.workshop);
  w.key("pricingSaved").boolean(preview.pricing_saved);
  w.end_object();
}

TOBREK_ANSWER_WRITER(PreviewLine);
TOBREK_ANSWER_WRITER(PrintTotals);
TOBREK_ANSWER_WRITER(OptionsView);
TOBREK_ANSWER_WRITER(WorkshopLine);
TOBREK_ANSWER_WRITER(Workshop);
TOBREK_ANSWER_WRITER(Preview);

// Each amount becomes a formatted amount for the language, and the two rates keep their basis
// points next to their texts.
PrintTotals print_totals(const TotalsFigures &figures, store::Lang lang) {
  return PrintTotals{records::amount_of(figures.total_ht, lang),
                     figures.discount_bp,
                     store::format_basis_points(figures.discount_bp, lang),
                     records::amount_of(figures.discount, lang),
                     records::amount_of(figures.net_ht, lang),
                     figures.vat_bp,
                     store::format_basis_points(figures.vat_bp, lang),
                     records::amount_of(figures.vat, lang),
                     records::amount_of(figures.ttc, lang)};
}

// Loads every input in turn and returns the first failure. Price overrides and glass items are
// keyed by construction id and hold only the constructions that have them.
std::expected<DevisInputs, AppError> load_devis_inputs(store::Connection &conn,
                                                       std::int64_t project_id) {
  DevisInputs inputs;
  auto articles = costing::load_articles(conn);
  TOBREK_TRY(articles);
  inputs.articles = std::move(*articles);
  auto constructions = lines::load_project_constructions(conn, project_id);
  TOBREK_TRY(constructions);
  for (const auto &row : *constructions) {
    if (row.price_override_centimes)
      inputs.price_overrides.emplace(row.id, *row.price_override_centimes);
    if (row.glass_item_id)
      inputs.glass_items.emplace(row.id, *row.glass_item_id);
  }
  auto rates = costing::load_typology_rates(conn);
  TOBREK_TRY(rates);
  inputs.rates = std::move(*rates);
  auto free_lines = costing::load_project_lines(conn, project_id);
  TOBREK_TRY(free_lines);
  inputs.lines = std::move(*free_lines);
  auto pricing = costing::load_pricing_context(conn);
  TOBREK_TRY(pricing);
  inputs.pricing = std::move(*pricing);
  auto settings = get_devis_settings(conn);
  TOBREK_TRY(settings);
  inputs.settings = std::move(*settings);
  auto options = load_project_devis(conn, project_id);
  TOBREK_TRY(options);
  inputs.options = std::move(*options);
  auto saved = devis_settings_saved(conn);
  TOBREK_TRY(saved);
  inputs.pricing_saved = *saved;
  return inputs;
}

std::expected<Preview, AppError> compute_devis_lines(const DevisInputs &inputs,
                                                     const costing::JobCost &cost,
                                                     std::string_view snapshot_text,
                                                     store::Lang lang) {
  // The snapshot must read, and each costed construction must be found in it; either failure
  // reports the plan as corrupt.
  auto snapshot = read_devis_snapshot(snapshot_text);
  if (!snapshot)
    return std::unexpected(store::plan_corrupt_error(cost.plan_id));
  const PricingMethod &method = inputs.settings.method;
  Preview preview;
  preview.plan_id = cost.plan_id;
  preview.released = cost.released;
  preview.out_of_date = cost.out_of_date;
  preview.cost_incomplete = cost.incomplete;
  std::int64_t total_ht = 0;
  const costing::TypologyRate *fallback = default_rate(inputs.rates);

  for (const costing::ConstructionCost &construction : cost.constructions) {
    auto entry =
        std::ranges::find(snapshot->constructions, construction.id, &QuoteSnapConstruction::id);
    if (entry == snapshot->constructions.end())
      return std::unexpected(store::plan_corrupt_error(cost.plan_id));
    // Sizes come from the authored "W" and "H" inputs first, then from the entry's width and
    // height.
    const auto width = size_text(*entry, "W", entry->width);
    const auto height = size_text(*entry, "H", entry->height);
    // A negative quantity counts as 0, and a zero quantity gives a zero unit cost instead of a
    // division by zero. Example: a total of 30000 centimes over 3 pieces is an exact unit cost of
    // 10000.
    const std::int64_t quantity = std::max<std::int64_t>(construction.quantity, 0);
    const Rational unit_cost =
        quantity == 0 ? Rational(0) : Rational(construction.total.centimes) / Rational(quantity);
    Priced priced;
    std::string source = "method";
    // An override price for the construction bypasses the method and the rates entirely.
    if (auto set = inputs.price_overrides.find(construction.id);
        set != inputs.price_overrides.end()) {
      priced.unit = set->second;
      source = "override";
    } else {
      // The method receives the unit cost, the area (none when a size is missing or unreadable)
      // and the square-metre and unit sell rates, each chosen specific-first.
      const costing::TypologyRate *specific = specific_rate(inputs.rates, *entry);
      priced.unit = costing::price_by_basis(
          method, unit_cost, area_m2(width, height),
          rate_of(specific, fallback, &costing::TypologyRate::sell_m2_centimes),
          rate_of(specific, fallback, &costing::TypologyRate::sell_unit_centimes));
    }
    if (priced.unit)
      priced.total = saturating_multiply(*priced.unit, quantity);

    PreviewLine line;
    line.kind = "construction";
    line.id = construction.id;
    line.label = construction.position;
    line.typology = typology_name(*entry, lang);
    if (width && height)
      line.size = *width + " \u00d7 " + *height;
    line.glazing = entry->glazing;
    // The glass is marked as not included when the construction's position is among the cost's
    // unpriced glass positions.
    line.glass_not_included = std::ranges::find(cost.glass_not_priced, construction.position) !=
                              cost.glass_not_priced.end();
    // The quantity is written in thousandths, so 3 pieces become 3000.
    line.quantity_milli = saturating_multiply(quantity, 1000);
    put_price(line, priced, std::move(source), lang);
    // An unpriced construction is listed by position in `no_price` and adds nothing to the HT
    // total.
    if (!priced.unit)
      preview.no_price.push_back(construction.position);
    else
      total_ht = saturating_add(total_ht, *priced.total);
    preview.lines.push_back(std::move(line));

    WorkshopLine shop;
    shop.kind = "construction";
    shop.id = construction.id;
    shop.cost = construction.total;
    // A construction's cost is always shown, but its margin only when it has a total price.
    if (priced.total)
      shop.margin =
          records::amount_of(saturating_subtract(*priced.total, construction.total.centimes), lang);
    preview.workshop.lines.push_back(std::move(shop));
  }

  std::int64_t free_cost = 0;
  for (const ProjectLine &free : inputs.lines) {
    // Internal lines are left out of both the quote lines and the workshop figures.
    if (free.internal)
      continue;
    // Free-line quantities are stored in thousandths: 2500 means 2.5.
    const Rational q = Rational(free.quantity) / Rational(1000);
    std::optional<Rational> unit_cost;
    std::optional<std::string> cost_basis;
    // The line's own unit cost wins. Otherwise a known article is costed by its price unit, and
    // the basis text is the rounded cost, " / ", then m, u or m2.
    if (free.unit_cost_centimes) {
      unit_cost = Rational(*free.unit_cost_centimes);
    } else if (free.item_id) {
      if (auto article = inputs.articles.find(*free.item_id); article != inputs.articles.end()) {
        auto outcome = costing::cost_by_price_unit(inputs.pricing, article->second, std::nullopt);
        if (const auto *unit = std::get_if<costing::UnitCost>(&outcome)) {
          unit_cost = unit->cost;
          cost_basis = store::format_money(round_half_up(unit->cost), lang) + " / " +
                       basis_word(unit->basis);
        }
      }
    }
    Priced priced;
    std::string source = "line";
    // The line's own unit price wins, with source "line"; otherwise the method prices it only when
    // it is cost-based and a unit cost is known.
    if (free.unit_price_centimes) {
      priced.unit = free.unit_price_centimes;
    } else if (priced_by_cost(method) && unit_cost) {
      priced.unit =
          costing::price_by_basis(method, *unit_cost, std::nullopt, std::nullopt, std::nullopt);
      source = "method";
    }
    if (priced.unit)
      priced.total = round_half_up(Rational(*priced.unit) * q);
    std::optional<std::int64_t> cost_total;
    if (unit_cost)
      cost_total = round_half_up(*unit_cost * q);

    PreviewLine line;
    line.kind = "free";
    line.id = free.id;
    line.label = free.label;
    line.quantity_milli = free.quantity;
    put_price(line, priced, std::move(source), lang);
    if (!priced.unit)
      preview.no_price.push_back(free.label);
    else
      total_ht = saturating_add(total_ht, *priced.total);
    preview.lines.push_back(std::move(line));

    WorkshopLine shop;
    shop.kind = "free";
    shop.id = free.id;
    shop.cost = amount_if(cost_total, lang);
    if (priced.total && cost_total)
      shop.margin = records::amount_of(saturating_subtract(*priced.total, *cost_total), lang);
    shop.cost_basis = std::move(cost_basis);
    preview.workshop.lines.push_back(std::move(shop));
    // Only priced lines count toward the workshop: with a known cost they add to the free cost,
    // without one they raise `unknown_cost_lines`, which makes the margin partial.
    if (priced.total) {
      if (cost_total)
        free_cost = saturating_add(free_cost, *cost_total);
      else
        ++preview.workshop.unknown_cost_lines;
    }
  }

  TotalsFigures figures;
  figures.total_ht = total_ht;
  // The discount comes from the project's options, or 0 without them. VAT is taken on the HT total
  // after the discount, and TTC is that net plus VAT.
  figures.discount_bp = inputs.options ? inputs.options->discount_bp : 0;
  figures.discount = costing::ratio_of(total_ht, figures.discount_bp);
  figures.net_ht = saturating_subtract(total_ht, figures.discount);
  figures.vat_bp = inputs.settings.vat_bp;
  figures.vat = costing::ratio_of(figures.net_ht, figures.vat_bp);
  figures.ttc = saturating_add(figures.net_ht, figures.vat);
  preview.totals = print_totals(figures, lang);

  // The workshop cost is the cost view's consumed total plus the priced free lines' known costs;
  // the margin is measured against the discounted HT total.
  const std::int64_t workshop_cost = saturating_add(cost.consumed_total.centimes, free_cost);
  preview.workshop.cost = records::amount_of(workshop_cost, lang);
  preview.workshop.margin =
      records::amount_of(saturating_subtract(figures.net_ht, workshop_cost), lang);
  preview.workshop.margin_partial = preview.workshop.unknown_cost_lines > 0;

  OptionsView &options = preview.options;
  // The settings give the defaults, and project options replace a flag only when it is set. The
  // discount text is recomputed from the options' discount, which is 0 without options.
  options.show_drawing = inputs.settings.show_drawing;
  options.show_components = inputs.settings.show_components;
  if (inputs.options) {
    options.variant = inputs.options->variant;
    options.discount_bp = inputs.options->discount_bp;
    options.show_drawing = inputs.options->show_drawing.value_or(options.show_drawing);
    options.show_components = inputs.options->show_components.value_or(options.show_components);
  }
  options.discount_text = store::format_basis_points(options.discount_bp, lang);
  preview.pricing_saved = inputs.pricing_saved;
  return preview;
}

// The cost view is built first, and its chosen plan's snapshot supplies the per-construction
// details; the inputs are read on the same connection.
std::expected<Preview, AppError> devis_preview(cutting::CutViewContext &ctx,
                                               std::int64_t project_id, store::Lang lang) {
  auto view = costing::build_cost_view(ctx, project_id, lang);
  TOBREK_TRY(view);
  auto inputs = load_devis_inputs(ctx.conn, project_id);
  TOBREK_TRY(inputs);
  return compute_devis_lines(*inputs, view->cost, view->plan.chosen_plan.snapshot, lang);
}

} // namespace tobrek::app::quotes
