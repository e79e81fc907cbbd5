// The labour and selling rates per typology of a published system, and the
// workshop's default row that answers for every typology without its own.
// The job cost takes its labour from them, the quotes the selling rates of
// the per-m² and fixed methods. Rows are read with costing's
// load_typology_rates, where the default row's ids read as empty texts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.hpp"
#include "catalogue/published.hpp"
#include "costing/job_cost.hpp"
#include "records/answer.hpp"
#include "records/args.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::quotes {

using costing::TypologyRate;
using records::Amount;

// The `fields` of a save: every member a text or null, a missing one null.
struct RateFields {
  std::optional<std::string> system_id;
  std::optional<std::string> typology_id;
  std::optional<std::string> labour_basis;
  std::optional<std::string> labour;
  std::optional<std::string> sell_m2;
  std::optional<std::string> sell_unit;
  bool operator==(const RateFields &) const = default;
};
// An object (other names ignored) or an array of exactly the six values.
records::Status read_rate_fields(records::Reader &r, RateFields &out);

struct RateView {
  std::optional<std::string> system_id;
  std::optional<std::string> typology_id;
  std::optional<std::string> labour_basis;
  std::optional<Amount> labour;
  std::optional<std::string> labour_plain;
  std::optional<Amount> sell_m2;
  std::optional<std::string> sell_m2_plain;
  std::optional<Amount> sell_unit;
  std::optional<std::string> sell_unit_plain;
  bool operator==(const RateView &) const = default;
};
template <class W> void write_json(W &w, const RateView &view);

// Every row, the default row first (an empty one when none is stored).
std::expected<std::vector<RateView>, store::AppError> list_rates(store::Connection &conn,
                                                                 store::Lang lang);

// The row the fields describe, or the first refusal: E_DEVIS_SETTING
// {field: "typology" or "labourBasis"}, the money codes {field}.
std::expected<TypologyRate, store::AppError> parse_rate_input(const RateFields &fields,
                                                              store::Lang lang);

// ws_rate_save: the fields read, the typology found in its published
// system, the row written whole (a null amount clears it); the list after.
std::expected<std::vector<RateView>, store::AppError>
save_rate(store::Connection &conn, catalogue::Systems systems, const core::CancelFlag &cancel,
          const RateFields &fields, store::Lang lang);

// ws_rate_delete: the typology's own row removed; the default row and a
// missing row are E_NOT_FOUND {id: "system/typology"}.
std::expected<std::vector<RateView>, store::AppError> delete_rate(store::Connection &conn,
                                                                  std::string_view system,
                                                                  std::string_view typology,
                                                                  store::Lang lang);

} // namespace tobrek::app::quotes
