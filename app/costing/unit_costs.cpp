/*
 * Turns stored article rows and prices into exact rational unit costs, with rounding to centimes
 * only in a few helpers. load_articles and load_pricing_context read rows once into in-memory
 * maps. article_unit_cost resolves a reference to an article and hands it to cost_by_price_unit.
 * That function picks a basis and divisor from the article's kind and price unit, then looks up a
 * price for the colour's finish or falls back to the price without a finish. It then applies the
 * family discount and surcharge. Each failure is recorded in a MissingPrices set, so a repeated
 * failure appears once.
 */
#include "costing/unit_costs.hpp"

#include <limits>

#include "numbers/quantity.hpp"
#include "pricing/families.hpp"
#include "pricing/finishes.hpp"
#include "pricing/prices.hpp"
#include "store/format.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::costing {

namespace {

using core::numbers::BigInt;
using core::numbers::Dim;
using pricing::ItemKind;

// Basis-point denominator: 10000 bp is 100 %.
constexpr std::int64_t ten_thousand = 10000;

// Exact 10^exponent; an exponent of zero or below gives 1. It is used with 18 to turn nanometres
// squared into square metres.
Rational pow10(int exponent) {
  BigInt n = 1;
  for (int i = 0; i < exponent; ++i)
    n = n * BigInt(10);
  return Rational(n);
}

std::optional<Rational> authored_length(std::string_view text) {
  auto q = core::numbers::parse_quantity(text, Dim::length, false);
  if (!q)
    return std::nullopt;
  return q->value;
}

// Kilograms per metre in thousandths, 0.001 to 100 000 000 kg.
std::optional<std::int64_t> kg_per_m_thousandths(const ItemRow &article) {
  if (!article.kg_per_m)
    return std::nullopt;
  // Reads three decimals into thousandths, so a weight of 1.5 kg/m becomes 1500. Rejecting
  // anything below 1 keeps the 1000 / l divisor below from dividing by zero.
  auto read = store::parse_decimal_entry(*article.kg_per_m, '.', 3, store::quantity_codes);
  if (!read || *read < 1 || *read > 100'000'000'000)
    return std::nullopt;
  return *read;
}

// Requiring a positive pack size keeps every pack divisor non-zero.
bool has_pack(const ItemRow &article) { return article.pack_size && *article.pack_size > 0; }

// The unit cost is the price divided by divisor. A 6 m bar at 3000 centimes gives 500 per metre.
// At 400 per kg and l = 1500, the divisor is 2/3, giving 600 per metre.
struct BasisRule {
  CostBasis basis;
  Rational divisor;
};

// The basis and divisor of the article's kind and price unit, none when
// refused.
std::optional<BasisRule> basis_of(const ItemRow &a) {
  const std::string_view unit = a.price_unit;
  // For an accessory, measuring by length decides whether m or piece is allowed and what basis a
  // pack gets.
  const bool by_length = a.measure == "length";
  switch (a.kind) {
  case ItemKind::profile:
    if (unit == "m")
      return BasisRule{CostBasis::metre, Rational(1)};
    if (unit == "bar") {
      if (auto metres = bar_length_metres(a))
        return BasisRule{CostBasis::metre, *metres};
      return std::nullopt;
    }
    if (unit == "kg") {
      if (auto l = kg_per_m_thousandths(a))
        return BasisRule{CostBasis::metre, Rational::from_fraction(1000, *l)};
      return std::nullopt;
    }
    return std::nullopt;
  case ItemKind::accessory:
    if (unit == "m" && by_length)
      return BasisRule{CostBasis::metre, Rational(1)};
    if (unit == "pack" && has_pack(a))
      return BasisRule{by_length ? CostBasis::metre : CostBasis::piece, Rational(*a.pack_size)};
    if (unit == "piece" && !by_length)
      return BasisRule{CostBasis::piece, Rational(1)};
    return std::nullopt;
  case ItemKind::glass:
    if (unit == "m2")
      return BasisRule{CostBasis::square_metre, Rational(1)};
    return std::nullopt;
  case ItemKind::other:
    if (unit == "piece")
      return BasisRule{CostBasis::piece, Rational(1)};
    if (unit == "pack" && has_pack(a))
      return BasisRule{CostBasis::piece, Rational(*a.pack_size)};
    return std::nullopt;
  }
  // Reached only for a kind value outside the listed cases.
  return std::nullopt;
}

// A colour counts only when it is known and has a finish, and a price for that finish wins.
// Otherwise, including for an unknown colour, the price without a finish is used.
std::optional<std::int64_t> price_of(const PricingContext &ctx, std::int64_t id,
                                     std::optional<std::string_view> colour) {
  if (colour) {
    if (auto c = ctx.colours.find(*colour); c != ctx.colours.end() && c->second) {
      if (auto p = ctx.prices.find({id, c->second}); p != ctx.prices.end())
        return p->second;
    }
  }
  if (auto p = ctx.prices.find({id, std::nullopt}); p != ctx.prices.end())
    return p->second;
  return std::nullopt;
}

} // namespace

const Rational &nm_per_metre() {
  // Function-local static, built once on first call.
  static const Rational value(core::numbers::nm_per_m);
  return value;
}

std::expected<Articles, store::AppError> load_articles(store::Connection &conn) {
  auto rows = pricing::load_all_items(conn);
  TOBREK_TRY(rows);
  Articles out;
  for (ItemRow &row : *rows) {
    const std::int64_t id = row.id;
    // A later row with the same id replaces the earlier one. Rows are moved, so the loaded vector
    // is left holding moved-from rows.
    out.insert_or_assign(id, std::move(row));
  }
  return out;
}

std::expected<PricingContext, store::AppError> load_pricing_context(store::Connection &conn) {
  auto prices = pricing::load_all_prices(conn);
  TOBREK_TRY(prices);
  auto families = pricing::load_price_families(conn);
  TOBREK_TRY(families);
  auto colours = pricing::load_colours(conn);
  TOBREK_TRY(colours);
  PricingContext ctx;
  for (const auto &p : *prices)
    ctx.prices.insert_or_assign({p.item_id, p.finish_id}, p.amount_centimes);
  for (const auto &f : *families)
    ctx.families.insert_or_assign(f.id, std::pair{f.discount_bp, f.surcharge_bp});
  for (const auto &c : *colours)
    ctx.colours.insert_or_assign(c.name, c.finish_id);
  return ctx;
}

CostOutcome cost_by_price_unit(const PricingContext &ctx, const ItemRow &article,
                               std::optional<std::string_view> colour) {
  // The basis is checked before any price lookup, so an article with an unusable unit is refused
  // even when it has no price.
  auto rule = basis_of(article);
  if (!rule)
    return UnitRefusal{article.code, article.price_unit};
  auto amount = price_of(ctx, article.id, colour);
  if (!amount)
    return NoPrice{};
  // With no family, or a family id not loaded, both rates stay 0 and the factor is the plain
  // price.
  std::pair<std::int64_t, std::int64_t> rates{0, 0};
  if (article.family_id) {
    if (auto f = ctx.families.find(*article.family_id); f != ctx.families.end())
      rates = f->second;
  }
  return UnitCost{family_price_factor(*amount, rates.first, rates.second) / rule->divisor,
                  rule->basis};
}

Rational family_price_factor(std::int64_t centimes, std::int64_t discount_bp,
                             std::int64_t surcharge_bp) {
  // Kept exact. With 1000 centimes, a 1000 bp discount and a 500 bp surcharge: 1000 × 9000 × 10500
  // / 10^8 = 945.
  return Rational(centimes) * Rational(ten_thousand - discount_bp) *
         Rational(ten_thousand + surcharge_bp) / Rational(ten_thousand * ten_thousand);
}

std::optional<Rational> bar_length_metres(const ItemRow &article) {
  if (!article.bar_lengths)
    return std::nullopt;
  auto value = core::json::parse_json(*article.bar_lengths);
  const core::json::Array *items = value ? value->as_array() : nullptr;
  // The text must parse as a JSON array holding exactly one string; any other shape gives none.
  if (items == nullptr || items->size() != 1 || items->front().as_string() == nullptr)
    return std::nullopt;
  auto nm = authored_length(*items->front().as_string());
  if (!nm)
    return std::nullopt;
  // Nanometres divided by 10^9, so a length of 6000 mm gives 6 metres.
  return *nm / Rational(core::numbers::nm_per_m);
}

std::optional<std::int64_t> parse_article_id(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  // An empty text or a lone sign is refused. Leading zeros and a plus sign are accepted; spaces
  // are not.
  if (i == text.size())
    return std::nullopt;
  // Accumulated as a negative number, whose range holds the minimum too.
  std::int64_t value = 0;
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9')
      return std::nullopt;
    const int d = c - '0';
    // Division truncates toward zero, which rounds this negative bound up. The test therefore
    // refuses exactly when value × 10 − d would fall below the minimum.
    if (value < (min + d) / 10)
      return std::nullopt;
    value = value * 10 - d;
  }
  if (negative)
    return value;
  // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
  // refused.
  if (value == min)
    return std::nullopt;
  return -value;
}

