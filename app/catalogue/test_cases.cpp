/*
 * Checks, stores and reads the test cases of a catalogue system: named inputs for one typology
 * plus the outputs expected from them. save_test first confirms that an existing id belongs to the
 * system, then check_case trims and limits the texts, loads the working system to find the
 * typology, and checks every input and expected entry before serialising both to JSON text. Each
 * write runs alone in a transaction. list_tests reads rows back and parses that JSON again.
 * prepare_case_system narrows a working system to the case's typology and validates only that.
 */
#include "catalogue/test_cases.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.hpp"
#include "catalogue/findings.hpp"
#include "records/answer.hpp"
#include "store/row_reader.hpp"
#include "store/time.hpp"
#include "store/try.hpp"
#include "validate/validate_system.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace tobrek::app::catalogue {

namespace {

namespace cat = core::catalog;
namespace num = core::numbers;
using store::AppError;
using store::ErrorCode;

// The order must match the take calls in read_test_row.
constexpr std::string_view test_columns = "id, system_id, typology_id, name, inputs, expected, "
                                          "source_document, source_page, note";

// Caps the number of expected entries in one case, checked before any entry is examined.
constexpr std::size_t max_expected = 512;
// Ids and roles are limited in bytes, not characters.
constexpr std::size_t max_id_bytes = 48;
// Input values, expected values and end angles are limited in bytes on the untrimmed text.
constexpr std::size_t max_value_bytes = 64;

// Every semantic rejection uses E_TEST_INVALID with a field naming where it happened, such as
// "inputs.W" or "expected.frame.ends".
AppError test_invalid(std::string_view field) {
  return store::error_with_param(store::coded_error(ErrorCode::E_TEST_INVALID), "field", field);
}

// Takes all nine columns in order, then checks the reader's error once.
std::expected<TestCaseRow, AppError> read_test_row(const store::Statement &row) {
  TestCaseRow out;
  store::RowReader r(row);
  r.take(out.id);
  r.take(out.system_id);
  r.take(out.typology_id);
  r.take(out.name);
  r.take(out.inputs);
  r.take(out.expected);
  r.take(out.source_document);
  r.take(out.source_page);
  r.take(out.note);
  if (r.error())
    return std::unexpected(std::move(*r.error()));
  return out;
}

// A free text trimmed and counted in characters: E_TEXT_TOO_LONG {field,
// limit} beyond the limit.
std::expected<std::string, AppError> trimmed_text(std::string_view text, std::string_view field,
                                                  std::size_t limit) {
  // Trimming comes before counting, so surrounding white space does not count against the limit,
  // and "  é  " counts as one character.
  std::string_view trimmed = core::trim_white_space(text);
  if (auto long_text = store::check_text_length(field, core::count_scalars(trimmed), limit))
    return std::unexpected(std::move(*long_text));
  return std::string(trimmed);
}

// Each key must name an input of the typology, and its trimmed value must parse for that input's
// dimension. The trimmed value is what gets stored. Inputs absent from the map are not reported
// here, and an empty map passes.
std::expected<std::map<std::string, std::string>, AppError>
checked_inputs(const cat::Typology &typology, const std::map<std::string, std::string> &inputs) {
  std::map<std::string, std::string> out;
  for (const auto &[key, value] : inputs) {
    // Both length checks run before the name lookup, so an overlong unknown key reports
    // E_TEXT_TOO_LONG rather than E_TEST_INVALID.
    if (auto long_key = store::check_text_length("inputs", key.size(), max_id_bytes))
      return std::unexpected(std::move(*long_key));
    if (auto long_value = store::check_text_length("inputs", value.size(), max_value_bytes))
      return std::unexpected(std::move(*long_value));
    auto input = std::find_if(typology.inputs.begin(), typology.inputs.end(),
                              [&](const cat::Input &i) { return i.name == key; });
    std::string_view trimmed = core::trim_white_space(value);
    if (input == typology.inputs.end() || !read_input_value(input->dim, trimmed))
      return std::unexpected(test_invalid("inputs." + key));
    out.emplace(key, std::string(trimmed));
  }
  return out;
}

// Checks one expected entry and returns a copy with its value and end angles trimmed. The role and
// value lengths are checked first, then the role, position and value, and then the optional pair
// of ends.
std::expected<Expected, AppError> checked_entry(const Expected &entry) {
  if (auto long_role = store::check_text_length("expected.role", entry.role.size(), max_id_bytes))
    return std::unexpected(std::move(*long_role));
  if (auto long_value =
          store::check_text_length("expected.value", entry.value.size(), max_value_bytes))
    return std::unexpected(std::move(*long_value));
  const std::string field = "expected." + entry.role;
  const bool glass = entry.kind == cat::OutputKind::glass_dimension;
  Expected out = entry;
  out.value = std::string(core::trim_white_space(entry.value));
  // A glass dimension must carry a position and every other kind must not: glass_dimension without
  // one, or piece_count with one, is rejected. An empty role is rejected too.
  if (entry.role.empty() || glass != entry.position.has_value() ||
      !read_expected_value(entry.kind, out.value))
    return std::unexpected(test_invalid(field));
  // Only cut lengths may have end angles. Each of the two is limited in raw bytes, then trimmed
  // and parsed as a plain value.
  if (entry.ends) {
    if (entry.kind != cat::OutputKind::cut_length)
      return std::unexpected(test_invalid(field + ".ends"));
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string &end = (*entry.ends)[i];
      std::string_view trimmed = core::trim_white_space(end);
      if (end.size() > max_value_bytes || !read_end_angle(trimmed))
        return std::unexpected(test_invalid(field + ".ends"));
      (*out.ends)[i] = std::string(trimmed);
    }
  }
  return out;
}

