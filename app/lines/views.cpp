/*
 * Turns stored construction rows and their cached evaluations into view records. Each row's fields
 * are copied, its inputs JSON is split into authored and display texts, computed results become
 * millimetre texts, article labels are looked up in the loaded system, and a schematic drawing is
 * built from the typology. drawings_for_constructions drives the loop: every row needs an
 * evaluation in the project state or the whole list fails, while a row whose system is not cached
 * still gets a view, just without typology or labels. The write_*_value helpers turn views into
 * JSON values through value_of.
 */
#include "lines/views.hpp"

#include "numbers/rational.hpp"
#include "records/entry_value.hpp"
#include "json/reader.hpp"

namespace tobrek::app::lines {

namespace {

namespace json = core::json;
namespace num = core::numbers;
namespace cat = core::catalog;

// Runs the record's write_json overload against a ValueBuilder and returns what was built, so
// every value form below shares one serialisation with the text writer.
template <class T> json::Value value_of(const T &record) {
  json::ValueBuilder b;
  write_json(b, record);
  return b.take();
}

// The fraction is read as nanometres and rendered as millimetre text: an output of {1000000, 1}
// becomes "1", as the label test checks.
std::string mm_of(const num::BoundedFraction &f) {
  return num::nm_to_mm_text(num::Rational::from_fraction(f.numerator, f.denominator));
}


// Converts the calculator result list by list, keeping its order. Piece ends become exact decimal
// texts, and the article fields start as nullopt until set_article_labels fills them.
ResultsView results_of(const core::calc::LineResult &r) {
  ResultsView out;
  for (const auto &p : r.pieces)
    out.pieces.push_back(
        PieceView{p.role,
                  p.profile,
                  p.quantity,
                  mm_of(p.output.value),
                  p.exact_nm,
                  {num::exact_decimal_text(p.ends.start), num::exact_decimal_text(p.ends.end)},
                  convention_of(p.measuring),
                  std::nullopt});
  for (const auto &g : r.glass)
    out.glass.push_back(GlassView{g.role, mm_of(g.width.value), mm_of(g.height.value), g.quantity});
  for (const auto &l : r.length_accessories)
    out.length_accessories.push_back(
        LengthAccessoryView{l.role, l.accessory, mm_of(l.output.value), std::nullopt});
  for (const auto &a : r.accessories)
    out.accessories.push_back(AccessoryView{a.role, a.accessory, a.count, std::nullopt});
  return out;
}

// Each lookup is a linear scan by id, and the first match wins. Pieces are matched against
// profiles, while length accessories and accessories are matched against accessories. An id absent
// from the catalogue, such as "nowhere" in the tests, leaves the article empty. Glass gets no
// label.
void set_article_labels(ResultsView &results, const cat::System &system) {
  auto profile_label = [&](const std::string &id) -> std::optional<ArticleLabel> {
    for (const auto &p : system.profiles)
      if (p.id == id)
        return article_label(p.id, p.code, p.name);
    return std::nullopt;
  };
  auto accessory_label = [&](const std::string &id) -> std::optional<ArticleLabel> {
    for (const auto &a : system.accessories)
      if (a.id == id)
        return article_label(a.id, a.code, a.name);
    return std::nullopt;
  };
  for (auto &p : results.pieces)
    p.article = profile_label(p.profile);
  for (auto &l : results.length_accessories)
    l.article = accessory_label(l.accessory);
  for (auto &a : results.accessories)
    a.article = accessory_label(a.accessory);
}

} // namespace

ArticleLabel article_label(std::string_view id, std::string_view code, std::string_view name) {
  return ArticleLabel{std::string(id), std::string(code), std::string(name)};
}

InputTexts read_input_texts(const std::string &inputs) {
  InputTexts out;
  auto value = json::parse_json(inputs);
  // Unparseable text such as "{" and a non-object such as "[]" both give an empty map.
  if (!value || value->as_object() == nullptr)
    return out;
  for (const auto &[name, member] : *value->as_object()) {
    // A single non-string member drops the members already read, so the result is all or nothing.
    if (member.as_string() == nullptr)
      return {};
    out.emplace(name, *member.as_string());
  }
  return out;
}

CutConvention convention_of(const core::calc::CompiledMeasuring &m) {
  // Only the authored alternative carries a convention. Any authored convention other than
  // short_point is reported as long_point.
  if (const auto *authored = std::get_if<cat::MeasuringAuthored>(&m))
    return authored->convention == cat::MeasuringConvention::short_point
               ? CutConvention::short_point
               : CutConvention::long_point;
  return CutConvention::square;
}

ConstructionView build_drawing_view(const Construction &row,
                                    const EvaluatedConstruction &evaluation,
                                    const cat::Typology *typology) {
  ConstructionView v;
  v.id = row.id;
  v.sort_key = row.sort_key;
  v.position_code = row.position_code;
  v.kind = row.kind;
  v.quantity = row.quantity;
  v.system_id = row.system_id;
  v.typology_id = row.typology_id;
  v.handing = row.handing;
  v.colour = row.colour;
  v.glazing = row.glazing;
  v.notes = row.notes;
  v.glass_item_id = row.glass_item_id;
  // The texts are parsed once and used twice, for the typed inputs and for the drawing, so both
  // always see the same members.
  InputTexts texts = read_input_texts(row.inputs);
  for (const auto &[name, text] : texts)
    v.inputs.emplace(name, InputView{text, records::parse_entry_value(text)});
  v.status = evaluation.status;
  v.issues = evaluation.issues;
  // A row whose evaluation produced no result still gets a view, with results left null.
  if (evaluation.result)
    v.results = results_of(*evaluation.result);
  // build_drawing receives a null typology when the row names none, when the id is not in the
  // system, or when the system is not loaded.
  v.drawing = build_drawing(typology, texts, row.handing);
  return v;
}

std::expected<std::vector<ConstructionView>, store::AppError>
drawings_for_constructions(std::span<const Construction> rows, const ProjectState *state,
                           const catalogue::Systems &systems) {
  std::vector<ConstructionView> views;
  views.reserve(rows.size());
  for (const auto &row : rows) {
    const EvaluatedConstruction *evaluation = nullptr;
    // A null state is treated exactly like a missing entry.
    if (state != nullptr)
      if (auto it = state->find(row.id); it != state->end())
        evaluation = &it->second;
    // The views built so far are discarded, and the error carries the offending row id as its "id"
    // parameter.
    if (evaluation == nullptr)
      return std::unexpected(
          store::error_with_param(store::internal_error(), "id", std::to_string(row.id)));
    // On a cache miss the row still gets its view, results included, but has no typology and no
    // article labels.
    catalogue::LoadedSystem loaded = systems.cached(row.system_id);
    if (!loaded) {
      views.push_back(build_drawing_view(row, *evaluation, nullptr));
      continue;
    }
    const cat::Typology *typology = nullptr;
    if (row.typology_id)
      for (const auto &t : loaded->system.typologies)
        if (t.id == *row.typology_id) {
          typology = &t;
          break;
        }
    ConstructionView view = build_drawing_view(row, *evaluation, typology);
    // Labels are added only after the view exists, and only when it has results to label.
    if (view.results)
      set_article_labels(*view.results, loaded->system);
    views.push_back(std::move(view));
  }
  return views;
}

json::Value write_construction_row_value(const ConstructionView &view) { return value_of(view); }
json::Value write_issue_value(const IssueView &issue) { return value_of(issue); }
json::Value write_formula_value(const InputView &input) { return value_of(input); }
void write_convention_value(json::Object &object, CutConvention convention) {
  object.insert_or_assign("convention", json::Value(core::enum_name(convention)));
}
// An absent optional is written as an explicit JSON null, so the key is always present; the
// following two helpers do the same for "results" and "drawing".
void write_article_value(json::Object &object, const std::optional<ArticleLabel> &label) {
  object.insert_or_assign("article", label ? value_of(*label) : json::Value());
}
void write_results_value(json::Object &object, const std::optional<ResultsView> &results) {
  object.insert_or_assign("results", results ? value_of(*results) : json::Value());
}
void write_drawing_value(json::Object &object, const std::optional<DrawingView> &drawing) {
  object.insert_or_assign("drawing", drawing ? value_of(*drawing) : json::Value());
}

} // namespace tobrek::app::lines
