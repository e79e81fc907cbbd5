/*
 * Turns each construction row into a status, the issues behind it and, for a calculated catalogue
 * row, its line result. Manual rows are judged from their stored lines and items. Other rows have
 * their inputs text checked, their published system loaded, each input parsed as a quantity and
 * the line calculated with the context's rounding. Evaluating a span fills a ProjectState by id,
 * and trace_output reads rule traces back out of such cached states.
 */
#include "lines/evaluation.hpp"

#include <algorithm>

#include "calc/calc_json.hpp"
#include "catalogue/issues.hpp"
#include "lines/manual_results.hpp"
#include "numbers/quantity.hpp"
#include "json/reader.hpp"

namespace tobrek::app::lines {

namespace {

namespace json = core::json;
namespace num = core::numbers;
namespace cat = core::catalog;
using core::Diagnostic;
using core::DiagnosticCode;

IssueView finding_view(DiagnosticCode code, std::string name, std::string value) {
  return IssueView{std::string(core::code_name(code)), {{std::move(name), std::move(value)}}};
}

// Every early return of both evaluations goes through here, so only a completed calculation ever
// carries a result.
EvaluatedConstruction concluded(RowStatus status, std::vector<IssueView> issues = {}) {
  return EvaluatedConstruction{status, std::move(issues), std::nullopt};
}

// An error that carries an issue keeps its code and params, as an unpublished system's
// E_SYSTEM_UNAVAILABLE does; any other error becomes E_INTERNAL with exactly one param, chosen by
// with_message.
IssueView issue_of_error(const store::AppError &error, std::int64_t construction_id,
                         bool with_message) {
  if (const auto *issue = error.issue())
    return IssueView{issue->code, issue->params};
  // A system that could not be loaded says why; a row's own lines that
  // could not be read say which row.
  const std::string internal(store::error_code_str(store::ErrorCode::E_INTERNAL));
  if (with_message)
    return IssueView{internal, {{"message", store::fmt_app_error(error)}}};
  return IssueView{internal, {{"id", std::to_string(construction_id)}}};
}

std::vector<IssueView> issues_from_diagnostics(const std::vector<Diagnostic> &diagnostics,
                                               const cat::Typology *typology) {
  std::vector<IssueView> out;
  out.reserve(diagnostics.size());
  for (const auto &d : diagnostics)
    out.push_back(catalogue::issue_from_diagnostic(d, typology));
  return out;
}

const cat::Typology *find_typology(const cat::System &system, std::string_view id) {
  for (const auto &t : system.typologies)
    if (t.id == id)
      return &t;
  return nullptr;
}

const cat::Input *find_input(const cat::Typology &typology, std::string_view name) {
  for (const auto &input : typology.inputs)
    if (input.name == name)
      return &input;
  return nullptr;
}

// A failed read makes an errors row, never a failed operation. Otherwise a ManualStatus outcome of
// build_manual_construction_view gives the status and issues, and any other outcome means ready.
EvaluatedConstruction evaluate_manual(EvalContext &ctx, const Construction &c) {
  auto lines = load_manual_lines(ctx.conn, c.id);
  if (!lines)
    return concluded(RowStatus::errors, {issue_of_error(lines.error(), c.id, false)});
  std::vector<std::int64_t> ids;
  for (const auto &line : *lines)
    if (line.item_id)
      ids.push_back(*line.item_id);
  auto items = load_line_items(ctx.conn, ids);
  if (!items)
    return concluded(RowStatus::errors, {issue_of_error(items.error(), c.id, false)});
  auto outcome = build_manual_construction_view(c, *lines, *items);
  if (auto *status = std::get_if<ManualStatus>(&outcome))
    return concluded(status->status, std::move(status->issues));
  return concluded(RowStatus::ready);
}

EvaluatedConstruction evaluate_catalogue(EvalContext &ctx, const Construction &c,
                                         const core::CancelFlag &cancel) {
  auto parsed = json::parse_json(c.inputs);
  const json::Object *inputs = parsed ? parsed->as_object() : nullptr;
  // The inputs must parse as a JSON object whose members are all strings: "[]" fails, while "{}"
  // passes because all_of holds on an empty range.
  bool all_texts = inputs != nullptr &&
                   std::all_of(inputs->begin(), inputs->end(),
                               [](const auto &m) { return m.second.as_string() != nullptr; });
  if (!all_texts)
    return concluded(RowStatus::errors,
                     {finding_view(DiagnosticCode::E_STRUCTURE, "reason", "inputs")});
  // Checked after the structure, so a malformed inputs text is reported even when no typology is
  // chosen.
  if (!c.typology_id)
    return concluded(RowStatus::incomplete);

  auto loaded = catalogue::load_published_system(ctx.conn, ctx.systems, c.system_id, cancel);
  if (!loaded)
    return concluded(RowStatus::errors, {issue_of_error(loaded.error(), c.id, true)});
  const cat::Typology *typology = find_typology((*loaded)->system, *c.typology_id);
  if (typology == nullptr)
    return concluded(RowStatus::errors, {finding_view(DiagnosticCode::E_UNKNOWN_REFERENCE,
                                                      "typology", *c.typology_id)});
  // Every declared input must be present before any is parsed, so {W:"12,5mm"} on fixed_window is
  // incomplete rather than a syntax error.
  for (const auto &input : typology->inputs)
    if (!inputs->contains(input.name))
      return concluded(RowStatus::incomplete);

  core::calc::Values values;
  // Undeclared members are parsed and passed on too, and the calculation reports them: X gives
  // E_UNKNOWN_REFERENCE {name: X}.
  for (const auto &[name, member] : *inputs) {
    const std::string &text = *member.as_string();
    const cat::Input *declared = find_input(*typology, name);
    std::expected<num::Quantity, Diagnostic> q =
        declared && declared->dim == cat::InputDim::count
            ? num::parse_quantity(text, num::Dim::dimensionless, false)
            : num::parse_quantity(text, num::Dim::length, false);
    // Only an undeclared member gets a second, dimensionless parse when it does not read as a
    // length.
    if (!q && declared == nullptr)
      q = num::parse_quantity(text, num::Dim::dimensionless, false);
    if (!q) {
      // The field param is set to inputs.NAME, so "1200,5mm" for W gives E_SYNTAX {field:
      // inputs.W}.
      IssueView issue = catalogue::issue_from_diagnostic(q.error(), typology);
      issue.params.insert_or_assign("field", "inputs." + name);
      return concluded(RowStatus::errors, {std::move(issue)});
    }
    values.emplace(name, std::move(q->value));
  }

  auto line = core::calc::calculate_line(**loaded, *c.typology_id, values, ctx.rounding, cancel);
  if (!line)
    return concluded(RowStatus::errors, issues_from_diagnostics(line.error(), typology));
  EvaluatedConstruction out;
  // A finished calculation keeps its result even when its diagnostics make the row errors, such as
  // E_NO_ROUNDING_POLICY when the rounding lacks a policy.
  out.status = line->diagnostics.empty() ? RowStatus::ready : RowStatus::errors;
  out.issues = issues_from_diagnostics(line->diagnostics, typology);
  out.result = std::move(*line);
  return out;
}

} // namespace

EvaluatedConstruction evaluate_construction(EvalContext &ctx, const Construction &construction,
                                            const core::CancelFlag &cancel) {
  // Only catalogue rows see the cancel flag.
  if (construction.kind == ConstructionKind::manual)
    return evaluate_manual(ctx, construction);
  return evaluate_catalogue(ctx, construction, cancel);
}

std::expected<ProjectState, store::AppError>
evaluate_constructions_cancellable(EvalContext &ctx, std::span<const Construction> constructions,
                                   const core::CancelFlag &cancel) {
  ProjectState state;
  for (const auto &construction : constructions) {
    EvaluatedConstruction evaluated = evaluate_construction(ctx, construction, cancel);
    // The flag is read after the row is evaluated, so a flag set before the call still evaluates
    // the first row before everything is dropped. A repeated id keeps the later evaluation.
    if (core::is_cancelled(cancel))
      return std::unexpected(store::cancelled_error());
    state.insert_or_assign(construction.id, std::move(evaluated));
  }
  return state;
}

std::expected<json::Value, store::AppError>
trace_output(const std::map<std::int64_t, ProjectState> &project_states,
             std::int64_t construction_id, std::string_view output_key) {
  // Projects are visited in ascending id, and the first one holding the construction decides: no
  // result or no such key there means not found, and later projects are not tried.
  for (const auto &[project, state] : project_states) {
    auto it = state.find(construction_id);
    if (it == state.end())
      continue;
    if (it->second.result) {
      const auto &traces = it->second.result->traces;
      if (auto trace = traces.find(std::string(output_key)); trace != traces.end())
        return core::calc::rule_trace_to_value(trace->second);
    }
    break;
  }
  return std::unexpected(store::not_found_error(construction_id));
}

} // namespace tobrek::app::lines