// Checks every entry before looking for repeats, so a malformed entry is reported even when a
// duplicate appears earlier.
std::expected<std::vector<Expected>, AppError>
checked_expected(const std::vector<Expected> &expected) {
  std::vector<Expected> out;
  for (const Expected &entry : expected) {
    auto checked = checked_entry(entry);
    TOBREK_TRY(checked);
    out.push_back(std::move(*checked));
  }
  // A repeat has the same role, kind and position as an earlier entry. Two cut_length entries with
  // role "frame" and no position reject the second. Each entry is compared with all before it, at
  // most 512 in all.
  for (auto it = out.begin(); it != out.end(); ++it) {
    bool repeated = std::any_of(out.begin(), it, [&](const Expected &earlier) {
      return earlier.role == it->role && earlier.kind == it->kind &&
             earlier.position == it->position;
    });
    if (repeated)
      return std::unexpected(test_invalid("expected." + it->role));
  }
  return out;
}

// The case as it will be stored: trimmed texts, with inputs and expected already serialised to
// JSON, and the note absent when it trims to empty.
struct CheckedCase {
  std::string name;
  std::string inputs;
  std::string expected;
  std::string source_document;
  std::string source_page;
  std::optional<std::string> note;
};

// Runs the cheap size checks before any text work and loads the system only after every text has
// passed. The typology is then looked up in the document being edited, so a case can name a
// typology that exists only in the draft.
std::expected<CheckedCase, AppError> check_case(store::Connection &conn, const cat::System &example,
                                                std::string_view system,
                                                const TestCaseInput &input) {
  // The typology id is limited here but not trimmed, so it must match a typology id exactly.
  if (auto long_id = store::check_text_length("typology", input.typology.size(), max_id_bytes))
    return std::unexpected(std::move(*long_id));
  if (input.expected.size() > max_expected)
    return std::unexpected(test_invalid("expected"));
  CheckedCase out;
  auto name = trimmed_text(input.name, "name", 200);
  TOBREK_TRY(name);
  // A name that trims to empty is E_ENTRY_INVALID with field name and limit 200, not
  // E_TEXT_TOO_LONG.
  if (name->empty())
    return std::unexpected(store::error_with_param(
        store::error_with_param(store::coded_error(ErrorCode::E_ENTRY_INVALID), "field", "name"),
        "limit", "200"));
  out.name = std::move(*name);
  auto document = trimmed_text(input.source_document, "sourceDocument", 500);
  TOBREK_TRY(document);
  out.source_document = std::move(*document);
  auto page = trimmed_text(input.source_page, "sourcePage", 50);
  TOBREK_TRY(page);
  out.source_page = std::move(*page);
  // A missing note and a blank note both end up as no note.
  auto note = trimmed_text(input.note.value_or(""), "note", 2000);
  TOBREK_TRY(note);
  if (!note->empty())
    out.note = std::move(*note);

  // Without a revision this loads the draft, else the latest published revision; an unknown system
  // fails here with E_NOT_FOUND.
  auto working = load_working_system(conn, example, system, std::nullopt);
  TOBREK_TRY(working);
  const cat::Typology *typology = find_typology(working->system, input.typology);
  if (typology == nullptr)
    return std::unexpected(test_invalid("typology"));
  auto inputs = checked_inputs(*typology, input.inputs);
  TOBREK_TRY(inputs);
  auto expected = checked_expected(input.expected);
  TOBREK_TRY(expected);
  // The serialisers are the ones records use for answers, so stored text has the same shapes that
  // read_stored_inputs and read_expected_list accept.
  out.inputs = inputs_to_stored(*inputs);
  out.expected = expected_to_stored(*expected);
  return out;
}

