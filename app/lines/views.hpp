// Building the construction view of a project's rows from the stored rows,
// their cached evaluations and the loaded catalogue systems: the row's own
// fields, its typed inputs with their display, status, issues and results
// with the catalogue's article labels, and its schematic drawing. The value
// forms (members in byte order of their keys) serve snapshots and the
// self-test; the answer text is written by the record writers.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/published.hpp"
#include "lines/drawing.hpp"
#include "lines/evaluation.hpp"
#include "lines/records.hpp"
#include "lines/rows.hpp"
#include "json/value.hpp"

namespace tobrek::app::lines {

ArticleLabel article_label(std::string_view id, std::string_view code, std::string_view name);

// The stored inputs text as input id -> text; empty when it is not a JSON
// object of strings.
InputTexts read_input_texts(const std::string &inputs);

// How a computed piece is measured: square unless the catalogue authored a
// long or short point.
CutConvention convention_of(const core::calc::CompiledMeasuring &measuring);

// One row's view with its drawing and without article labels; never fails.
ConstructionView build_drawing_view(const Construction &row,
                                    const EvaluatedConstruction &evaluation,
                                    const core::catalog::Typology *typology);

// The views of a project's rows in the given order, with the typology and
// article labels from the loaded systems. A row without an evaluation in
// `state` (or no state at all) fails the whole list with E_INTERNAL {id}.
std::expected<std::vector<ConstructionView>, store::AppError>
drawings_for_constructions(std::span<const Construction> rows, const ProjectState *state,
                           const catalogue::Systems &systems);

// The value forms, members in byte order of their keys.
core::json::Value write_construction_row_value(const ConstructionView &view);
core::json::Value write_issue_value(const IssueView &issue);
core::json::Value write_formula_value(const InputView &input);
void write_convention_value(core::json::Object &object, CutConvention convention);
// Adds "article": the label, or null for none.
void write_article_value(core::json::Object &object, const std::optional<ArticleLabel> &label);
void write_results_value(core::json::Object &object, const std::optional<ResultsView> &results);
void write_drawing_value(core::json::Object &object, const std::optional<DrawingView> &drawing);

} // namespace tobrek::app::lines
