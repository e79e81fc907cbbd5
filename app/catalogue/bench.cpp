/*
 * Calculates one stored test case and compares each computed output exactly with the case's
 * expected list, giving a BenchRun of issues and output rows, or the rule trace of one output.
 * prepare loads the case row and the working system, then narrows it to the case's typology; the
 * result is either a validated system or the findings that stop it. run_test reports those
 * findings as issues, or hands the validated system to run_test_cases. run_test_cases calls
 * calculate_test_case, flattens the line into Computed rows and pairs each with an expected entry
 * by role, kind and position. Lengths stay exact rationals until they are turned into text.
 */
#include "catalogue/bench.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "calc/calc_json.hpp"
#include "catalogue/findings.hpp"
#include "catalogue/issues.hpp"
#include "numbers/rational.hpp"
#include "store/try.hpp"

namespace tobrek::app::catalogue {

namespace {

namespace cat = core::catalog;
namespace num = core::numbers;
using cat::OutputKind;
using core::Diagnostic;
using core::DiagnosticCode;
using num::Rational;
using store::AppError;

// Only these two kinds are shown as plain digits; every other kind is treated as a length in
// nanometres.
bool is_count(OutputKind kind) {
  return kind == OutputKind::piece_count || kind == OutputKind::accessory_count;
}

// For example, role "jamb" with cut_length gives "jamb:cut_length", and a pane's width gives
// "pane:glass_dimension:width". The position suffix keeps a pane's two sides apart, since they
// share role and kind.
std::string output_key(std::string_view role, OutputKind kind,
                       const std::optional<cat::GlassPosition> &position) {
  std::string key = std::string(role) + ":" + std::string(core::enum_name(kind));
  if (position)
    key += ":" + std::string(core::enum_name(*position));
  return key;
}

// The key is always built from the same role, kind and position, so it cannot disagree with them.
// The value texts are left empty for the caller to fill.
OutputRow output_row(std::string_view role, OutputKind kind,
                     const std::optional<cat::GlassPosition> &position, OutputStatus status) {
  OutputRow row;
  row.role = std::string(role);
  row.kind = kind;
  row.position = position;
  row.key = output_key(role, kind, position);
  row.status = status;
  return row;
}

// issues and outputs start empty and passed starts false. A run returned early with only issues
// therefore never passes.
BenchRun bench_run(std::int64_t test_case, std::uint64_t revision, bool draft) {
  BenchRun run;
  run.test_case = test_case;
  run.revision = revision;
  run.draft = draft;
  return run;
}

// One computed output: a count, or a rounded length in nanometres.
struct Computed {
  std::string role;
  OutputKind kind;
  std::optional<cat::GlassPosition> position;
  Rational value;
  // Only cut lengths carry ends. Every other row leaves this empty, so an expectation of ends on
  // such a row fails in ends_match.
  std::optional<core::calc::CompiledEnds> ends;
};

// Kept as an exact fraction so that the equality in compare involves no floating-point rounding.
Rational length_of(const core::calc::FinalLength &length) {
  return Rational::from_fraction(length.value.numerator, length.value.denominator);
}
Rational count_of(std::uint64_t n) { return Rational(static_cast<std::int64_t>(n)); }

// Rows come out in a fixed order, which becomes the order of run.outputs: each cut gives its
// length and then its count; each pane gives width, height and count; then come gasket lengths,
// then accessory counts.
std::vector<Computed> computed_rows(const core::calc::LineResult &line) {
  std::vector<Computed> out;
  for (const auto &cut : line.pieces) {
    out.push_back(
        {cut.role, OutputKind::cut_length, std::nullopt, length_of(cut.output), cut.ends});
    out.push_back({cut.role, OutputKind::piece_count, std::nullopt, count_of(cut.quantity), {}});
  }
  for (const auto &pane : line.glass) {
    out.push_back({pane.role,
                   OutputKind::glass_dimension,
                   cat::GlassPosition::width,
                   length_of(pane.width),
                   {}});
    out.push_back({pane.role,
                   OutputKind::glass_dimension,
                   cat::GlassPosition::height,
                   length_of(pane.height),
                   {}});
    out.push_back({pane.role, OutputKind::piece_count, std::nullopt, count_of(pane.quantity), {}});
  }
  for (const auto &gasket : line.length_accessories)
    out.push_back(
        {gasket.role, OutputKind::gasket_length, std::nullopt, length_of(gasket.output), {}});
  for (const auto &accessory : line.accessories)
    out.push_back(
        {accessory.role, OutputKind::accessory_count, std::nullopt, count_of(accessory.count), {}});
  return out;
}

// A count as its digits, a length in millimetres.
std::string value_text(OutputKind kind, const Rational &value) {
  return is_count(kind) ? num::rational_to_text(value) : num::nm_to_mm_text(value);
}

// With no computed ends the answer is false. Otherwise both expected texts must read as angles and
// equal start and end exactly; one unreadable side fails the whole check.
bool ends_match(const std::array<std::string, 2> &expected,
                const std::optional<core::calc::CompiledEnds> &computed) {
  if (!computed)
    return false;
  auto start = read_end_angle(expected[0]);
  auto end = read_end_angle(expected[1]);
  return start && end && *start == computed->start && *end == computed->end;
}

// With no entry the row stays not_checked and shows only its computed value. It passes only if the
// expected text reads, equals the value exactly, and either expects no ends or has matching ends.
OutputRow compare(const Computed &row, const Expected *entry) {
  OutputRow out = output_row(row.role, row.kind, row.position, OutputStatus::not_checked);
  out.computed = value_text(row.kind, row.value);
  if (entry == nullptr)
    return out;
  auto expected = read_expected_value(row.kind, entry->value);
  const bool equal = expected && *expected == row.value;
  const bool ends_pass = !entry->ends || ends_match(*entry->ends, row.ends);
  out.status = equal && ends_pass ? OutputStatus::pass : OutputStatus::fail;
  // An expected text that does not read is shown as stored, and the row fails.
  out.expected = expected ? value_text(row.kind, *expected) : entry->value;
  // For example, 1,200,500,000 nm computed against 1,200,000,000 nm expected gives a difference of
  // 500,000 nm, written in millimetres. No difference is given when the expected text is
  // unreadable.
  if (expected && !equal)
    out.difference = value_text(row.kind, row.value - *expected);
  // Expected ends are shown even when the value check already failed. Computed ends are shown only
  // if the calculation produced them.
  if (entry->ends) {
    out.expected_ends = (*entry->ends)[0] + "/" + (*entry->ends)[1];
    if (row.ends)
      out.computed_ends =
          num::exact_decimal_text(row.ends->start) + "/" + num::exact_decimal_text(row.ends->end);
  }
  return out;
}

bool same_output(const Expected &entry, std::string_view role, OutputKind kind,
                 const std::optional<cat::GlassPosition> &position) {
  return entry.role == role && entry.kind == kind && entry.position == position;
}

// typology may be null. run_test passes null when preparation fails before the case's typology is
// in use.
std::vector<records::IssueView> issues_of(const std::vector<Diagnostic> &findings,
                                          const cat::Typology *typology) {
  std::vector<records::IssueView> out;
  for (const auto &finding : findings)
    out.push_back(issue_from_diagnostic(finding, typology));
  return out;
}

// The working document and the case's one-typology system, or the run that
// answers the findings that keep it from running.
struct Prepared {
  // Holds the loaded document; its revision and draft flag label the run.
  WorkingSystem working;
  // Holds either a ValidatedSystem or the findings that kept the system from narrowing; run_test
  // and trace_test check which one.
  PreparedCase prepared;
};
// The three loads run in order and each is guarded by TOBREK_TRY before its value is used.
// Narrowing findings are not an error here; they travel inside Prepared.
std::expected<std::pair<TestCaseRow, Prepared>, AppError>
prepare(const BenchContext &ctx, std::string_view system, std::int64_t test_case,
        std::optional<std::uint64_t> revision) {
  auto row = load_test_row(ctx.conn, system, test_case);
  TOBREK_TRY(row);
  auto working = load_working_system(ctx.conn, ctx.example, system, revision);
  TOBREK_TRY(working);
  auto prepared = prepare_case_system(*working, row->typology_id, ctx.cancel);
  TOBREK_TRY(prepared);
  return std::pair{std::move(*row), Prepared{std::move(*working), std::move(*prepared)}};
}

} // namespace

// Keys are written in a fixed order. position is written as null when absent, and each of the five
// optional texts always has its key, filled by put_opt_text.
template <class W> void write_json(W &w, const OutputRow &row) {
  w.begin_object().key("role").string(row.role);
  w.key("kind");
  records::put_name(w, row.kind);
  w.key("position");
  if (row.position)
    records::put_name(w, *row.position);
  else
    w.null();
  w.key("key").string(row.key).key("status");
  records::put_name(w, row.status);
  for (auto [name, text] :
       {std::pair{"expected", &row.expected}, std::pair{"computed", &row.computed},
        std::pair{"difference", &row.difference}, std::pair{"expectedEnds", &row.expected_ends},
        std::pair{"computedEnds", &row.computed_ends}}) {
    w.key(name);
    records::put_opt_text(w, *text);
  }
  w.end_object();
}
TOBREK_ANSWER_WRITER(OutputRow);

// Issues and outputs are written as lists in the order the run built them.
template <class W> void write_json(W &w, const BenchRun &run) {
  w.begin_object().key("case");
  records::put_i64(w, run.test_case);
  w.key("revision");
  records::put_u64(w, run.revision);
  w.key("draft").boolean(run.draft).key("issues");
  records::put_list(w, run.issues);
  w.key("outputs");
  records::put_list(w, run.outputs);
  w.key("passed").boolean(run.passed).end_object();
}
TOBREK_ANSWER_WRITER(BenchRun);

// An unknown typology or unreadable stored inputs each give a single finding. Otherwise every
// input is checked, and all failures are gathered instead of stopping at the first. The line is
// calculated only when none fail. Inputs the typology declares but the case lacks are not looked
// for here.
std::expected<core::calc::LineResult, std::vector<Diagnostic>>
calculate_test_case(const core::calc::ValidatedSystem &system, const TestCaseRow &row,
                    const core::calc::WorkshopPolicies &rounding, const core::CancelFlag &cancel) {
  const cat::Typology *typology = find_typology(system.system, row.typology_id);
  if (typology == nullptr)
    return std::unexpected(std::vector{core::with_detail(
        core::make_diagnostic(DiagnosticCode::E_UNKNOWN_REFERENCE), "typology", row.typology_id)});
  auto inputs = read_stored_inputs(row.inputs);
  if (!inputs)
    return std::unexpected(std::vector{
        core::with_detail(core::make_diagnostic(DiagnosticCode::E_STRUCTURE), "reason", "inputs")});
  std::vector<Diagnostic> findings;
  core::calc::Values values;
  for (const auto &[key, text] : *inputs) {
    const std::string path = "inputs." + key;
    auto input = std::find_if(typology->inputs.begin(), typology->inputs.end(),
                              [&](const cat::Input &i) { return i.name == key; });
    // A name the typology does not declare is reported under the path "inputs.<name>".
    if (input == typology->inputs.end()) {
      findings.push_back(core::with_detail(
          core::make_diagnostic(DiagnosticCode::E_UNKNOWN_REFERENCE, path), "name", key));
      continue;
    }
    auto value = read_input_value(input->dim, text);
    if (!value) {
      // The reader's finding gets the case's path and the field name, so the issue points at the
      // stored input rather than at a bare value.
      Diagnostic finding = std::move(value.error());
      finding.path = path;
      findings.push_back(core::with_detail(std::move(finding), "field", key));
      continue;
    }
    values.emplace(key, std::move(value->value));
  }
  if (!findings.empty())
    return std::unexpected(std::move(findings));
  return core::calc::calculate_line(system, row.typology_id, values, rounding, cancel);
}

// Findings that include a cancellation become the cancelled error, not issues. Other findings give
// a run with issues and no outputs. An unreadable expected list is an AppError, because the stored
// test itself is at fault.
std::expected<BenchRun, AppError> run_test_cases(const core::calc::ValidatedSystem &system,
                                                 const TestCaseRow &row,
                                                 const core::calc::WorkshopPolicies &rounding,
                                                 const core::CancelFlag &cancel,
                                                 std::uint64_t revision, bool draft) {
  const cat::Typology *typology = find_typology(system.system, row.typology_id);
  BenchRun run = bench_run(row.id, revision, draft);
  auto line = calculate_test_case(system, row, rounding, cancel);
  if (!line) {
    if (has_cancelled(line.error()))
      return std::unexpected(store::cancelled_error());
    run.issues = issues_of(line.error(), typology);
    return run;
  }
  auto expected = read_expected_list(row.expected);
  if (!expected)
    return std::unexpected(AppError::other("stored test unreadable: " + expected.error()));

  const std::vector<Computed> computed = computed_rows(*line);
  // Diagnostics of a calculation that succeeded also become issues, and any one of them stops the
  // run from passing.
  run.issues = issues_of(line->diagnostics, typology);
  for (const Computed &row_out : computed) {
    // The first matching entry is used. A later entry with the same identity is never compared,
    // and since something computed it, the second loop does not list it either.
    auto entry = std::find_if(expected->begin(), expected->end(), [&](const Expected &e) {
      return same_output(e, row_out.role, row_out.kind, row_out.position);
    });
    const bool matched = entry != expected->end();
    // An unchecked cut length or piece count adds E_TEST_COVERAGE, so the run fails although the
    // row itself stays not_checked. Glass, gasket and accessory rows may go unchecked without
    // failing the run.
    if (!matched &&
        (row_out.kind == OutputKind::cut_length || row_out.kind == OutputKind::piece_count))
      run.issues.push_back(
          {"E_TEST_COVERAGE",
           {{"output_kind", std::string(core::enum_name(row_out.kind))}, {"role", row_out.role}}});
    run.outputs.push_back(compare(row_out, matched ? &*entry : nullptr));
  }
  // Expected entries that no computed row produced are added after the computed rows as failures,
  // with their stored text and no computed value.
  for (const Expected &entry : *expected) {
    bool computed_it = std::any_of(computed.begin(), computed.end(), [&](const Computed &c) {
      return same_output(entry, c.role, c.kind, c.position);
    });
    if (computed_it)
      continue;
    OutputRow unmatched = output_row(entry.role, entry.kind, entry.position, OutputStatus::fail);
    unmatched.expected = entry.value;
    run.outputs.push_back(std::move(unmatched));
  }
  run.passed = run.issues.empty() &&
               std::none_of(run.outputs.begin(), run.outputs.end(),
                            [](const OutputRow &o) { return o.status == OutputStatus::fail; });
  return run;
}

// When narrowing gives findings, the run carries them without a typology, labelled with the
// working revision and draft flag. Otherwise the comparison runs on the validated system.
std::expected<BenchRun, AppError> run_test(const BenchContext &ctx, std::string_view system,
                                           std::int64_t test_case,
                                           std::optional<std::uint64_t> revision) {
  auto prepared = prepare(ctx, system, test_case, revision);
  TOBREK_TRY(prepared);
  const auto &[row, p] = *prepared;
  if (const auto *findings = std::get_if<std::vector<Diagnostic>>(&p.prepared)) {
    BenchRun run = bench_run(row.id, p.working.revision, p.working.draft);
    run.issues = issues_of(*findings, nullptr);
    return run;
  }
  return run_test_cases(std::get<core::calc::ValidatedSystem>(p.prepared), row, ctx.rounding,
                        ctx.cancel, p.working.revision, p.working.draft);
}

// The output name is limited to 128 scalars, checked before anything is loaded. The case is
// calculated again rather than taken from an earlier run. An unprepared system or an absent trace
// gives not_found_error; a failed calculation passes its findings to output_not_found_error.
std::expected<core::json::Value, AppError>
trace_test(const BenchContext &ctx, std::string_view system, std::int64_t test_case,
           std::optional<std::uint64_t> revision, std::string_view output) {
  if (auto long_key = store::check_text_length("output", core::count_scalars(output), 128))
    return std::unexpected(std::move(*long_key));
  auto prepared = prepare(ctx, system, test_case, revision);
  TOBREK_TRY(prepared);
  const auto &[row, p] = *prepared;
  const auto *validated = std::get_if<core::calc::ValidatedSystem>(&p.prepared);
  if (validated == nullptr)
    return std::unexpected(not_found_error(output));
  auto line = calculate_test_case(*validated, row, ctx.rounding, ctx.cancel);
  if (!line)
    return std::unexpected(output_not_found_error(output, line.error()));
  auto trace = line->traces.find(std::string(output));
  if (trace == line->traces.end())
    return std::unexpected(not_found_error(output));
  return core::calc::rule_trace_to_value(trace->second);
}

} // namespace tobrek::app::catalogue