// One statement in a transaction of its own.
std::expected<void, AppError> run_alone(store::Connection &conn, store::Statement &statement) {
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  TOBREK_TRY(statement.run());
  return tx->commit();
}

} // namespace

// Returns the first typology with that id. The pointer points into the system's vector and is only
// usable while that system lives unchanged.
const core::catalog::Typology *find_typology(const core::catalog::System &system,
                                             std::string_view id) {
  auto it = std::find_if(system.typologies.begin(), system.typologies.end(),
                         [&](const cat::Typology &t) { return t.id == id; });
  return it == system.typologies.end() ? nullptr : &*it;
}

// Writes the id through put_i64 and a missing note through put_opt_text; the inputs and expected
// use the same record writers as the stored text.
template <class W> void write_json(W &w, const TestCaseView &view) {
  w.begin_object();
  w.key("id");
  records::put_i64(w, view.id);
  w.key("system").string(view.system).key("typology").string(view.typology);
  w.key("name").string(view.name).key("inputs");
  records::put_text_map(w, view.inputs);
  w.key("expected");
  records::put_list(w, view.expected);
  w.key("sourceDocument").string(view.source_document);
  w.key("sourcePage").string(view.source_page).key("note");
  records::put_opt_text(w, view.note);
  w.end_object();
}
TOBREK_ANSWER_WRITER(TestCaseView);

// Count inputs go to parse_count; every other dimension is read as a length quantity.
std::expected<num::Quantity, core::Diagnostic> read_input_value(cat::InputDim dim,
                                                                std::string_view text) {
  if (dim == cat::InputDim::count)
    return num::parse_count(text);
  return num::parse_quantity(text, num::Dim::length, false);
}

// Counts accept only unsigned ASCII digits. With at most 9 digits the value is at most 999999999,
// so stoll cannot overflow. "12" gives 12, while "+3", "1e3" and "" are rejected. Lengths keep
// only the parsed quantity's value.
std::optional<num::Rational> read_expected_value(cat::OutputKind kind, std::string_view text) {
  if (kind == cat::OutputKind::piece_count || kind == cat::OutputKind::accessory_count) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    return num::Rational(std::stoll(std::string(text)));
  }
  auto length = num::parse_quantity(text, num::Dim::length, false);
  if (!length)
    return std::nullopt;
  return length->value;
}

// Only the numeric value of the parsed angle is kept.
std::optional<num::Rational> read_end_angle(std::string_view text) {
  auto angle = num::parse_value(text);
  if (!angle)
    return std::nullopt;
  return angle->value;
}

