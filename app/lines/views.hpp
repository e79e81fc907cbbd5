// What the workspace hands out for one construction row: the stored fields,
// the typed inputs with their display, the evaluation's status, issues and
// results with the catalogue's article labels, and the schematic drawing.
// One description writes both forms: the answer text in declaration order
// and the JSON value whose members sort by key (snapshots, the self-test).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/published.hpp"
#include "lines/drawing.hpp"
#include "lines/evaluation.hpp"
#include "lines/issue_view.hpp"
#include "lines/rows.hpp"
#include "plan.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace tobrek::app::lines {

struct ArticleLabel {
  std::string id;
  std::string code;
  std::string name;
  bool operator==(const ArticleLabel &) const = default;
};

ArticleLabel article_label(std::string_view id, std::string_view code, std::string_view name);

struct InputView {
  std::string authored;
  std::string display;
  bool operator==(const InputView &) const = default;
};

struct PieceView {
  std::string role;
  std::string profile;
  std::uint64_t quantity = 0;
  std::string length;   // millimetre text of the rounded length
  std::string exact_nm; // exact length in nanometres
  std::string ends[2];  // start and end angle, degrees
  opt::CutConvention convention = opt::CutConvention::square;
  std::optional<ArticleLabel> article;
  bool operator==(const PieceView &) const = default;
};

struct GlassView {
  std::string role;
  std::string width;
  std::string height;
  std::uint64_t quantity = 0;
  bool operator==(const GlassView &) const = default;
};

struct LengthAccessoryView {
  std::string role;
  std::string accessory;
  std::string length;
  std::optional<ArticleLabel> article;
  bool operator==(const LengthAccessoryView &) const = default;
};

struct AccessoryView {
  std::string role;
  std::string accessory;
  std::uint64_t count = 0;
  std::optional<ArticleLabel> article;
  bool operator==(const AccessoryView &) const = default;
};

struct ResultsView {
  std::vector<PieceView> pieces;
  std::vector<GlassView> glass;
  std::vector<LengthAccessoryView> length_accessories;
  std::vector<AccessoryView> accessories;
  bool operator==(const ResultsView &) const = default;
};

struct ConstructionView {
  std::int64_t id = 0;
  std::int64_t sort_key = 0;
  std::string position_code;
  std::string kind;
  std::int64_t quantity = 0;
  std::string system_id;
  std::optional<std::string> typology_id;
  std::map<std::string, InputView> inputs; // by input id, byte order
  std::optional<std::string> handing;
  std::optional<std::string> colour;
  std::optional<std::string> glazing;
  std::optional<std::string> notes;
  std::optional<std::int64_t> glass_item_id;
  std::string status;
  std::vector<IssueView> issues;
  std::optional<ResultsView> results;
  std::optional<DrawingView> drawing;
  bool operator==(const ConstructionView &) const = default;
};

// The stored inputs text as input id -> text; empty when it is not a JSON
// object of strings.
InputTexts read_input_texts(const std::string &inputs);

// One row's view with its drawing and without article labels; never fails.
ConstructionView build_drawing_view(const Construction &row,
                                    const EvaluatedConstruction &evaluation,
                                    const core::catalog::Typology *typology);

// The views of a project's rows in the given order, with the typology and
// article labels from the loaded systems. A row without an evaluation in
// `state` (or no state at all) fails the whole list with E_INTERNAL {id}.
std::expected<std::vector<ConstructionView>, store::AppError>
drawings_for_constructions(std::span<const Construction> rows, const ProjectState *state,
                           const catalogue::SystemCache &systems);

// The answer text of a view, members in declaration order; `article` is left
// out when no label is known, every other absent value is null.
void write_construction_view(core::json::TextWriter &w, const ConstructionView &view);
void write_issue(core::json::TextWriter &w, const IssueView &issue);

// The value forms, members in byte order of their keys.
core::json::Value write_construction_row_value(const ConstructionView &view);
core::json::Value write_issue_value(const IssueView &issue);
core::json::Value write_formula_value(const InputView &input);
void write_convention_value(core::json::Object &object, opt::CutConvention convention);
void write_article_value(core::json::Object &object, const std::optional<ArticleLabel> &label);
void write_results_value(core::json::Object &object, const std::optional<ResultsView> &results);
void write_drawing_value(core::json::Object &object, const std::optional<DrawingView> &drawing);

} // namespace tobrek::app::lines
