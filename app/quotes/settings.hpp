// The workspace's quote settings: VAT, the pricing method, the number
// prefix, the header and footer texts and the two print switches, kept as
// one compact JSON text under the key "devis:settings". Previews and issues
// load them for every quote; until the first save the defaults apply.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "costing/unit_costs.hpp"
#include "records/args.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::quotes {

using costing::PricingMethod;

inline constexpr std::string_view settings_key = "devis:settings";

struct Settings {
  std::int64_t vat_bp = 2000;
  PricingMethod method; // coefficient 10000: selling price equals cost
  std::string prefix = "D";
  std::string header;
  std::string footer;
  bool show_drawing = false;
  bool show_components = false;
  bool operator==(const Settings &) const = default;
};

// The record as an object (every member optional, other names ignored) or
// as the array of at most seven values in declared order. The method is
// {kind, value} in either order or [kind, value]; perM2 and fixed take no
// value but null.
records::Status read_devis_settings(records::Reader &r, Settings &out);

// {vatBp, method, prefix, header, footer, showDrawing, showComponents};
// the method holds "value" only for coefficient and markup.
template <class W> void write_json(W &w, const Settings &settings);
std::string write_devis_settings(const Settings &settings);

// E_DEVIS_SETTING {field} for the first value out of its bounds, in the
// order vat, method, prefix, header, footer.
std::optional<store::AppError> check_devis_settings(const Settings &settings);

// The stored record, or the defaults when none was saved. A stored text
// that does not read is E_INTERNAL {field: "devis:settings"}; one whose
// values are out of bounds is refused as a save of it would be, so no quote
// is ever priced from a rate the settings screen could not have stored.
std::expected<Settings, store::AppError> get_devis_settings(store::Connection &conn);

// Whether the settings were ever saved.
std::expected<bool, store::AppError> devis_settings_saved(store::Connection &conn);

// Checks and stores the whole record in one immediate transaction.
std::expected<void, store::AppError>
set_devis_settings(store::Connection &conn, const Settings &settings, std::string_view now);

} // namespace tobrek::app::quotes
