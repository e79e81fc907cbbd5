/*
 * Builds the validation report of a system's working revision and writes it as JSON.
 * validate_catalogue runs the validator and splits its diagnostics into blocking errors and
 * warnings. It appends the missing-name checks as further warnings and turns each diagnostic into
 * a finding located by its dotted path. locate_path reads that path with read_path and read_piece,
 * then maps the first piece to a tab and section, taking the typology id from the system being
 * reported.
 */
#include "catalogue/report.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "catalogue/issues.hpp"
#include "catalogue/revisions.hpp"
#include "store/try.hpp"
#include "validate/names.hpp"
#include "validate/validate_system.hpp"

namespace tobrek::app::catalogue {

namespace cat = core::catalog;

namespace {

// One dot-separated piece of a diagnostic path: its name and, when bracketed, its index.
struct Piece {
  std::string_view name;
  std::optional<std::uint64_t> index;
};

// A piece is a name, or a name and "[" N "]" with N decimal (a leading "+"
// allowed) that fits 64 bits.
std::optional<Piece> read_piece(std::string_view text) {
  // Examples: "roles[4]" gives roles and 4, "names" gives names and no index, and "x[+7]" gives x
  // and 7. "x]", "x[1]y", "x[]", "x[-1]" and "x[1][2]" are refused.
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos) {
    if (text.find(']') != std::string_view::npos)
      return std::nullopt;
    return Piece{text, std::nullopt};
  }
  if (text.back() != ']')
    return std::nullopt;
  // This takes the text between the first '[' and the last character. For "roles[4]", open is 5
  // and the size is 8, so it is one character from position 6.
  std::string_view number = text.substr(open + 1, text.size() - open - 2);
  if (!number.empty() && number[0] == '+')
    number.remove_prefix(1);
  if (number.empty() ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  // std::from_chars takes no '+', hence its removal above. A value past 64 bits gives
  // result_out_of_range and refuses the piece.
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size())
    return std::nullopt;
  return Piece{text.substr(0, open), value};
}

std::optional<std::vector<Piece>> read_path(std::string_view path) {
  // An empty path is refused. An empty piece, between two dots or after a final one, still reads
  // as an empty name.
  if (path.empty())
    return std::nullopt;
  std::vector<Piece> pieces;
  std::size_t at = 0;
  while (true) {
    // find returns npos past the last dot. min turns that into the end of the path, so the last
    // piece is read and the loop returns.
    const std::size_t dot = std::min(path.find('.', at), path.size());
    auto piece = read_piece(path.substr(at, dot - at));
    if (!piece)
      return std::nullopt;
    pieces.push_back(*piece);
    if (dot == path.size())
      return pieces;
    at = dot + 1;
  }
}

// Both helpers give nothing past the end of the pieces, so short paths leave column or row empty.
std::optional<std::string> opt_name(const std::vector<Piece> &pieces, std::size_t i) {
  if (i >= pieces.size())
    return std::nullopt;
  return std::string(pieces[i].name);
}

std::optional<std::uint64_t> opt_index(const std::vector<Piece> &pieces, std::size_t i) {
  return i < pieces.size() ? pieces[i].index : std::nullopt;
}

constexpr std::array<std::string_view, 11> general_sections = {"id",
                                                               "name",
                                                               "origin",
                                                               "status",
                                                               "sources",
                                                               "revision",
                                                               "validation",
                                                               "supplier_name",
                                                               "schema_version",
                                                               "rounding_defaults",
                                                               "measuring_default"};

const cat::Typology *typology_named(const std::vector<cat::Typology> &typologies,
                                    const std::optional<std::string> &id) {
  if (!id)
    return nullptr;
  auto it = std::find_if(typologies.begin(), typologies.end(),
                         [&](const cat::Typology &t) { return t.id == *id; });
  return it == typologies.end() ? nullptr : &*it;
}

template <class W> void write_finding(W &w, const ValidationFinding &f) {
  w.begin_object();
  w.key("code").string(f.issue.code);
  w.key("params");
  records::put_text_map(w, f.issue.params);
  w.key("path").string(f.path);
  w.key("span");
  put_span(w, f.span);
  const Location &l = f.location;
  w.key("location").begin_object();
  w.key("tab").string(l.tab);
  w.key("typology");
  records::put_opt_text(w, l.typology);
  w.key("section").string(l.section);
  w.key("row");
  // An absent row is written as JSON null rather than left out.
  if (l.row)
    w.number(*l.row);
  else
    w.null();
  w.key("column");
  records::put_opt_text(w, l.column);
  w.end_object();
  w.end_object();
}

} // namespace

