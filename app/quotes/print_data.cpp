/*
 * Builds the printed form of an issued quote in one language from its stored row alone.
 * devis_print_data reads the frozen body through read_devis_body and passes its failures through
 * unchanged, copies the header, parties and display flags, localises each line's typology name,
 * quantity text and amounts, and rebuilds the print totals from the body's integer figures. The
 * write_json overloads serialise PrintLine and PrintData as JSON objects, and
 * write_print_data_json runs the same writer into a string.
 */
#include "quotes/print_data.hpp"

#include "lines/manual_results.hpp"
#include "quotes/money.hpp"
#include "store/format.hpp"
#include "store/time.hpp"

namespace tobrek::app::quotes {

namespace {

// Picks the requested language's name from the stored names; a line without names prints no
// typology. The return after the switch is reached only for a Lang value outside the three cases.
std::optional<std::string> name_in(const std::optional<Names> &names, store::Lang lang) {
  if (!names)
    return std::nullopt;
  switch (lang) {
  case store::Lang::fr:
    return names->fr;
  case store::Lang::ar:
    return names->ar;
  case store::Lang::en:
    return names->en;
  }
  return std::nullopt;
}

} // namespace

template <class W> void write_json(W &w, const PrintLine &line) {
  w.begin_object();
  w.key("kind").string(line.kind);
  w.key("label").string(line.label);
  w.key("typology");
  records::put_opt_text(w, line.typology);
  w.key("size");
  records::put_opt_text(w, line.size);
  w.key("glazing");
  records::put_opt_text(w, line.glazing);
  w.key("glassNotIncluded").boolean(line.glass_not_included);
  // The glass key is always written: an object with code and name when the line has an article,
  // JSON null otherwise.
  w.key("glass");
  if (line.glass)
    w.begin_object()
        .key("code")
        .string(line.glass->code)
        .key("name")
        .string(line.glass->name)
        .end_object();
  else
    w.null();
  w.key("quantityMilli");
  records::put_i64(w, line.quantity_milli);
  w.key("quantity").string(line.quantity);
  w.key("unitPrice");
  write_json(w, line.unit_price);
  w.key("total");
  write_json(w, line.total);
  // Drawing and components are written by their own helpers inside this line's object, after the
  // total.
  write_devis_drawing(w, line.drawing);
  write_devis_components(w, line.components);
  w.end_object();
}

template <class W> void write_json(W &w, const PrintData &data) {
  w.begin_object();
  w.key("id");
  records::put_i64(w, data.id);
  w.key("language").string(data.language);
  w.key("projectId");
  records::put_i64(w, data.project_id);
  w.key("planId");
  records::put_opt_i64(w, data.plan_id);
  w.key("number").string(data.number);
  w.key("issuedDisplay").string(data.issued_display);
  w.key("variant");
  records::put_opt_text(w, data.variant);
  w.key("header").string(data.header);
  w.key("footer").string(data.footer);
  w.key("logo");
  records::put_opt_text(w, data.logo);
  // Customer and project are likewise written by helpers inside the same object, between logo and
  // showDrawing.
  write_devis_party(w, data.customer);
  write_devis_project_info(w, data.project);
  w.key("showDrawing").boolean(data.show_drawing);
  w.key("showComponents").boolean(data.show_components);
  w.key("lines");
  records::put_list(w, data.lines);
  w.key("totals");
  write_json(w, data.totals);
  w.end_object();
}

TOBREK_ANSWER_WRITER(PrintLine);
TOBREK_ANSWER_WRITER(PrintData);

std::string write_print_data_json(const PrintData &data) {
  records::TextWriter w;
  write_json(w, data);
  return w.take();
}

std::expected<PrintData, store::AppError> devis_print_data(const DevisRow &row, store::Lang lang,
                                                           const store::Clock &clock) {
  // The body is read using the row's number and stored SHA-256; any failure is returned as is, and
  // no PrintData is built.
  auto body = read_devis_body(row.number, row.body, row.body_sha256);
  if (!body)
    return std::unexpected(std::move(body.error()));
  PrintData data;
  data.id = row.id;
  data.language = std::string(store::lang_text(lang));
  data.project_id = row.project_id;
  data.plan_id = row.plan_id;
  data.number = body->number;
  // The issue time is formatted with the clock passed in, so the displayed text depends on that
  // clock as well as on the stored time.
  data.issued_display = store::format_date_time(body->issued_at, clock);
  data.variant = body->variant;
  data.header = body->header;
  data.footer = body->footer;
  data.logo = body->logo;
  data.customer = body->customer;
  data.project = body->project;
  data.show_drawing = body->show_drawing;
  data.show_components = body->show_components;
  data.lines.reserve(body->lines.size());
  // The loop takes lines by non-const reference so each drawing and component list can be moved
  // out of the local body, which is not used again. Only the requested language's typology name is
  // kept, and the quantity text uses that language's decimal mark.
  for (BodyLine &line : body->lines)
    data.lines.push_back(
        PrintLine{line.kind, line.label, name_in(line.typology, lang), line.size, line.glazing,
                  line.glass_not_included, line.glass, line.quantity_milli,
                  lines::thousandths_text(line.quantity_milli, store::decimal_mark(lang)),
                  records::amount_of(line.unit_price, lang), records::amount_of(line.total, lang),
                  std::move(line.drawing), std::move(line.components)});
  // Totals come from the body's stored integer figures through print_totals, so the numbers are
  // the ones frozen at issue and only their texts follow the language.
  data.totals = print_totals(body->totals, lang);
  return data;
}

} // namespace tobrek::app::quotes
