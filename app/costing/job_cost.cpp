/*
 * Prices a project's chosen cutting plan: what each construction consumes (profile material,
 * accessories, gaskets, glass, labour), what must be bought, and the totals by category.
 * compute_job_cost checks and reads the plan snapshot, then spreads each profile group's consumed
 * bar length over the constructions by their cut lengths, then costs each construction's own
 * results and labour, then the internal project lines. cost_group and cost_results share one
 * Working record, which collects sums, purchases and missing prices. Sums stay exact as Rational
 * and are rounded to centimes once per part, and totals add with saturation. build_cost_view loads
 * the sources, rates and project lines in that order and stops at the first failure.
 */
#include "costing/job_cost.hpp"

#include <map>
#include <set>

#include "cutting/bar_views.hpp"
#include "numbers/quantity.hpp"
#include "store/format.hpp"
#include "store/row_reader.hpp"
#include "store/try.hpp"

namespace tobrek::app::costing {

namespace {

using core::numbers::uint128;
using store::AppError;

// The exact sums of one construction, rounded once at the end.
struct ConstructionSums {
  // The construction's share of the consumed bar cost, waste included; waste below is the part of
  // that share not in its pieces, so it is shown but never added to the total again.
  Rational material;
  Rational waste;
  Rational accessories;
  Rational gaskets;
  Rational glass;
};

// What is bought of one article in one colour.
struct Purchase {
  // Points into the articles of JobCostInputs, which must outlive the purchase maps.
  const ItemRow *article = nullptr;
  UnitCost unit;
  Rational quantity;
};
using Purchases = std::map<std::pair<std::int64_t, std::string>, Purchase>;

struct GlassPurchase {
  const ItemRow *article = nullptr;
  Rational cost;
};

// Holds references to the inputs and the snapshot, so it must not outlive either; missing collects
// what article_unit_cost reports as unpriced across all steps.
struct Working {
  const JobCostInputs &in;
  const Snapshot &snapshot;
  std::int64_t plan_id;
  MissingPrices missing;
  std::map<std::int64_t, ConstructionSums> sums;
  std::vector<std::int64_t> group_wastes;
  std::vector<PurchaseLine> purchase;
  Purchases accessories;
  Purchases lengths;
  std::map<std::int64_t, GlassPurchase> glass;