Location locate_path(std::string_view path, const std::vector<cat::Typology> &typologies) {
  // Paths that do not read, or that start with an unknown name, go to the general tab's system
  // section.
  const Location fallback{"general", std::nullopt, "system", std::nullopt, std::nullopt};
  auto pieces = read_path(path);
  if (!pieces)
    return fallback;
  const std::string_view first = pieces->front().name;
  const auto n1 = pieces->front().index;
  // Example: "typologies[0].rules[9].condition" gives tab typologies, the id of typology 0,
  // section rules, row 9 and column condition. An index out of range keeps the tab but no typology
  // id.
  if (first == "typologies") {
    std::optional<std::string> typology;
    if (n1 && *n1 < typologies.size())
      typology = typologies[*n1].id;
    if (pieces->size() == 1)
      return {"typologies", typology, "typology", std::nullopt, std::nullopt};
    return {"typologies", typology, std::string((*pieces)[1].name), opt_index(*pieces, 1),
            opt_name(*pieces, 2)};
  }
  // Profiles and accessories use their own name as both tab and section; constants and derived
  // share the constants tab.
  if (first == "profiles" || first == "accessories")
    return {std::string(first), std::nullopt, std::string(first), n1, opt_name(*pieces, 1)};
  if (first == "constants" || first == "derived")
    return {"constants", std::nullopt, std::string(first), n1, opt_name(*pieces, 1)};
  if (std::find(general_sections.begin(), general_sections.end(), first) != general_sections.end())
    return {"general", std::nullopt, std::string(first), n1, opt_name(*pieces, 1)};
  return fallback;
}

ValidationFinding locate_diagnostic(const core::Diagnostic &diagnostic,
                                    const std::vector<cat::Typology> &typologies) {
  Location location = locate_path(diagnostic.path, typologies);
  // The typology is found by the id the location resolved and passed to issue_from_diagnostic, or
  // nullptr when there is none.
  return {issue_from_diagnostic(diagnostic, typology_named(typologies, location.typology)),
          diagnostic.path, diagnostic.span, std::move(location)};
}

std::expected<ValidationReport, store::AppError>
validate_catalogue(store::Connection &conn, const cat::System &example, std::string_view system_id,
                   const core::CancelFlag &cancel) {
  auto working = load_working_system(conn, example, system_id, std::nullopt);
  TOBREK_TRY(working);
  std::vector<core::Diagnostic> errors;
  std::vector<core::Diagnostic> warnings;
  auto validated = core::validate::validate_system(working->system, cancel);
  // Findings are taken from a success or a failure alike. Any E_CANCELLED among them discards the
  // whole report as cancelled.
  const auto &findings =
      validated ? validated->findings.diagnostics : validated.error().diagnostics;
  for (const auto &d : findings) {
    if (d.code == core::DiagnosticCode::E_CANCELLED)
      return std::unexpected(store::cancelled_error());
    (core::is_blocking(d) ? errors : warnings).push_back(d);
  }
  // Missing names are appended after every validator warning, so they are listed last. ok depends
  // on blocking errors only.
  for (auto &d : core::validate::check_names_present(working->system.typologies))
    warnings.push_back(std::move(d));
  ValidationReport report{
      std::string(system_id), working->revision, working->draft, errors.empty(), {}, {}};
  const auto &typologies = working->system.typologies;
  for (const auto &d : errors)
    report.errors.push_back(locate_diagnostic(d, typologies));
  for (const auto &d : warnings)
    report.warnings.push_back(locate_diagnostic(d, typologies));
  return report;
}

template <class W> void write_json(W &w, const ValidationReport &report) {
  w.begin_object();
  w.key("system").string(report.system);
  w.key("revision").number(report.revision);
  w.key("draft").boolean(report.draft);
  w.key("ok").boolean(report.ok);
  // One loop writes both arrays, choosing the key by which list the pointer addresses; errors are
  // written first.
  for (const auto *list : {&report.errors, &report.warnings}) {
    w.key(list == &report.errors ? "errors" : "warnings").begin_array();
    for (const auto &f : *list)
      write_finding(w, f);
    w.end_array();
  }
  w.end_object();
}
TOBREK_ANSWER_WRITER(ValidationReport);

} // namespace tobrek::app::catalogue
