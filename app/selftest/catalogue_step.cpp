/*
 * Runs one self-test step against the workspace client. The example system is duplicated into a
 * draft under the selftest_system id, then renamed, undone and redone. The step then checks the
 * draft's cut-length formula, replaces its fictional sources, saves a bench case that first fails
 * and is then corrected, publishes the draft and runs the case on the published revision. Requests
 * are built either as workspace records or as JSON read back through the records readers, and each
 * JSON answer is inspected through member_of, is_text and is_bool. The helpers keep no state; the
 * only shared value is the system id, which every request carries.
 */
#include "selftest/catalogue_step.hpp"

#include <fmt/format.h>

#include "records/arguments.hpp"
#include "selftest/requests.hpp"

namespace tobrek::app::selftest {

namespace json = core::json;
using workspace::WorkspaceRequest;

namespace {

// Every request in the step names this id, so a second run on the same workspace meets the
// existing copy and its duplicate request is refused.
constexpr std::string_view selftest_system = "selftest_sys";
constexpr std::string_view system_name = "Selftest system";

using ValueResult = std::expected<json::Value, AppError>;

// True only when the value is a string equal to text; a number or null is never a match, whatever
// its rendering.
bool is_text(const json::Value &value, std::string_view text) {
  const auto *s = value.as_string();
  return s && *s == text;
}
// A missing member is neither true nor false, so is_bool(x, false) fails on absence as well as on
// true.
bool is_bool(const json::Value &value, bool flag) {
  const auto *b = value.as_bool();
  return b && *b == flag;
}
// Draft answers carry the document under "json"; the name and typologies are read from there.
const json::Value &draft_json(const json::Value &draft) { return member_of(draft, "json"); }

// This is the source written over each fictional one: a document with fixed title, revision and
// page, and a null date and url. It has more than one member, so collect_into would not match it
// on a later walk.
json::Value document_source() {
  json::Object source;
  source["kind"] = "document";
  source["title"] = "Test sheet";
  source["revision"] = "1";
  source["date"] = nullptr;
  source["pages"] = "1";
  source["url"] = nullptr;
  return source;
}

// Builds a single "set" op. For example, set_op("/name", "Selftest system") gives
// {"op":"set","pointer":"/name","value":"Selftest system"}.
json::Value set_op(std::string pointer, json::Value value) {
  json::Object op;
  op["op"] = "set";
  op["pointer"] = std::move(pointer);
  op["value"] = std::move(value);
  return op;
}

ValueResult request(const WorkspaceClient &ws, WorkspaceRequest r) {
  return selftest_request_value(ws, std::move(r));
}

// The op is written to compact text and read back through read_draft_op, so it must have the shape
// that reader accepts. On a read failure its error is returned and nothing is sent.
ValueResult selftest_catalogue_draft_ops(const WorkspaceClient &ws, const json::Value &op) {
  auto read = read_json_record<records::DraftOp>(json::write_compact(op), records::read_draft_op);
  if (!read)
    return std::unexpected(read.error());
  return request(ws, workspace::DraftEdit{std::string(selftest_system), std::move(*read)});
}

// The formula id is "formula:" followed by the rule's id as text, or just "formula:" when the
// rule's id has no text.
ValueResult selftest_check_formula(const WorkspaceClient &ws, const std::string &typology,
                                   const json::Value &rule, std::string text) {
  return request(
      ws, workspace::CheckFormula{std::string(selftest_system), typology,
                                  "formula:" + text_of_value(member_of(rule, "id")).value_or(""),
                                  std::move(text)});
}

// Builds one case expecting a cut_length for the rule's role with expected_text, for example
// "1mm". The step passes no case_id for the first save and the id returned by that save for the
// second. Like the draft op, it goes through the JSON reader before the request.
ValueResult selftest_catalogue_bench(const WorkspaceClient &ws, const std::string &typology,
                                     const json::Value &inputs, const json::Value &rule,
                                     std::optional<std::int64_t> case_id,
                                     const std::string &expected_text) {
  json::Object expected;
  expected["role"] = member_of(rule, "role");
  expected["kind"] = "cut_length";
  expected["position"] = nullptr;
  expected["value"] = expected_text;
  json::Object test_case;
  test_case["typology"] = typology;
  test_case["name"] = "Selftest case";
  test_case["inputs"] = inputs;
  test_case["expected"] = json::Array{json::Value(std::move(expected))};
  test_case["sourceDocument"] = "Test sheet";
  test_case["sourcePage"] = "1";
  test_case["note"] = nullptr;
  auto read = read_json_record<records::TestCaseInput>(
      json::write_compact(json::Value(std::move(test_case))), records::read_test_case_input);
  if (!read)
    return std::unexpected(read.error());
  return request(ws, workspace::TestSave{std::string(selftest_system), case_id, std::move(*read)});
}

ValueResult selftest_run_test(const WorkspaceClient &ws, std::int64_t case_id,
                              std::optional<std::uint64_t> revision) {
  return request(ws, workspace::TestRun{std::string(selftest_system), case_id, revision});
}

// Picks the first row whose role equals the rule's role and whose kind is cut_length. A run
// without an outputs array, or with no such row, gives nullopt.
std::optional<json::Value> find_cut_length_row(const json::Value &rule, const json::Value &run) {
  const auto *outputs = member_of(run, "outputs").as_array();
  if (!outputs)
    return std::nullopt;
  for (const json::Value &row : *outputs)
    if (row.as_object() && member_of(row, "role") == member_of(rule, "role") &&
        is_text(member_of(row, "kind"), "cut_length"))
      return row;
  return std::nullopt;
}

// Anything other than the text "pass" counts as not passed, including a missing status.
bool row_not_passed(const json::Value &row) { return !is_text(member_of(row, "status"), "pass"); }

// Only an entry with id selftest_sys and published exactly true counts; an answer that is not an
// array gives false.
bool system_listed_as_published(const json::Value &systems) {
  const auto *rows = systems.as_array();
  if (!rows)
    return false;
  for (const json::Value &row : *rows)
    if (is_text(member_of(row, "id"), selftest_system) &&
        is_bool(member_of(row, "published"), true))
      return true;
  return false;
}

// Walks arrays by index and objects by member name, extending the pointer with "/" and the
// unescaped key. An object whose sole member is kind "fictional" is recorded and not descended.
// Any other object is descended, so a fictional kind beside other members is not recorded but its
// children can be. Scalars end the walk.
void collect_into(const json::Value &value, const std::string &pointer,
                  std::vector<std::string> &out) {
  if (const auto *items = value.as_array()) {
    for (std::size_t i = 0; i < items->size(); ++i)
      collect_into((*items)[i], pointer + "/" + std::to_string(i), out);
    return;
  }
  const auto *fields = value.as_object();
  if (!fields)
    return;
  if (fields->size() == 1 && is_text(member_of(value, "kind"), "fictional")) {
    out.push_back(pointer);
    return;
  }
  for (const auto &[name, field] : *fields)
    collect_into(field, pointer + "/" + name, out);
}

// Wraps free text as an other_error, so the step's failure detail is the text itself.
AppError fail(std::string text) { return other_error(text); }

} // namespace

// Each stage stops the step at its first failure; nothing is sent after it.
StepOutcome catalogue_roundtrip_step(const WorkspaceClient &ws) {
  // The copy must come back named selftest_sys, unlocked and with nothing to undo. On a mismatch
  // all three values appear in the failure, for example duplicate: "selftest_sys" false true.
  auto duplicate =
      request(ws, workspace::CatalogueDuplicate{"example_system", std::string(selftest_system)});
  if (!duplicate)
    return std::unexpected(duplicate.error());
  const json::Value &system = member_of(*duplicate, "system");
  const json::Value &locked = member_of(*duplicate, "locked");
  const json::Value &can_undo = member_of(*duplicate, "canUndo");
  if (!is_text(system, selftest_system) || !is_bool(locked, false) || !is_bool(can_undo, false))
    return std::unexpected(
        fail(fmt::format("duplicate: {} {} {}", json::write_compact(system),
                         json::write_compact(locked), json::write_compact(can_undo))));

  // The rename is the first edit, so canUndo must now be true; the name is read from the draft's
  // JSON.
  auto renamed = selftest_catalogue_draft_ops(ws, set_op("/name", json::Value(system_name)));
  if (!renamed)
    return std::unexpected(renamed.error());
  if (!is_text(member_of(draft_json(*renamed), "name"), system_name) ||
      !is_bool(member_of(*renamed, "canUndo"), true))
    return std::unexpected(fail("the edit was not applied"));

  // Undo and redo are both sent before either answer is checked. The undo answer must no longer
  // carry the new name, and the redo answer must carry it again.
  auto undone = request(ws, workspace::DraftUndo{std::string(selftest_system)});
  if (!undone)
    return std::unexpected(undone.error());
  auto redone = request(ws, workspace::DraftRedo{std::string(selftest_system)});
  if (!redone)
    return std::unexpected(redone.error());
  if (is_text(member_of(draft_json(*undone), "name"), system_name) ||
      !is_text(member_of(draft_json(*redone), "name"), system_name))
    return std::unexpected(fail("undo or redo did not move the name"));

  // The rest of the step works on the redone document. It takes the first typology, or an empty
  // value when there is none, and in that case no cut-length rule is found.
  const json::Value &document = draft_json(*redone);
  const auto *typologies = member_of(document, "typologies").as_array();
  const json::Value typology =
      typologies && !typologies->empty() ? typologies->front() : json::Value();
  const std::string typology_id = text_of_value(member_of(typology, "id")).value_or("");
  const auto rule = find_cut_length_rule(member_of(typology, "rules"));
  if (!rule)
    return std::unexpected(fail("no cut-length rule"));

  // The shipped formula must produce no findings (an empty array), while "W ? 10mm" must produce
  // at least one; an answer to the broken formula that is not an array also fails.
  auto shipped = selftest_check_formula(ws, typology_id, *rule,
                                        text_of_value(member_of(*rule, "formula")).value_or(""));
  if (!shipped)
    return std::unexpected(shipped.error());
  if (*shipped != json::Value(json::Array{}))
    return std::unexpected(fail("the shipped formula was flagged"));
  auto broken = selftest_check_formula(ws, typology_id, *rule, "W ? 10mm");
  if (!broken)
    return std::unexpected(broken.error());
  if (!broken->as_array() || broken->as_array()->empty())
    return std::unexpected(fail("a bad formula was not flagged"));

  // Each fictional source gets its own set op at its walked pointer. Validation comes only after
  // every replacement. The number of pointers appears in the success text.
  const std::vector<std::string> pointers = collect_fictional_sources(document);
  for (const std::string &pointer : pointers)
    if (auto set = selftest_catalogue_draft_ops(ws, set_op(pointer, document_source())); !set)
      return std::unexpected(set.error());
  if (auto validated = request(ws, workspace::CatalogueValidate{std::string(selftest_system)});
      !validated)
    return std::unexpected(validated.error());

  // The case takes each input at its minimum and first expects "1mm". The run must reject this:
  // the row has to show status fail and a non-null difference.
  const json::Value inputs = min_inputs_of_typology(typology);
  auto saved = selftest_catalogue_bench(ws, typology_id, inputs, *rule, std::nullopt, "1mm");
  if (!saved)
    return std::unexpected(saved.error());
  // integer_of reads the whole save answer as the new case id.
  const auto case_id = integer_of(*saved);
  if (!case_id)
    return std::unexpected(fail("no case id"));

  auto wrong = selftest_run_test(ws, *case_id, std::nullopt);
  if (!wrong)
    return std::unexpected(wrong.error());
  const auto failing = find_cut_length_row(*rule, *wrong);
  if (!failing)
    return std::unexpected(fail("no output row"));
  if (!is_text(member_of(*failing, "status"), "fail") ||
      member_of(*failing, "difference").is_null())
    return std::unexpected(
        fail(fmt::format("a wrong expectation did not fail: {}", json::write_compact(*failing))));

  // The corrected expectation is the row's computed text with "mm" appended, saved under the same
  // case id. The second run must pass with draft true, meaning it ran on the draft.
  const std::string corrected = text_of_value(member_of(*failing, "computed")).value_or("") + "mm";
  if (auto resaved = selftest_catalogue_bench(ws, typology_id, inputs, *rule, case_id, corrected);
      !resaved)
    return std::unexpected(resaved.error());
  auto right = selftest_run_test(ws, *case_id, std::nullopt);
  if (!right)
    return std::unexpected(right.error());
  const auto passing = find_cut_length_row(*rule, *right);
  if (!passing || row_not_passed(*passing) || !is_bool(member_of(*right, "draft"), true))
    return std::unexpected(fail("the computed value did not pass against the draft"));

  // Publishing under the label "selftest" returns a revision. A missing revision reads as 0 and is
  // clamped at 0 before the unsigned cast, so it cannot wrap; it then fails the revision < 1
  // check. The run on that revision must report draft false and the same revision.
  auto published =
      request(ws, workspace::CataloguePublish{std::string(selftest_system), "selftest"});
  if (!published)
    return std::unexpected(published.error());
  const std::int64_t revision = integer_of(member_of(*published, "revision")).value_or(0);
  auto on_revision = selftest_run_test(
      ws, *case_id, static_cast<std::uint64_t>(std::max<std::int64_t>(revision, 0)));
  if (!on_revision)
    return std::unexpected(on_revision.error());
  if (revision < 1 || !is_bool(member_of(*on_revision, "draft"), false) ||
      integer_of(member_of(*on_revision, "revision")) != revision)
    return std::unexpected(
        fail(fmt::format("publish or run on the revision: {} {}", json::write_compact(*published),
                         json::write_compact(*on_revision))));

  // Last, the system list must show selftest_sys as published.
  auto systems = request(ws, workspace::CatalogueSystems{});
  if (!systems)
    return std::unexpected(systems.error());
  if (!system_listed_as_published(*systems))
    return std::unexpected(fail("the system is not listed as published"));
  // The revision appears twice in the success text, once as published and once as run on, for
  // example "published r1, run on r1".
  return fmt::format("duplicated, edited, undo/redo, formula check, {} sources documented, case "
                     "fail then pass, published r{}, run on r{}",
                     pointers.size(), revision, revision);
}

// The walk starts at the root with an empty pointer, so a root array's first element is "/0" and a
// fictional root object yields "".
std::vector<std::string> collect_fictional_sources(const json::Value &value) {
  std::vector<std::string> pointers;
  collect_into(value, "", pointers);
  return pointers;
}

// Non-objects in the list are skipped, and a rules value that is not an array gives nullopt.
std::optional<json::Value> find_cut_length_rule(const json::Value &rules) {
  const auto *list = rules.as_array();
  if (!list)
    return std::nullopt;
  for (const json::Value &rule : *list)
    if (rule.as_object() && is_text(member_of(rule, "output_kind"), "cut_length"))
      return rule;
  return std::nullopt;
}

// Each input is keyed by its name, "" when absent, and mapped to its "min" member as it stands,
// which is null when missing. A later input with the same name overwrites an earlier one, and an
// inputs value that is not an array gives an empty object.
json::Value min_inputs_of_typology(const json::Value &typology) {
  json::Object inputs;
  if (const auto *list = member_of(typology, "inputs").as_array())
    for (const json::Value &input : *list)
      inputs[text_of_value(member_of(input, "name")).value_or("")] = member_of(input, "min");
  return inputs;
}

} // namespace tobrek::app::selftest
