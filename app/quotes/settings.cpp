/*
 * Reads, writes, checks and stores the workspace's quote settings as one JSON text in the
 * key-value table. Reading goes through a member table in which the pricing method has its own
 * reader, taking either an object or a two-element array, and both forms end in the same check of
 * which kinds need a value. Writing is the inverse and emits "value" only for the kinds that carry
 * one. Loading and saving both pass through check_devis_settings, so a record out of bounds is
 * refused whether it comes in from a save or from the stored text.
 */
#include "quotes/settings.hpp"

#include "base/text.hpp"
#include "records/answer.hpp"
#include "store/kv.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::quotes {

namespace typed = core::json::typed;
using core::json::Kind;
using records::Reader;
using records::Status;
using store::AppError;
using store::ErrorCode;

namespace {

// Indexed by the numeric value of PricingMethod::Kind in both directions (the cast at 121 and the
// lookup at 212), so the order here must match the enumerators' order.
constexpr std::string_view method_names[] = {"coefficient", "markup", "perM2", "fixed"};

bool method_has_value(PricingMethod::Kind kind) {
  return kind == PricingMethod::Kind::coefficient || kind == PricingMethod::Kind::markup;
}

// The value as read: absent, null, or an integer.
struct MethodParts {
  std::optional<std::size_t> kind;
  // The outer optional records that the field was seen at all, which catches a duplicate even when
  // the first value was null; the inner one holds null or the integer.
  std::optional<std::optional<std::int64_t>> value;
  // Token start of the whole method value, so a missing or misplaced field is reported where the
  // method begins.
  std::size_t at = 0;
};

Status read_method_value(Reader &r, MethodParts &parts) {
  // Emplacing before the read marks the field as present even if it turns out to be null.
  auto &value = parts.value.emplace();
  return typed::read_optional(r, value, typed::read_i64);
}

Status finish_method(const Reader &r, const MethodParts &parts, PricingMethod &out) {
  if (!parts.kind)
    return typed::shape_error(r, parts.at, "missing field `kind`");
  out.kind = static_cast<PricingMethod::Kind>(*parts.kind);
  // True only for a present, non-null value, so {"kind":"perM2","value":null} passes as if value
  // were absent.
  const bool has_value = parts.value && *parts.value;
  if (method_has_value(out.kind)) {
    if (!has_value)
      return typed::shape_error(r, parts.at, "missing field `value`");
    out.value = **parts.value;
  } else {
    // For example {"kind":"fixed","value":5} is refused with "fixed takes no value"; with no value
    // the stored value is forced to 0.
    if (has_value)
      return typed::shape_error(r, parts.at,
                                std::string(method_names[*parts.kind]) + " takes no value");
    out.value = 0;
  }
  return {};
}

Status read_method(Reader &r, PricingMethod &out) {
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  MethodParts parts;
  parts.at = r.token_start();
  if (*kind == Kind::array) {
    TOBREK_JSON_TRY(records::read_elements(
        r, 2, 2, "a tuple of size 2", [&](Reader &rr, std::size_t i) -> Status {
          if (i == 0)
            return records::read_enum_index(rr, method_names, parts.kind.emplace());
          return read_method_value(rr, parts);
        }));
    // The array form skips the duplicate checks because positions cannot repeat, then ends in the
    // same check as the object form.
    return finish_method(r, parts, out);
  }
  if (*kind != Kind::object)
    return typed::type_error(r, *kind, "struct Method");
  TOBREK_JSON_TRY(r.begin_object());
  while (true) {
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    // An empty key means the object has ended.
    if (!key->has_value())
      break;
    const std::size_t key_at = r.token_start();
    if (**key == "kind") {
      if (parts.kind)
        return typed::shape_error(r, key_at, "duplicate field `kind`");
      TOBREK_JSON_TRY(records::read_enum_index(r, method_names, parts.kind.emplace()));
    } else if (**key == "value") {
      if (parts.value)
        return typed::shape_error(r, key_at, "duplicate field `value`");
      TOBREK_JSON_TRY(read_method_value(r, parts));
    } else {
      // Unknown names are skipped rather than refused.
      TOBREK_JSON_TRY(r.skip_value());
    }
  }
  return finish_method(r, parts, out);
}

// Adapts read_method to the member table's per-member signature through a pointer to the Settings
// member.
template <auto P> Status method_member(Reader &r, Settings &out) { return read_method(r, out.*P); }

// An empty text passes; the caller checks the length separately.
bool ascii_letters(std::string_view text) {
  for (const char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
      return false;
  return true;
}

AppError setting_error(std::string_view field) {
  return store::error_with_param(store::coded_error(ErrorCode::E_DEVIS_SETTING), "field", field);
}

AppError unreadable_settings() {
  return store::error_with_param(store::internal_error(), "field", settings_key);
}

} // namespace

Status read_devis_settings(Reader &r, Settings &out) {
  static constexpr typed::Member<Settings> kMembers[] = {
      {"vatBp", false, typed::i64<&Settings::vat_bp>},
      {"method", false, method_member<&Settings::method>},
      {"prefix", false, typed::text<&Settings::prefix>},
      {"header", false, typed::text<&Settings::header>},
      {"footer", false, typed::text<&Settings::footer>},
      {"showDrawing", false, typed::boolean<&Settings::show_drawing>},
      {"showComponents", false, typed::boolean<&Settings::show_components>},
  };
  // Unknown member names are skipped, as in the method reader.
  return records::read_record_or_values<Settings>(r, "Settings", kMembers, 0, out,
                                                  typed::Unknown::skip);
}

template <class W> void write_json(W &w, const Settings &settings) {
  w.begin_object();
  w.key("vatBp");
  records::put_i64(w, settings.vat_bp);
  w.key("method").begin_object();
  w.key("kind").string(method_names[static_cast<std::size_t>(settings.method.kind)]);
  if (method_has_value(settings.method.kind)) {
    w.key("value");
    records::put_i64(w, settings.method.value);
  }
  w.end_object();
  w.key("prefix").string(settings.prefix);
  w.key("header").string(settings.header);
  w.key("footer").string(settings.footer);
  w.key("showDrawing").boolean(settings.show_drawing);
  w.key("showComponents").boolean(settings.show_components);
  w.end_object();
}
TOBREK_ANSWER_WRITER(Settings);

std::string write_devis_settings(const Settings &settings) {
  records::TextWriter w;
  write_json(w, settings);
  return w.take();
}

// The order of the tests decides which field is reported when several are bad. VAT is in basis
// points (10000 is 100 %), the coefficient runs from 1 to 1000000, and the markup from 0 to
// 100000. The perM2 and fixed kinds have no bound on their value. The prefix must be 1 to 6 ASCII
// letters, and the header and footer are limited by count_scalars, not by byte length.
std::optional<AppError> check_devis_settings(const Settings &settings) {
  if (settings.vat_bp < 0 || settings.vat_bp > 10000)
    return setting_error("vat");
  const std::int64_t value = settings.method.value;
  if ((settings.method.kind == PricingMethod::Kind::coefficient &&
       (value < 1 || value > 1000000)) ||
      (settings.method.kind == PricingMethod::Kind::markup && (value < 0 || value > 100000)))
    return setting_error("method");
  const std::size_t prefix = settings.prefix.size();
  if (prefix < 1 || prefix > 6 || !ascii_letters(settings.prefix))
    return setting_error("prefix");
  if (core::count_scalars(settings.header) > 1000)
    return setting_error("header");
  if (core::count_scalars(settings.footer) > 1000)
    return setting_error("footer");
  return std::nullopt;
}

std::expected<Settings, AppError> get_devis_settings(store::Connection &conn) {
  auto stored = store::kv_get(conn, settings_key);
  TOBREK_TRY(stored);
  Settings settings;
  // With no stored row the loaded record is the defaults, without running the bounds check.
  if (!*stored)
    return settings;
  // The strict pass refuses a member given twice, wherever it stands.
  if (!core::json::parse_json(**stored))
    return std::unexpected(unreadable_settings());
  Reader r(**stored);
  // Both the member read and the reader's finish must succeed; either failure is reported as the
  // same internal error naming the key.
  if (!read_devis_settings(r, settings) || !r.finish())
    return std::unexpected(unreadable_settings());
  // Stored values are checked again, so a text written outside set_devis_settings cannot bring in
  // out-of-range rates.
  if (auto bad = check_devis_settings(settings))
    return std::unexpected(std::move(*bad));
  return settings;
}

std::expected<bool, AppError> devis_settings_saved(store::Connection &conn) {
  auto stmt = conn.cached("SELECT 1 FROM kv WHERE key = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, settings_key);
  // True as soon as a row exists, whether or not its text would read.
  return (*stmt)->step();
}

std::expected<void, AppError> set_devis_settings(store::Connection &conn, const Settings &settings,
                                                 std::string_view now) {
  // Checked before the transaction is opened, so a refused record never starts one.
  if (auto bad = check_devis_settings(settings))
    return std::unexpected(std::move(*bad));
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  TOBREK_TRY(store::kv_put(conn, settings_key, write_devis_settings(settings), now));
  return tx->commit();
}

} // namespace tobrek::app::quotes