  Amount amount(std::int64_t centimes) const { return records::amount_of(centimes, in.lang); }
};

AppError label_corrupt(std::int64_t plan_id, const std::string &label) {
  return store::error_with_param(store::plan_corrupt_error(plan_id), "label", label);
}

void add_purchase(Purchases &purchases, const CostedArticle &costed, const std::string &colour,
                  const Rational &quantity) {
  // The first sighting of an article and colour fixes its unit; later ones only add quantity.
  auto [it, fresh] = purchases.try_emplace({costed.article->id, colour});
  if (fresh) {
    it->second.article = costed.article;
    it->second.unit = costed.unit;
  }
  it->second.quantity += quantity;
}

// Example with a metre being 10^9 nm: one new 6 m bar, cuts of 2 m for construction 1 and 1 m for
// construction 2, and a kept 2 m offcut. Consumed is 4 m and waste 1 m; at 1000 centimes per
// metre, material is 4000 and waste 1000, split 2/3 and 1/3. The purchase line is 6000.
std::expected<void, AppError> cost_group(Working &w, const std::set<std::int64_t> &ids,
                                         const opt::GroupPlan &group) {
  std::map<std::int64_t, uint128> pieces;
  uint128 piece_total = 0;
  uint128 source = 0;
  uint128 kept = 0;
  uint128 bought = 0;
  for (const opt::BarPlan &bar : group.bars) {
    for (const opt::Cut &cut : bar.cuts) {
      // A label that does not split, or names a construction absent from the snapshot, makes the
      // whole cost fail as a corrupt plan.
      auto label = cutting::split_cut_label(cut.label);
      if (!label || !ids.contains(label->construction))
        return std::unexpected(label_corrupt(w.plan_id, cut.label));
      pieces[label->construction] += cut.length;
      piece_total += cut.length;
    }
    // Every source counts as consumed; only a SourceNew bar counts as bought.
    std::visit(
        [&](const auto &s) {
          source += s.length;
          if constexpr (std::is_same_v<std::decay_t<decltype(s)>, opt::SourceNew>)
            bought += s.length;
        },
        bar.source);
    // Only a kept offcut is taken off the consumption; any other leftover is charged as used.
    if (const auto *offcut = std::get_if<opt::LeftoverOffcut>(&bar.leftover))
      kept += offcut->length;
  }
  auto costed = article_unit_cost(w.in.pricing, w.in.articles, std::string_view(group.key.profile),
                                  group.key.profile, group.key.colour, CostBasis::metre, w.missing);
  // An unpriced profile adds no material, waste or purchase line for the group; its labels were
  // still checked above.
  if (!costed)
    return {};
  const Rational &unit = costed->unit.cost;
  const Rational consumed = Rational::from_uint128(source) - Rational::from_uint128(kept);
  const Rational consumed_cost = unit * consumed / nm_per_metre();
  const Rational waste_cost =
      unit * (consumed - Rational::from_uint128(piece_total)) / nm_per_metre();
  // With no cut length there are no shares to divide by; the group's waste is still recorded
  // below.
  if (piece_total > 0) {
    const Rational total = Rational::from_uint128(piece_total);
    for (const auto &[construction, length] : pieces) {
      const Rational share = Rational::from_uint128(length) / total;
      ConstructionSums &sums = w.sums[construction];
      sums.material += consumed_cost * share;
      sums.waste += waste_cost * share;
    }
  }
  // Rounded per group, and the job's waste is the sum of these, not of the per-construction waste.
  w.group_wastes.push_back(round_half_up(waste_cost));
  w.purchase.push_back(
      {"profiles", costed->article->code, group.key.colour,
       w.amount(round_half_up(Rational::from_uint128(bought) * unit / nm_per_metre()))});
  return {};
}

// The results of one construction; true when a pane has no glass article.
std::expected<bool, AppError> cost_results(Working &w, const SnapConstruction &c,
                                           ConstructionSums &sums) {
  // A construction without results costs nothing here and reports no missing glass.
  if (!c.results)
    return false;
  const Rational q(c.quantity);
  const std::string colour = c.colour.value_or("");
  for (const SnapAccessory &a : c.results->accessories) {
    const std::string ref = a.article_id.value_or("");
    auto costed = article_unit_cost(w.in.pricing, w.in.articles, std::string_view(ref),
                                    accessory_report(w.snapshot, a.article_id), colour,
                                    CostBasis::piece, w.missing);
    if (!costed)
      continue;
    // Counts per construction are multiplied by the construction's quantity.
    const Rational count = Rational(static_cast<std::int64_t>(a.count)) * q;
    sums.accessories += costed->unit.cost * count;
    add_purchase(w.accessories, *costed, colour, count);
  }
  for (const SnapLength &l : c.results->length_accessories) {
    // An unreadable length fails the whole cost rather than being skipped like an unpriced
    // article.
    auto nm = parse_exact_nm(l.exact_nm);
    if (!nm)
      return std::unexpected(store::plan_corrupt_error(w.plan_id));
    const std::string ref = l.article_id.value_or("");
    auto costed = article_unit_cost(w.in.pricing, w.in.articles, std::string_view(ref),
                                    accessory_report(w.snapshot, l.article_id), colour,
                                    CostBasis::metre, w.missing);
    if (!costed)
      continue;
    const Rational metres = *nm * q / nm_per_metre();
    sums.gaskets += costed->unit.cost * metres;
    add_purchase(w.lengths, *costed, colour, metres);
  }
  bool unpriced_glass = false;
  // Pane i is priced with the glass article at position i of the construction's glass list, the
  // manual list for a manual construction; a pane without one flags the construction and is
  // skipped.
  for (std::size_t i = 0; i < c.results->glass.size(); ++i) {
    const SnapGlass &pane = c.results->glass[i];
    auto article =
        manual_line_value_at(w.in.constructions.glass_items, w.in.constructions.manual_glass_items,
                             c.id, c.kind == "manual", i);
    if (!article) {
      unpriced_glass = true;
      continue;
    }
    // A side that does not read fails the whole cost.
    auto width = pane_side(w.plan_id, pane.width_exact_nm, pane.width);
    TOBREK_TRY(width);
    auto height = pane_side(w.plan_id, pane.height_exact_nm, pane.height);
    TOBREK_TRY(height);
    auto costed = article_unit_cost(w.in.pricing, w.in.articles, *article, "", "",
                                    CostBasis::square_metre, w.missing);
    if (!costed)
      continue;
    // Area times unit, times the pane count, times the construction quantity.
    const Rational cost = cost_amount_product(*width, *height, costed->unit) *
                          Rational(static_cast<std::int64_t>(pane.quantity)) * q;
    sums.glass += cost;
    // Glass purchases are kept per article only, without colour.
    auto &bought = w.glass[*article];
    bought.article = costed->article;
    bought.cost += cost;
  }
  return unpriced_glass;
}

std::int64_t sum_of(std::initializer_list<std::int64_t> amounts) {
  std::int64_t total = 0;
  for (std::int64_t a : amounts)
    total = saturating_add(total, a);
  return total;
}

// Map order gives one line per article id and colour, each priced once from its summed quantity
// through pack_unit_cost.
void append_purchases(Working &w, const Purchases &purchases, const char *category) {
  for (const auto &[key, bought] : purchases) {
    w.purchase.push_back(
        {category, bought.article->code, key.second,
         w.amount(round_half_up(pack_unit_cost(*bought.article, bought.unit, bought.quantity)))});
  }
}

} // namespace

std::expected<std::vector<TypologyRate>, AppError> load_typology_rates(store::Connection &conn) {
  // NULL system and typology come back as empty text, which construction_labour reads as the
  // default rate.
  auto stmt = conn.cached(
      "SELECT COALESCE(system_id, ''), COALESCE(typology_id, ''), labour_basis, labour_centimes, "
      "sell_m2_centimes, sell_unit_centimes FROM typology_rates ORDER BY COALESCE(system_id, ''), "
      "COALESCE(typology_id, '')");
  TOBREK_TRY(stmt);
  std::vector<TypologyRate> out;
  for (;;) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      return out;
    TypologyRate rate;
    store::RowReader r(**stmt);
    r.take(rate.system_id);
    r.take(rate.typology_id);
    r.take(rate.labour_basis);
    r.take(rate.labour_centimes);
    r.take(rate.sell_m2_centimes);
    r.take(rate.sell_unit_centimes);
    // RowReader keeps the first failure of any take, checked once after all of them.
    if (r.error())
      return std::unexpected(std::move(*r.error()));
    out.push_back(std::move(rate));
  }
}

