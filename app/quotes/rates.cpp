/*
 * Keeps per-typology rates (labour with its basis, selling price per m2 and per unit) in the
 * typology_rates table, where a row with both ids empty is the default. parse_rate_input trims and
 * validates the request's RateFields into a TypologyRate. save_rate then checks a non-default
 * system and typology against the catalogue, upserts the row and returns the whole list.
 * delete_rate removes one non-default row, and list_rates turns stored rows into RateViews whose
 * amounts and plain texts follow the language.
 */
#include "quotes/rates.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "catalogue/revisions.hpp"
#include "quotes/money.hpp"
#include "store/try.hpp"

namespace tobrek::app::quotes {

namespace typed = core::json::typed;
using records::Reader;
using records::Status;
using store::AppError;
using store::ErrorCode;

namespace {

// E_DEVIS_SETTING carrying the offending field name as its "field" parameter.
AppError typology_setting_error(std::string_view field) {
  return store::error_with_param(store::coded_error(ErrorCode::E_DEVIS_SETTING), "field", field);
}

std::string trimmed(const std::optional<std::string> &text) {
  return text ? std::string(core::trim_white_space(*text)) : std::string();
}

// An empty id becomes null, so the default rate is stored with NULL ids and listed with null ids.
std::optional<std::string> id_or_null(const std::string &id) {
  return id.empty() ? std::nullopt : std::optional<std::string>(id);
}

// For each money column, an absent value leaves both the Amount and its plain text unset; a
// present one fills both from the same centimes.
RateView rate_view(const TypologyRate &rate, store::Lang lang) {
  RateView view;
  view.system_id = id_or_null(rate.system_id);
  view.typology_id = id_or_null(rate.typology_id);
  view.labour_basis = rate.labour_basis;
  auto money = [lang](const std::optional<std::int64_t> &centimes, std::optional<Amount> &amount,
                      std::optional<std::string> &plain) {
    if (!centimes)
      return;
    amount = records::amount_of(*centimes, lang);
    plain = plain_money(*centimes, lang);
  };
  money(rate.labour_centimes, view.labour, view.labour_plain);
  money(rate.sell_m2_centimes, view.sell_m2, view.sell_m2_plain);
  money(rate.sell_unit_centimes, view.sell_unit, view.sell_unit_plain);
  return view;
}

// The typology must be one of its published system's.
std::optional<AppError> check_rate_typology(store::Connection &conn, catalogue::Systems systems,
                                            const core::CancelFlag &cancel,
                                            const TypologyRate &rate) {
  // Checks run in order: the system id's form, then the system's availability in the catalogue,
  // then the typology among that system's typologies. A missing typology gives E_NOT_FOUND with
  // the typology id as "id".
  if (auto bad = catalogue::check_system_id(rate.system_id))
    return bad;
  auto loaded = catalogue::check_system_available(conn, systems, rate.system_id, cancel);
  if (!loaded)
    return std::move(loaded.error());
  const auto &typologies = (*loaded)->system.typologies;
  if (std::ranges::none_of(typologies, [&](const auto &t) { return t.id == rate.typology_id; }))
    return store::error_with_param(store::coded_error(ErrorCode::E_NOT_FOUND), "id",
                                   rate.typology_id);
  return std::nullopt;
}

// Upserts inside a transaction. The conflict target compares COALESCEd ids, so NULL and '' count
// as equal and each system/typology pair, the default included, has at most one row; saving a pair
// again replaces its four value columns.
std::expected<void, AppError> write_rate(store::Connection &conn, const TypologyRate &rate) {
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto stmt = conn.cached(
      "INSERT INTO typology_rates (system_id, typology_id, labour_basis, labour_centimes, "
      "sell_m2_centimes, sell_unit_centimes)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n"
      "ON CONFLICT (COALESCE(system_id, ''), COALESCE(typology_id, '')) DO UPDATE SET "
      "labour_basis = excluded.labour_basis,\n"
      "labour_centimes = excluded.labour_centimes, sell_m2_centimes = excluded.sell_m2_centimes, "
      "sell_unit_centimes = excluded.sell_unit_centimes");
  TOBREK_TRY(stmt);
  (*stmt)
      ->bind(1, id_or_null(rate.system_id))
      .bind(2, id_or_null(rate.typology_id))
      .bind(3, rate.labour_basis)
      .bind(4, rate.labour_centimes)
      .bind(5, rate.sell_m2_centimes)
      .bind(6, rate.sell_unit_centimes);
  TOBREK_TRY((*stmt)->run());
  return tx->commit();
}

} // namespace

// Reads six optional text members and skips unknown keys; the money texts stay unparsed until
// parse_rate_input.
Status read_rate_fields(Reader &r, RateFields &out) {
  static constexpr typed::Member<RateFields> kMembers[] = {
      {"systemId", false, typed::opt_text<&RateFields::system_id>},
      {"typologyId", false, typed::opt_text<&RateFields::typology_id>},
      {"labourBasis", false, typed::opt_text<&RateFields::labour_basis>},
      {"labour", false, typed::opt_text<&RateFields::labour>},
      {"sellM2", false, typed::opt_text<&RateFields::sell_m2>},
      {"sellUnit", false, typed::opt_text<&RateFields::sell_unit>},
  };
  return records::read_record_or_values<RateFields>(r, "RateFields", kMembers, 6, out,
                                                    typed::Unknown::skip);
}

template <class W> void write_json(W &w, const RateView &view) {
  w.begin_object();
  w.key("systemId");
  records::put_opt_text(w, view.system_id);
  w.key("typologyId");
  records::put_opt_text(w, view.typology_id);
  w.key("labourBasis");
  records::put_opt_text(w, view.labour_basis);
  w.key("labour");
  records::put_optional(w, view.labour);
  w.key("labourPlain");
  records::put_opt_text(w, view.labour_plain);
  w.key("sellM2");
  records::put_optional(w, view.sell_m2);
  w.key("sellM2Plain");
  records::put_opt_text(w, view.sell_m2_plain);
  w.key("sellUnit");
  records::put_optional(w, view.sell_unit);
  w.key("sellUnitPlain");
  records::put_opt_text(w, view.sell_unit_plain);
  w.end_object();
}
TOBREK_ANSWER_WRITER(RateView);

std::expected<std::vector<RateView>, AppError> list_rates(store::Connection &conn,
                                                          store::Lang lang) {
  auto rows = costing::load_typology_rates(conn);
  TOBREK_TRY(rows);
  std::vector<RateView> out;
  // One extra slot for the empty default entry that may be put first.
  out.reserve(rows->size() + 1);
  // When no stored row has both ids empty, an all-null RateView goes first, so the list always
  // opens with a default entry when none is stored.
  const bool has_default = std::ranges::any_of(
      *rows, [](const TypologyRate &r) { return r.system_id.empty() && r.typology_id.empty(); });
  if (!has_default)
    out.push_back(RateView{});
  for (const TypologyRate &rate : *rows)
    out.push_back(rate_view(rate, lang));
  return out;
}

// Validation order matters for which error comes back: the id pair, then labour, then the basis,
// then both selling prices. A basis is required only with a labour amount and is kept only then,
// so basis "m2" without labour saves no basis.
std::expected<TypologyRate, AppError> parse_rate_input(const RateFields &fields, store::Lang lang) {
  TypologyRate rate;
  rate.system_id = trimmed(fields.system_id);
  rate.typology_id = trimmed(fields.typology_id);
  // The ids must be both given or both empty; a system without a typology, or the reverse, fails
  // as "typology".
  if (rate.system_id.empty() != rate.typology_id.empty())
    return std::unexpected(typology_setting_error("typology"));
  auto labour = read_optional_money(fields.labour, lang, "labour");
  TOBREK_TRY(labour);
  rate.labour_centimes = *labour;
  const std::string basis = trimmed(fields.labour_basis);
  if (!basis.empty() && basis != "unit" && basis != "m2")
    return std::unexpected(typology_setting_error("labourBasis"));
  if (rate.labour_centimes) {
    if (basis.empty())
      return std::unexpected(typology_setting_error("labourBasis"));
    rate.labour_basis = basis;
  }
  auto sell_m2 = read_optional_money(fields.sell_m2, lang, "sellM2");
  TOBREK_TRY(sell_m2);
  rate.sell_m2_centimes = *sell_m2;
  auto sell_unit = read_optional_money(fields.sell_unit, lang, "sellUnit");
  TOBREK_TRY(sell_unit);
  rate.sell_unit_centimes = *sell_unit;
  return rate;
}

std::expected<std::vector<RateView>, AppError>
save_rate(store::Connection &conn, catalogue::Systems systems, const core::CancelFlag &cancel,
          const RateFields &fields, store::Lang lang) {
  auto rate = parse_rate_input(fields, lang);
  TOBREK_TRY(rate);
  // Only non-default rates are checked against the catalogue; the default pair is written without
  // a lookup.
  if (!rate->system_id.empty())
    if (auto bad = check_rate_typology(conn, systems, cancel, *rate))
      return std::unexpected(std::move(*bad));
  TOBREK_TRY(write_rate(conn, *rate));
  return list_rates(conn, lang);
}

std::expected<std::vector<RateView>, AppError> delete_rate(store::Connection &conn,
                                                           std::string_view system,
                                                           std::string_view typology,
                                                           store::Lang lang) {
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto missing = [&] {
    return store::error_with_param(store::coded_error(ErrorCode::E_NOT_FOUND), "id",
                                   std::string(system) + "/" + std::string(typology));
  };
  // The default pair cannot be deleted: an empty system or typology gives E_NOT_FOUND whose id
  // joins both with "/", for example "/" for two empty ids.
  if (system.empty() || typology.empty())
    return std::unexpected(missing());
  auto stmt = conn.cached("DELETE FROM typology_rates WHERE COALESCE(system_id, '') = ?1 AND "
                          "COALESCE(typology_id, '') = ?2");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, system).bind(2, typology);
  TOBREK_TRY((*stmt)->run());
  // No matching row gives E_NOT_FOUND, returned before the commit.
  if (conn.changes() == 0)
    return std::unexpected(missing());
  TOBREK_TRY(tx->commit());
  return list_rates(conn, lang);
}

} // namespace tobrek::app::quotes