std::string inputs_to_stored(const std::map<std::string, std::string> &inputs) {
  core::json::TextWriter w;
  records::put_text_map(w, inputs);
  return w.take();
}

std::string expected_to_stored(const std::vector<Expected> &expected) {
  core::json::TextWriter w;
  records::put_list(w, expected);
  return w.take();
}

// Each member must be a text, otherwise the error names the key; a non-object is rejected as a
// whole.
std::expected<std::map<std::string, std::string>, std::string>
read_stored_inputs(std::string_view text) {
  auto value = core::json::parse_json(text);
  if (!value)
    return std::unexpected(value.error().message());
  const core::json::Object *object = value->as_object();
  if (object == nullptr)
    return std::unexpected("not an object of texts");
  std::map<std::string, std::string> out;
  for (const auto &[key, member] : *object) {
    if (member.as_string() == nullptr)
      return std::unexpected(fmt::format("the value of `{}` is not a text", key));
    out.emplace(key, *member.as_string());
  }
  return out;
}

// finish runs only after the list reads, so text trailing the list is also an error.
std::expected<std::vector<Expected>, std::string> read_expected_list(std::string_view text) {
  core::json::Reader r(text);
  std::vector<Expected> out;
  auto read = records::read_list(r, out, records::read_expected);
  if (read)
    read = r.finish();
  if (!read)
    return std::unexpected(read.error().message());
  return out;
}

// Looks the row up by id alone, then treats a row of another system exactly like a missing one.
// Callers therefore cannot reach a case through the wrong system.
std::expected<TestCaseRow, AppError> load_test_row(store::Connection &conn, std::string_view system,
                                                   std::int64_t id) {
  auto stmt =
      conn.cached(fmt::format("SELECT {} FROM catalogue_tests WHERE id = ?1", test_columns));
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  auto step = (*stmt)->step();
  TOBREK_TRY(step);
  if (!*step)
    return std::unexpected(store::not_found_error(id));
  auto row = read_test_row(**stmt);
  TOBREK_TRY(row);
  if (row->system_id != system)
    return std::unexpected(store::not_found_error(id));
  return std::move(*row);
}

// Sorted by ascending id.
std::expected<std::vector<TestCaseRow>, AppError> load_system_tests(store::Connection &conn,
                                                                    std::string_view system) {
  auto stmt = conn.cached(
      fmt::format("SELECT {} FROM catalogue_tests WHERE system_id = ?1 ORDER BY id", test_columns));
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, system);
  std::vector<TestCaseRow> rows;
  while (true) {
    auto step = (*stmt)->step();
    TOBREK_TRY(step);
    if (!*step)
      return rows;
    auto row = read_test_row(**stmt);
    TOBREK_TRY(row);
    rows.push_back(std::move(*row));
  }
}

// Parses each row's stored JSON; one unreadable row fails the whole list. The strings are moved
// out of the loaded rows instead of copied.
std::expected<std::vector<TestCaseView>, AppError> list_tests(store::Connection &conn,
                                                              std::string_view system) {
  auto rows = load_system_tests(conn, system);
  TOBREK_TRY(rows);
  std::vector<TestCaseView> out;
  for (TestCaseRow &row : *rows) {
    auto inputs = read_stored_inputs(row.inputs);
    if (!inputs)
      return std::unexpected(AppError::other("stored test inputs unreadable: " + inputs.error()));
    auto expected = read_expected_list(row.expected);
    if (!expected)
      return std::unexpected(
          AppError::other("stored test expected unreadable: " + expected.error()));
    out.push_back(TestCaseView{row.id, std::move(row.system_id), std::move(row.typology_id),
                               std::move(row.name), std::move(*inputs), std::move(*expected),
                               std::move(row.source_document), std::move(row.source_page),
                               std::move(row.note)});
  }
  return out;
}