std::optional<CostedArticle> article_unit_cost(const PricingContext &ctx, const Articles &articles,
                                               ArticleRef ref, std::string_view report,
                                               std::string_view colour,
                                               std::optional<CostBasis> wanted,
                                               MissingPrices &missing) {
  std::optional<std::int64_t> id;
  if (const auto *text = std::get_if<std::string_view>(&ref))
    id = parse_article_id(*text);
  else
    id = std::get<std::int64_t>(ref);
  // Text that is not a valid id is treated like an id with no article, and is reported under the
  // caller's report text.
  const auto found = id ? articles.find(*id) : articles.end();
  if (found == articles.end()) {
    missing.insert({std::string(report), std::string(colour), std::nullopt});
    return std::nullopt;
  }
  const ItemRow &article = found->second;
  auto outcome = cost_by_price_unit(
      ctx, article, colour.empty() ? std::nullopt : std::optional<std::string_view>(colour));
  if (std::holds_alternative<NoPrice>(outcome)) {
    missing.insert({article.code, std::string(colour), std::nullopt});
    return std::nullopt;
  }
  const auto *unit = std::get_if<UnitCost>(&outcome);
  // When wanted is none, any basis is accepted.
  if (unit == nullptr || (wanted && unit->basis != *wanted)) {
    missing.insert({article.code, std::string(colour), article.price_unit});
    return std::nullopt;
  }
  // The pointer refers into articles, which std::map keeps in place until that entry is erased or
  // the map is destroyed.
  return CostedArticle{&article, *unit};
}

