// The workshop's prices as exact costs: the prices, price families and
// colours of one request gathered in memory, the unit cost of an article on
// the basis its use needs (per metre, per piece, per square metre), and the
// small exact operations the job cost, the order list and the quotes share.
// Nothing here writes, and nothing is rounded until a caller asks for
// centimes.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "numbers/rational.hpp"
#include "pricing/items.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::costing {

using core::numbers::Rational;
using pricing::ItemRow;

// 10^9: nanometres in a metre.
const Rational &nm_per_metre();

// Every article of the workspace by id.
using Articles = std::map<std::int64_t, ItemRow>;

std::expected<Articles, store::AppError> load_articles(store::Connection &conn);

struct PricingContext {
  // (article, finish or none) -> centimes; the finish-less price of an
  // article is its first key.
  std::map<std::pair<std::int64_t, std::optional<std::int64_t>>, std::int64_t> prices;
  // family -> (discount, surcharge) in basis points.
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> families;
  // colour name -> its finish.
  std::map<std::string, std::optional<std::int64_t>, std::less<>> colours;
};

// Prices, then families, then colours: three reads, the first failure the
// answer.
std::expected<PricingContext, store::AppError> load_pricing_context(store::Connection &conn);

enum class CostBasis : std::uint8_t { metre, piece, square_metre };

// Centimes per one unit of the basis, exact.
struct UnitCost {
  Rational cost;
  CostBasis basis = CostBasis::piece;
  bool operator==(const UnitCost &) const = default;
};

struct NoPrice {
  bool operator==(const NoPrice &) const = default;
};

// The article's price unit cannot be a cost for its kind.
struct UnitRefusal {
  std::string article; // code
  std::string unit;    // price unit
  bool operator==(const UnitRefusal &) const = default;
};

using CostOutcome = std::variant<UnitCost, NoPrice, UnitRefusal>;

// An article left without a cost in one request. `unit` is the price unit
// for a refusal or a basis that does not fit, none otherwise.
struct MissingPrice {
  std::string article;
  std::string colour;
  std::optional<std::string> unit;
  // Article, colour, then unit (none first), all by bytes.
  auto operator<=>(const MissingPrice &) const = default;
  bool operator==(const MissingPrice &) const = default;
};
using MissingPrices = std::set<MissingPrice>;

// The kind and price unit decide the basis before any price is looked up,
// so a refused unit is told even without a price.
CostOutcome cost_by_price_unit(const PricingContext &ctx, const ItemRow &article,
                               std::optional<std::string_view> colour);

// price × (10000 − discount) / 10000 × (10000 + surcharge) / 10000.
Rational family_price_factor(std::int64_t centimes, std::int64_t discount_bp,
                             std::int64_t surcharge_bp);

// The one bar length of the article in metres; none without exactly one
// readable length with its unit.
std::optional<Rational> bar_length_metres(const ItemRow &article);

// How a plan or snapshot names an article (decimal text), or an id known.
using ArticleRef = std::variant<std::string_view, std::int64_t>;

struct CostedArticle {
  const ItemRow *article = nullptr;
  UnitCost unit;
};

// The article and its unit cost for one use, or none after recording one
// MissingPrice: {report, colour} for a reference that names no article,
// {code, colour} without a price, {code, colour, price unit} for a refusal or
// a basis other than `wanted`. An empty colour is no colour.
std::optional<CostedArticle> article_unit_cost(const PricingContext &ctx, const Articles &articles,
                                               ArticleRef ref, std::string_view report,
                                               std::string_view colour,
                                               std::optional<CostBasis> wanted,
                                               MissingPrices &missing);

// A signed 64-bit decimal id: optional sign, digits only, no overflow.
std::optional<std::int64_t> parse_article_id(std::string_view text);

// An authored length in nanometres; a bare number is millimetres.
std::optional<Rational> parse_exact_decimal(std::string_view text);

// Exact nanometres as stored in a snapshot: "n" or "n/d".
std::optional<Rational> parse_exact_nm(std::string_view text);

// width × height × cost per m² ÷ 10^18 (nanometres to square metres).
Rational cost_amount_product(const Rational &width_nm, const Rational &height_nm,
                             const UnitCost &unit);

// True when the article is bought in whole packs (or rolls).
bool sold_by_pack(const ItemRow &article);

// The purchase cost of a quantity (pieces, or metres for a length article):
// rounded up to whole packs for an article sold by the pack.
Rational pack_unit_cost(const ItemRow &article, const UnitCost &unit, const Rational &quantity);

// floor(x + 1/2), clamped to the signed 64-bit range: money to centimes.
std::int64_t round_half_up(const Rational &x);

// Sum of centimes that stays at the signed 64-bit limits.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);

// round_half_up(amount × basis points ÷ 10000).
std::int64_t ratio_of(std::int64_t centimes, std::int64_t basis_points);

// How a quote prices a construction from its cost.
struct PricingMethod {
  enum class Kind : std::uint8_t { coefficient, markup, per_m2, fixed };
  Kind kind = Kind::coefficient;
  std::int64_t value = 10000; // ten-thousandths (coefficient) or basis points (markup)
};

// The selling price in centimes, none when the method lacks its area or
// rate.
std::optional<std::int64_t> price_by_basis(const PricingMethod &method, const Rational &cost,
                                           const std::optional<Rational> &area_m2,
                                           std::optional<std::int64_t> sell_m2_centimes,
                                           std::optional<std::int64_t> sell_unit_centimes);

// Construction id -> its chosen glass article.
using GlassItems = std::map<std::int64_t, std::int64_t>;
// Manual construction id -> the article of each of its glass lines, in
// line order (none for a line without one).
using ManualGlassItems = std::map<std::int64_t, std::vector<std::optional<std::int64_t>>>;

// The glass article of pane `index` of a construction: by position among a
// manual construction's glass lines, else the construction's glass article.
std::optional<std::int64_t> manual_line_value_at(const GlassItems &glass_items,
                                                 const ManualGlassItems &manual_glass_items,
                                                 std::int64_t construction, bool manual,
                                                 std::size_t index);

} // namespace tobrek::app::costing