std::expected<std::vector<ProjectLine>, AppError> load_project_lines(store::Connection &conn,
                                                                     std::int64_t project_id) {
  // Quantities are in thousandths: compute_job_cost divides them by 1000.
  auto stmt = conn.cached("SELECT id, project_id, sort_key, item_id, label, quantity, unit, "
                          "unit_price_centimes, unit_cost_centimes, internal\n"
                          "FROM project_lines WHERE project_id = ?1 ORDER BY sort_key");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, project_id);
  std::vector<ProjectLine> out;
  for (;;) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      return out;
    ProjectLine line;
    std::int64_t internal = 0;
    store::RowReader r(**stmt);
    r.take(line.id);
    r.take(line.project_id);
    r.take(line.sort_key);
    r.take(line.item_id);
    r.take(line.label);
    r.take(line.quantity);
    r.take(line.unit);
    r.take(line.unit_price_centimes);
    r.take(line.unit_cost_centimes);
    r.take(internal);
    if (r.error())
      return std::unexpected(std::move(*r.error()));
    line.internal = internal != 0;
    out.push_back(std::move(line));
  }
}

// Takes the first rate with labour matching both system and typology, else the first rate with
// labour where both are blank; none gives nullopt.
std::optional<Rational> construction_labour(const std::vector<TypologyRate> &rates,
                                            const SnapConstruction &c, std::int64_t q) {
  const std::string typology = c.typology_id.value_or("");
  const TypologyRate *rate = nullptr;
  for (const TypologyRate &r : rates) {
    if (r.labour_centimes && r.system_id == c.system_id && r.typology_id == typology) {
      rate = &r;
      break;
    }
  }
  // Runs only when no exact rate was found, and stops after the first default it takes.
  for (const TypologyRate &r : rates) {
    if (rate != nullptr)
      break;
    if (r.labour_centimes && r.system_id.empty() && r.typology_id.empty())
      rate = &r;
  }
  if (rate == nullptr)
    return std::nullopt;
  const Rational centimes(*rate->labour_centimes);
  // Any basis other than "m2" charges per piece: 3000 centimes for 2 pieces is 6000.
  if (rate->labour_basis != "m2")
    return centimes * Rational(q);
  // An authored W or H input overrides the construction's size; the code treats sides as
  // nanometres.
  auto side = [&](const char *input, const std::optional<std::string> &fallback) {
    std::optional<std::string> text = fallback;
    if (auto i = c.inputs.find(input); i != c.inputs.end())
      text = i->second.authored;
    return text ? parse_exact_decimal(*text) : std::nullopt;
  };
  auto width = side("W", c.width);
  auto height = side("H", c.height);
  // A missing or unreadable side gives no labour, and the construction is listed as without
  // labour.
  if (!width || !height)
    return std::nullopt;
  static const Rational nm2_per_m2 = nm_per_metre() * nm_per_metre();
  // Example: 1.2 m by 1 m at 5000 centimes per m² gives 6000 per piece, times q.
  return centimes * *width * *height / nm2_per_m2 * Rational(q);
}

