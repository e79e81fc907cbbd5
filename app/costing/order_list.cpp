/*
 * Turns a project's current plan and its snapshot into an order list grouped by supplier.
 * gather_needs first reads every construction's results, multiplying accessory pieces, gasket
 * lengths and panes by the construction quantity and summing them into Needs; an unreadable length
 * or pane side fails the whole list before any line is made. add_bars then counts the plan's new
 * bars per profile, colour and length, and add_stock turns each need into one line. Builder holds
 * the inputs and a map of suppliers by name, and its price() fills a line's amount while keeping
 * that supplier's running total or its incomplete flag.
 */
#include "costing/order_list.hpp"

#include <map>
#include <set>
#include <tuple>

#include "projects/project_rows.hpp"
#include "store/time.hpp"
#include "store/try.hpp"

namespace tobrek::app::costing {

namespace {

using core::numbers::exact_decimal_text;
using core::numbers::nm_to_mm_text;
using core::numbers::rational_ceil;
using core::numbers::rational_to_text;
using store::AppError;

// The running total stays in centimes and becomes an Amount only at the end, and only when prices
// are asked.
struct Supplier {
  SupplierOrder order;
  std::int64_t total = 0;
};

struct Builder {
  const OrderInputs &in;
  std::map<std::string, Supplier> suppliers;

  // The reference must parse as an article id and exist among the articles; a snapshot-local id
  // such as "s/x" or an unknown number gives null, and the caller lists it as not listed.
  const ItemRow *resolve(std::string_view reference) const {
    auto id = parse_article_id(reference);
    if (!id)
      return nullptr;
    auto it = in.articles.find(*id);
    return it == in.articles.end() ? nullptr : &it->second;
  }

  // The map creates a supplier on first use, so suppliers come out sorted by name, "Alpha" before
  // "Zeta".
  Supplier &supplier_of(const ItemRow &article) {
    Supplier &s = suppliers[article.supplier];
    s.order.supplier = article.supplier;
    return s;
  }