// With an id, ownership is checked first, so a foreign or missing id fails with E_NOT_FOUND before
// any validation. The result is the given id, or the new row's id after an insert.
std::expected<std::int64_t, AppError> save_test(store::Connection &conn, const store::Clock &clock,
                                                const cat::System &example, std::string_view system,
                                                std::optional<std::int64_t> id,
                                                const TestCaseInput &input) {
  if (id)
    TOBREK_TRY(load_test_row(conn, system, *id));
  auto checked = check_case(conn, example, system, input);
  TOBREK_TRY(checked);
  const std::string now = store::now_rfc3339(clock);
  // The two statements number their parameters differently: the update takes the case id as ?1 and
  // the system as ?10, while the insert takes the system as ?1. Parameters ?2 to ?9 mean the same
  // in both, and the insert uses ?9 for both times.
  auto stmt =
      id ? conn.cached("UPDATE catalogue_tests SET typology_id = ?2, name = ?3, inputs = ?4, "
                       "expected = ?5, source_document = ?6,\n"
                       "         source_page = ?7, note = ?8, updated_at = ?9 "
                       "WHERE id = ?1 AND system_id = ?10")
         : conn.cached("INSERT INTO catalogue_tests (system_id, typology_id, name, inputs, "
                       "expected, source_document, source_page, note, created_at, updated_at)\n"
                       "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)");
  TOBREK_TRY(stmt);
  if (id)
    (*stmt)->bind(1, *id).bind(10, system);
  else
    (*stmt)->bind(1, system);
  (*stmt)
      ->bind(2, input.typology)
      .bind(3, checked->name)
      .bind(4, checked->inputs)
      .bind(5, checked->expected)
      .bind(6, checked->source_document)
      .bind(7, checked->source_page)
      .bind(8, checked->note)
      .bind(9, now);
  // The insert's row id is read after the commit, on the same connection.
  TOBREK_TRY(run_alone(conn, **stmt));
  return id ? *id : conn.last_insert_rowid();
}

// The ownership check guards the delete, which itself matches on id alone.
std::expected<void, AppError> delete_test(store::Connection &conn, std::string_view system,
                                          std::int64_t id) {
  TOBREK_TRY(load_test_row(conn, system, id));
  auto stmt = conn.cached("DELETE FROM catalogue_tests WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  return run_alone(conn, **stmt);
}

// An unknown typology is not an error: it comes back as a prepared case holding one
// E_UNKNOWN_REFERENCE {typology} diagnostic.
std::expected<PreparedCase, AppError> prepare_case_system(const WorkingSystem &working,
                                                          std::string_view typology_id,
                                                          const core::CancelFlag &cancel) {
  const cat::Typology *typology = find_typology(working.system, typology_id);
  if (typology == nullptr)
    return PreparedCase{std::vector<core::Diagnostic>{
        core::with_detail(core::make_diagnostic(core::DiagnosticCode::E_UNKNOWN_REFERENCE),
                          "typology", typology_id)}};
  // Validating a copy that keeps only this typology stops findings in other typologies from
  // blocking the case.
  cat::System narrowed = working.system;
  narrowed.typologies = {*typology};
  auto validated = core::validate::validate_system(std::move(narrowed), cancel);
  if (validated)
    return PreparedCase{std::move(*validated)};
  const auto &findings = validated.error().diagnostics;
  // Cancellation found among the findings becomes E_CANCELLED; otherwise only the blocking
  // findings are kept.
  if (has_cancelled(findings))
    return std::unexpected(store::cancelled_error());
  return PreparedCase{blocking_diagnostics(findings)};
}

// Cancellation takes precedence, so an output missing because the run was cancelled is not
// reported as not found.
store::AppError output_not_found_error(std::string_view key,
                                       const std::vector<core::Diagnostic> &findings) {
  if (has_cancelled(findings))
    return store::cancelled_error();
  return not_found_error(key);
}

// E_NOT_FOUND with the given text as its id parameter.
store::AppError not_found_error(std::string_view text) {
  return store::error_with_param(store::coded_error(ErrorCode::E_NOT_FOUND), "id", text);
}

} // namespace tobrek::app::catalogue