std::expected<JobCost, AppError> compute_job_cost(const JobCostInputs &in) {
  const cutting::PlanRow &plan = in.plan.chosen_plan;
  auto snapshot = checked_snapshot(plan);
  TOBREK_TRY(snapshot);
  std::set<std::int64_t> ids;
  for (const SnapConstruction &c : snapshot->constructions)
    ids.insert(c.id);

  // Groups run before any construction, so each construction's sums already hold its profile share
  // when its results are added.
  Working w{in, *snapshot, plan.id, {}, {}, {}, {}, {}, {}, {}};
  for (const opt::GroupPlan &group : plan.parsed->groups)
    TOBREK_TRY(cost_group(w, ids, group));

  JobCost out;
  std::int64_t m = 0, a = 0, g = 0, v = 0, l = 0, e = 0;
  for (const SnapConstruction &c : snapshot->constructions) {
    // A construction with no cuts starts here from zero sums.
    ConstructionSums &sums = w.sums[c.id];
    auto unpriced_glass = cost_results(w, c, sums);
    TOBREK_TRY(unpriced_glass);
    if (*unpriced_glass)
      out.glass_not_priced.push_back(c.position_code);
    auto labour = construction_labour(in.rates, c, c.quantity);
    if (!labour)
      out.no_labour.push_back(c.position_code);
    for (const SnapLine &line : c.lines) {
      if (line.kind == "other")
        out.not_costed.push_back({c.position_code, line.label.value_or("")});
    }
    // Each part is rounded on its own and the total sums the rounded parts, so it may differ by a
    // centime from rounding the exact sum.
    const std::int64_t parts[] = {round_half_up(sums.material), round_half_up(sums.accessories),
                                  round_half_up(sums.gaskets), round_half_up(sums.glass),
                                  labour ? round_half_up(*labour) : 0};
    const std::int64_t total = sum_of({parts[0], parts[1], parts[2], parts[3], parts[4]});
    // Rounded half up: a total of 1001 over 2 pieces gives 501; a quantity below 1 gives 0.
    const std::int64_t unit =
        c.quantity < 1 ? 0 : round_half_up(Rational(total) / Rational(c.quantity));
    out.constructions.push_back({c.id, c.position_code, c.quantity, w.amount(parts[0]),
                                 w.amount(parts[1]), w.amount(parts[2]), w.amount(parts[3]),
                                 w.amount(parts[4]), w.amount(total), w.amount(unit),
                                 w.amount(round_half_up(sums.waste))});
    m = saturating_add(m, parts[0]);
    a = saturating_add(a, parts[1]);
    g = saturating_add(g, parts[2]);
    v = saturating_add(v, parts[3]);
    l = saturating_add(l, parts[4]);
  }

  append_purchases(w, w.accessories, "accessories");
  append_purchases(w, w.lengths, "gaskets");
  for (const auto &[id, bought] : w.glass)
    w.purchase.push_back({"glass", bought.article->code, "", w.amount(round_half_up(bought.cost))});

  // Only internal project lines become extras; a line's own unit cost comes before its item's
  // price.
  for (const ProjectLine &line : in.lines) {
    if (!line.internal)
      continue;
    Rational cost;
    if (line.unit_cost_centimes) {
      cost = Rational(*line.unit_cost_centimes) * Rational(line.quantity) / Rational(1000);
    } else if (!line.item_id) {
      out.not_costed.push_back({"", line.label});
      continue;
    } else if (auto costed = article_unit_cost(in.pricing, in.articles, *line.item_id, line.label,
                                               "", std::nullopt, w.missing)) {
      // An item that does not price leaves cost at zero, and the extra is still listed at 0.
      cost = costed->unit.cost * Rational(line.quantity) / Rational(1000);
    }
    const std::int64_t rounded = round_half_up(cost);
    out.extras.push_back({line.label, w.amount(rounded)});
    e = saturating_add(e, rounded);
  }

  std::int64_t pp = 0, pa = 0, pg = 0, pv = 0;
  // Any category other than the first three counts as glass.
  for (const PurchaseLine &line : w.purchase) {
    std::int64_t &sum = line.category == "profiles"      ? pp
                        : line.category == "accessories" ? pa
                        : line.category == "gaskets"     ? pg
                                                         : pv;
    sum = saturating_add(sum, line.amount.centimes);
  }
  // Labour and extras are bought exactly as consumed.
  const std::tuple<const char *, std::int64_t, std::int64_t> categories[] = {
      {"profiles", m, pp}, {"accessories", a, pa}, {"gaskets", g, pg},
      {"glass", v, pv},    {"labour", l, l},       {"extras", e, e}};
  for (const auto &[name, consumed, bought] : categories)
    out.categories.push_back({name, w.amount(consumed), w.amount(bought)});

  std::int64_t waste = 0;
  for (std::int64_t group : w.group_wastes)
    waste = saturating_add(waste, group);
  out.plan_id = plan.id;
  out.released = plan.released_at.has_value();
  out.out_of_date = in.plan.outdated;
  out.purchase = std::move(w.purchase);
  out.consumed_total = w.amount(sum_of({m, a, g, v, l, e}));
  out.purchase_total = w.amount(sum_of({pp, pa, pg, pv, l, e}));
  out.waste = w.amount(waste);
  // Waste in basis points of the profile material: waste 1000 on material 4000 gives 2500; no
  // material gives 0.
  out.waste_bp = m >= 1 ? round_half_up(Rational(waste) * Rational(10000) / Rational(m)) : 0;
  out.waste_text = store::format_basis_points(out.waste_bp, in.lang);
  out.missing.assign(w.missing.begin(), w.missing.end());
  // The cost is incomplete as soon as any article lacked a price.
  out.incomplete = !out.missing.empty();
  return out;
}

std::expected<CostView, AppError> build_cost_view(cutting::CutViewContext &ctx,
                                                  std::int64_t project_id, store::Lang lang) {
  // Sources, rates, then lines; the first failure is the answer, and the plan is returned beside
  // the cost.
  auto sources = load_costing_sources(ctx, project_id);
  TOBREK_TRY(sources);
  auto rates = load_typology_rates(ctx.conn);
  TOBREK_TRY(rates);
  auto lines = load_project_lines(ctx.conn, project_id);
  TOBREK_TRY(lines);
  auto cost = compute_job_cost({sources->plan, sources->articles, sources->constructions,
                                sources->pricing, *rates, *lines, lang});
  TOBREK_TRY(cost);
  return CostView{std::move(*cost), std::move(sources->plan)};
}

} // namespace tobrek::app::costing
