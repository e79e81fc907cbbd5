// An issued quote as its printed document shows it, in one language: made
// from the stored row and its frozen body alone, so a quote prints the same
// whatever changed since it was issued.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quotes/body.hpp"
#include "quotes/issue.hpp"
#include "quotes/preview.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"
#include "json/value.hpp"

namespace tobrek::app::quotes {

struct PrintLine {
  std::string kind;
  std::string label;
  std::optional<std::string> typology; // the requested language's name only
  std::optional<std::string> size;
  std::optional<std::string> glazing;
  bool glass_not_included = false;
  std::optional<GlassArticle> glass;
  std::int64_t quantity_milli = 0;
  std::string quantity;
  Amount unit_price;
  Amount total;
  std::optional<core::json::Value> drawing;
  std::vector<Component> components;
  bool operator==(const PrintLine &) const = default;
};

struct PrintData {
  std::int64_t id = 0;
  std::string language;
  std::int64_t project_id = 0;
  std::optional<std::int64_t> plan_id;
  std::string number;
  std::string issued_display;
  std::optional<std::string> variant;
  std::string header;
  std::string footer;
  std::optional<std::string> logo;
  Party customer;
  ProjectInfo project;
  bool show_drawing = false;
  bool show_components = false;
  std::vector<PrintLine> lines;
  PrintTotals totals;
  bool operator==(const PrintData &) const = default;
};

template <class W> void write_json(W &w, const PrintLine &line);
template <class W> void write_json(W &w, const PrintData &data);
// The document of the quote's print window: the same text as the answer.
std::string write_print_data_json(const PrintData &data);

// The failures of read_devis_body pass through.
std::expected<PrintData, store::AppError> devis_print_data(const DevisRow &row, store::Lang lang,
                                                           const store::Clock &clock);

} // namespace tobrek::app::quotes