std::optional<Rational> parse_exact_decimal(std::string_view text) {
  if (auto nm = authored_length(text))
    return nm;
  // A text that carries its own unit parses on the first try; a bare number such as 1200 is
  // retried as 1200 mm.
  return authored_length(std::string(text) + "mm");
}

std::optional<Rational> parse_exact_nm(std::string_view text) {
  return core::numbers::rational_from_text(text);
}

Rational cost_amount_product(const Rational &width_nm, const Rational &height_nm,
                             const UnitCost &unit) {
  // 1 m by 0.5 m gives 10^9 × 5 × 10^8 / 10^18 = 0.5 m², and at 2000 centimes per m² that is 1000.
  return width_nm * height_nm * unit.cost / pow10(18);
}

bool sold_by_pack(const ItemRow &article) {
  return article.price_unit == "pack" && has_pack(article);
}

Rational pack_unit_cost(const ItemRow &article, const UnitCost &unit, const Rational &quantity) {
  if (!sold_by_pack(article))
    return unit.cost * quantity;
  const Rational size(*article.pack_size);
  // The unit cost is already per piece or metre, so a pack of 10 and a quantity of 23 cost three
  // whole packs: 30 × cost.
  return unit.cost * core::numbers::rational_ceil(quantity / size) * size;
}

std::int64_t round_half_up(const Rational &x) {
  // Halves go toward positive infinity: 2.5 becomes 3 and −2.5 becomes −2. A result outside the
  // signed 64-bit range is clamped to its limit.
  const Rational floored = core::numbers::rational_floor(x + Rational::from_fraction(1, 2));
  if (auto v = floored.to_int64())
    return *v;
  return floored.sign() < 0 ? std::numeric_limits<std::int64_t>::min()
                            : std::numeric_limits<std::int64_t>::max();
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  // A sum can overflow only when a and b share a sign, so the sign of b picks the limit to clamp
  // to.
  if (!__builtin_add_overflow(a, b, &sum))
    return sum;
  return b < 0 ? std::numeric_limits<std::int64_t>::min()
               : std::numeric_limits<std::int64_t>::max();
}

std::int64_t ratio_of(std::int64_t centimes, std::int64_t basis_points) {
  // 1999 centimes at 1250 bp gives 249.875, which rounds to 250.
  return round_half_up(Rational(centimes) * Rational(basis_points) / Rational(ten_thousand));
}

std::optional<std::int64_t> price_by_basis(const PricingMethod &method, const Rational &cost,
                                           const std::optional<Rational> &area_m2,
                                           std::optional<std::int64_t> sell_m2_centimes,
                                           std::optional<std::int64_t> sell_unit_centimes) {
  switch (method.kind) {
  case PricingMethod::Kind::coefficient:
    // A value of 12500 multiplies the cost by 1.25. For markup, 2000 bp multiplies it by 1.2.
    return round_half_up(cost * Rational(method.value) / Rational(ten_thousand));
  case PricingMethod::Kind::markup:
    return round_half_up(cost * Rational(ten_thousand + method.value) / Rational(ten_thousand));
  // The per_m2 and fixed methods ignore cost. The fixed rate is returned as is, without rounding.
  case PricingMethod::Kind::per_m2:
    if (!area_m2 || !sell_m2_centimes)
      return std::nullopt;
    return round_half_up(*area_m2 * Rational(*sell_m2_centimes));
  case PricingMethod::Kind::fixed:
    if (!sell_unit_centimes)
      return std::nullopt;
    return *sell_unit_centimes;
  }
  return std::nullopt;
}

std::optional<std::int64_t> manual_line_value_at(const GlassItems &glass_items,
                                                 const ManualGlassItems &manual_glass_items,
                                                 std::int64_t construction, bool manual,
                                                 std::size_t index) {
  if (manual) {
    auto lines = manual_glass_items.find(construction);
    // For a manual construction the pane is chosen by index, and the entry found may itself be
    // none when that line has no article.
    if (lines == manual_glass_items.end() || index >= lines->second.size())
      return std::nullopt;
    return lines->second[index];
  }
  // For any other construction the index is ignored, and every pane gets the same glass article.
  if (auto g = glass_items.find(construction); g != glass_items.end())
    return g->second;
  return std::nullopt;
}

} // namespace tobrek::app::costing