  // The line's net price, when prices are asked and the article has a unit
  // cost on the basis the line needs; otherwise the supplier's total is
  // incomplete. `amount` turns the unit cost into the line's exact amount.
  template <class F>
  std::optional<Amount> price(Supplier &s, const ItemRow &article, std::string_view colour,
                              CostBasis basis, F &&amount) {
    // Without prices no supplier is ever marked incomplete.
    if (!in.with_prices)
      return std::nullopt;
    auto outcome =
        cost_by_price_unit(in.pricing, article,
                           colour.empty() ? std::nullopt : std::optional<std::string_view>(colour));
    const auto *unit = std::get_if<UnitCost>(&outcome);
    // An outcome that is no unit cost, or a unit cost on another basis than the line's, leaves the
    // line unpriced and the supplier incomplete.
    if (unit == nullptr || unit->basis != basis) {
      s.order.incomplete = true;
      return std::nullopt;
    }
    // Each line is rounded half up once and the total sums rounded lines: two 6 m bars and one 6.5
    // m bar at 500 a metre give 6000 + 3250 = 9250.
    const std::int64_t centimes = round_half_up(amount(*unit));
    s.total = saturating_add(s.total, centimes);
    return records::amount_of(centimes, in.lang);
  }
};

using StockKey = std::pair<std::int64_t, std::string>;
using PaneKey = std::tuple<std::int64_t, Rational, Rational>;

// Keys are article id and colour, or article id and exact sides for panes, so needs merge across
// constructions and std::map order fixes the line order, by article id then colour.
struct Needs {
  std::map<StockKey, Rational> pieces;
  std::map<StockKey, Rational> lengths; // nanometres
  std::map<PaneKey, Rational> panes;
};

// Constructions without results add nothing; counts are multiplied by the construction quantity,
// so 20 handles in A (quantity 1) and 1 in B (quantity 3) need 23.
std::expected<void, AppError> gather_needs(const OrderInputs &in, const Builder &b,
                                           const Snapshot &snapshot, Needs &needs,
                                           std::set<std::string> &not_listed,
                                           std::vector<std::string> &glass_not_ordered) {
  const std::int64_t plan_id = in.plan.chosen_plan.id;
  for (const SnapConstruction &c : snapshot.constructions) {
    if (!c.results)
      continue;
    const Rational q(c.quantity);
    const std::string colour = c.colour.value_or("");
    for (const SnapAccessory &a : c.results->accessories) {
      const ItemRow *article = a.article_id ? b.resolve(*a.article_id) : nullptr;
      if (article == nullptr) {
        // An accessory without any article id is listed as "", one with a snapshot-local id by its
        // snapshot code.
        not_listed.insert(accessory_report(snapshot, a.article_id));
        continue;
      }
      needs.pieces[{article->id, colour}] += Rational(static_cast<std::int64_t>(a.count)) * q;
    }
    for (const SnapLength &l : c.results->length_accessories) {
      auto nm = parse_exact_nm(l.exact_nm);
      // An unreadable length fails the list even when its article would not resolve.
      if (!nm)
        return std::unexpected(store::plan_corrupt_error(plan_id));
      const ItemRow *article = l.article_id ? b.resolve(*l.article_id) : nullptr;
      if (article == nullptr) {
        not_listed.insert(accessory_report(snapshot, l.article_id));
        continue;
      }
      needs.lengths[{article->id, colour}] += *nm * q;
    }
    // A construction enters glass_not_ordered once however many of its panes lack an article.
    bool unordered = false;
    for (std::size_t i = 0; i < c.results->glass.size(); ++i) {
      const SnapGlass &pane = c.results->glass[i];
      // The pane's article comes from the construction's glass item, or for a manual construction
      // from its glass line at the pane's index; none, or one missing from the articles, leaves
      // the pane unordered.
      auto article =
          manual_line_value_at(in.constructions.glass_items, in.constructions.manual_glass_items,
                               c.id, c.kind == "manual", i);
      if (!article || !in.articles.contains(*article)) {
        unordered = true;
        continue;
      }
      auto width = pane_side(plan_id, pane.width_exact_nm, pane.width);
      TOBREK_TRY(width);
      auto height = pane_side(plan_id, pane.height_exact_nm, pane.height);
      TOBREK_TRY(height);
      // Panes of one article and exact size add up across constructions; colour does not split
      // them.
      needs.panes[{*article, std::move(*width), std::move(*height)}] +=
          q * Rational(static_cast<std::int64_t>(pane.quantity));
    }
    if (unordered)
      glass_not_ordered.push_back(c.position_code);
  }
  return {};
}

void add_bars(Builder &b, const opt::Plan &plan, std::set<std::string> &not_listed) {
  // A group whose profile is no article is listed by its raw key, such as "77". Only new bars are
  // counted, so offcut bars are never ordered; the counts map orders lines by length, shorter
  // first, and the supplier is only created when a group has a new bar.
  for (const opt::GroupPlan &group : plan.groups) {
    const ItemRow *article = b.resolve(group.key.profile);
    if (article == nullptr) {
      not_listed.insert(group.key.profile);
      continue;
    }
    std::map<std::uint64_t, std::uint64_t> counts;
    for (const opt::BarPlan &bar : group.bars) {
      if (const auto *fresh = std::get_if<opt::SourceNew>(&bar.source))
        ++counts[fresh->length];
    }
    for (const auto &[length, count] : counts) {
      Supplier &s = b.supplier_of(*article);
      const Rational metres = Rational::from_uint128(length) / nm_per_metre();
      auto price = b.price(s, *article, group.key.colour, CostBasis::metre, [&](const UnitCost &u) {
        // Two 6 m bars at 500 a metre: 6 × 2 × 500 = 6000.
        return u.cost * metres * Rational(static_cast<std::int64_t>(count));
      });
      s.order.bars.push_back({article->code, article->name, group.key.colour,
                              nm_to_mm_text(Rational::from_uint128(length)), count,
                              std::move(price)});
    }
  }
}

void add_stock(Builder &b, const Needs &needs) {
  // Pieces sold by the pack order ceil(needed / pack_size) packs, 23 handles in packs of ten
  // ordering 3; otherwise the quantity is what is needed, as pieces.
  for (const auto &[key, needed] : needs.pieces) {
    const ItemRow &article = b.in.articles.at(key.first);
    Supplier &s = b.supplier_of(article);
    const bool pack = sold_by_pack(article);
    const std::string quantity =
        pack ? rational_to_text(rational_ceil(needed / Rational(*article.pack_size)))
             : rational_to_text(needed);
    auto price = b.price(s, article, key.second, CostBasis::piece,
                         [&](const UnitCost &u) { return pack_unit_cost(article, u, needed); });
    s.order.accessories.push_back({article.code, article.name, key.second, pack ? "pack" : "piece",
                                   rational_to_text(needed), quantity, std::move(price)});
  }
  for (const auto &[key, nm] : needs.lengths) {
    const ItemRow &article = b.in.articles.at(key.first);
    Supplier &s = b.supplier_of(article);
    // Gasket needs are in metres; rolls of pack_size metres round up, 12.5 m in 50 m rolls
    // ordering one, otherwise the quantity is the metres needed.
    const Rational metres = nm / nm_per_metre();
    const bool roll = sold_by_pack(article);
    const std::string needed = exact_decimal_text(metres);
    const std::string quantity =
        roll ? rational_to_text(rational_ceil(metres / Rational(*article.pack_size))) : needed;
    auto price = b.price(s, article, key.second, CostBasis::metre,
                         [&](const UnitCost &u) { return pack_unit_cost(article, u, metres); });
    s.order.gaskets.push_back({article.code, article.name, key.second, roll ? "roll" : "m", needed,
                               quantity, std::move(price)});
  }
  // Square nanometres per square metre, to state the glass area in m².
  static const Rational nm2_per_m2 = nm_per_metre() * nm_per_metre();
  for (const auto &[key, count] : needs.panes) {
    const auto &[id, width, height] = key;
    const ItemRow &article = b.in.articles.at(id);
    Supplier &s = b.supplier_of(article);
    auto price = b.price(s, article, "", CostBasis::square_metre, [&](const UnitCost &u) {
      return cost_amount_product(width, height, u) * count;
    });
    // A negative pane count orders no panes.
    const std::uint64_t panes =
        count.sign() < 0 ? 0 : static_cast<std::uint64_t>(count.to_int64().value_or(0));
    // The area column is width × height × count in m², two panes of 1200 × 1000 mm giving 2.4.
    s.order.glass.push_back(
        {article.code, article.name, nm_to_mm_text(width), nm_to_mm_text(height), panes,
         exact_decimal_text(width * height * count / nm2_per_m2), std::move(price)});
  }
}

} // namespace

std::expected<OrderList, AppError> build_order_list(const OrderInputs &in) {
  const cutting::PlanRow &plan = in.plan.chosen_plan;
  // The snapshot is checked before any need is read, and its error is the answer.
  auto snapshot = checked_snapshot(plan);
  TOBREK_TRY(snapshot);
  Builder b{in, {}};
  std::set<std::string> not_listed;
  OrderList out;
  Needs needs;
  TOBREK_TRY(gather_needs(in, b, *snapshot, needs, not_listed, out.glass_not_ordered));
  add_bars(b, *plan.parsed, not_listed);
  add_stock(b, needs);
  // Suppliers leave in name order; the total is set only with prices, otherwise it keeps the
  // order's default.
  for (auto &[name, s] : b.suppliers) {
    if (in.with_prices)
      s.order.total = records::amount_of(s.total, in.lang);
    out.suppliers.push_back(std::move(s.order));
  }
  out.plan_id = plan.id;
  out.released = plan.released_at.has_value();
  out.out_of_date = in.plan.outdated;
  out.with_prices = in.with_prices;
  // The set gives the not-listed references sorted and once each.
  out.not_listed.assign(not_listed.begin(), not_listed.end());
  return out;
}

std::expected<OrderList, AppError> load_order_list(cutting::CutViewContext &ctx,
                                                   std::int64_t project_id, store::Lang lang,
                                                   bool with_prices) {
  // Every costing source is loaded first; the first failure is returned as is.
  auto sources = load_costing_sources(ctx, project_id);
  TOBREK_TRY(sources);
  return build_order_list({sources->plan, sources->pricing, sources->articles,
                           sources->constructions, lang, with_prices});
}

std::expected<OrderDoc, AppError> order_print_data(cutting::CutViewContext &ctx,
                                                   const store::Clock &clock,
                                                   std::int64_t project_id, store::Lang lang,
                                                   bool with_prices) {
  // The project and then its customer must exist; each missing one is not found with its own id.
  auto project = projects::load_project(ctx.conn, project_id);
  TOBREK_TRY(project);
  if (!*project)
    return std::unexpected(store::not_found_error(project_id));
  auto customer = projects::load_customer(ctx.conn, (*project)->customer_id);
  TOBREK_TRY(customer);
  if (!*customer)
    return std::unexpected(store::not_found_error((*project)->customer_id));
  // The print time comes from the given clock, in local time, and is taken before the order list
  // is loaded.
  const std::string printed_at = store::format_local(clock, clock.now(), "%Y-%m-%d %H:%M");
  auto order = load_order_list(ctx, project_id, lang, with_prices);
  TOBREK_TRY(order);
  return OrderDoc{std::string(store::lang_text(lang)),
                  (*customer)->name,
                  (*project)->name,
                  (*project)->reference,
                  printed_at,
                  std::move(*order)};
}

} // namespace tobrek::app::costing
