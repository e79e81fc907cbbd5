// The price of a project's quote: one line per construction of the job
// cost, priced from its cost by the settings' method (or its hand-set
// price), one line per printable free line, the totals with the project's
// discount and the VAT, and beside them the workshop's cost and margin.
// Only reads; every number is the same in the three languages, which decide
// the typology names and the display texts alone.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "costing/job_cost.hpp"
#include "costing/records.hpp"
#include "costing/unit_costs.hpp"
#include "cutting/cut_view.hpp"
#include "quotes/free_lines.hpp"
#include "quotes/settings.hpp"
#include "records/answer.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::quotes {

struct PreviewLine {
  std::string kind; // "construction" or "free"
  std::int64_t id = 0;
  std::string label;
  std::optional<std::string> typology;
  std::optional<std::string> size;
  std::optional<std::string> glazing;
  bool glass_not_included = false;
  std::int64_t quantity_milli = 0;
  std::optional<Amount> unit_price;
  std::optional<std::string> unit_price_plain;
  std::optional<Amount> total;
  std::optional<std::string> source; // "override", "method" or "line"
  bool operator==(const PreviewLine &) const = default;
};

struct PrintTotals {
  Amount total_ht;
  std::int64_t discount_bp = 0;
  std::string discount_text;
  Amount discount;
  Amount net_ht;
  std::int64_t vat_bp = 0;
  std::string vat_text;
  Amount vat;
  Amount ttc;
  bool operator==(const PrintTotals &) const = default;
};

struct OptionsView {
  std::optional<std::string> variant;
  std::int64_t discount_bp = 0;
  std::string discount_text;
  bool show_drawing = false;
  bool show_components = false;
  bool operator==(const OptionsView &) const = default;
};

struct WorkshopLine {
  std::string kind;
  std::int64_t id = 0;
  std::optional<Amount> cost;
  std::optional<Amount> margin;
  std::optional<std::string> cost_basis;
  bool operator==(const WorkshopLine &) const = default;
};

struct Workshop {
  std::vector<WorkshopLine> lines;
  Amount cost;
  Amount margin;
  std::uint64_t unknown_cost_lines = 0;
  bool margin_partial = false;
  bool operator==(const Workshop &) const = default;
};

struct Preview {
  std::int64_t plan_id = 0;
  bool released = false;
  bool out_of_date = false;
  bool cost_incomplete = false;
  std::vector<PreviewLine> lines;
  PrintTotals totals;
  std::vector<std::string> no_price;
  OptionsView options;
  Workshop workshop;
  bool pricing_saved = false;
  bool operator==(const Preview &) const = default;
};

template <class W> void write_json(W &w, const PreviewLine &line);
template <class W> void write_json(W &w, const PrintTotals &totals);
template <class W> void write_json(W &w, const OptionsView &options);
template <class W> void write_json(W &w, const WorkshopLine &line);
template <class W> void write_json(W &w, const Workshop &workshop);
template <class W> void write_json(W &w, const Preview &preview);

// The totals record of integer totals, its texts in that language.
struct TotalsFigures {
  std::int64_t total_ht = 0;
  std::int64_t discount_bp = 0;
  std::int64_t discount = 0;
  std::int64_t net_ht = 0;
  std::int64_t vat_bp = 0;
  std::int64_t vat = 0;
  std::int64_t ttc = 0;
  bool operator==(const TotalsFigures &) const = default;
};
PrintTotals print_totals(const TotalsFigures &figures, store::Lang lang);

// Everything a quote of the project is priced from besides the job cost, in
// the order it is loaded.
struct DevisInputs {
  costing::Articles articles;
  std::map<std::int64_t, std::int64_t> price_overrides; // construction -> centimes
  std::map<std::int64_t, std::int64_t> glass_items;     // construction -> glass article
  std::vector<costing::TypologyRate> rates;
  std::vector<ProjectLine> lines;
  costing::PricingContext pricing;
  Settings settings;
  std::optional<ProjectDevis> options;
  bool pricing_saved = false;
};

// The first load that fails is the answer.
std::expected<DevisInputs, store::AppError> load_devis_inputs(store::Connection &conn,
                                                              std::int64_t project_id);

// The quote in one language. A snapshot that does not read, or that lacks
// a construction of the job cost, is E_PLAN_CORRUPT {plan}.
std::expected<Preview, store::AppError> compute_devis_lines(const DevisInputs &inputs,
                                                            const costing::JobCost &cost,
                                                            std::string_view snapshot,
                                                            store::Lang lang);

// ws_devis_preview: the job cost of the project's plan, then its quote.
std::expected<Preview, store::AppError> devis_preview(cutting::CutViewContext &ctx,
                                                      std::int64_t project_id, store::Lang lang);

} // namespace tobrek::app::quotes
