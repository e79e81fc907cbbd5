#include "lines/views.hpp"

#include "lines/entry_value.hpp"
#include "numbers/rational.hpp"
#include "json/reader.hpp"

namespace tobrek::app::lines {

namespace {

namespace json = core::json;
namespace num = core::numbers;
namespace cat = core::catalog;

std::string_view side_name(Side side) { return side == Side::left ? "left" : "right"; }

template <class W>
void optional_text(W &w, std::string_view key, const std::optional<std::string> &t) {
  w.key(key);
  if (t)
    w.string(*t);
  else
    w.null();
}

template <class W> void write_article(W &w, const ArticleLabel &a) {
  w.begin_object().key("id").string(a.id).key("code").string(a.code);
  w.key("name").string(a.name).end_object();
}

template <class W> void write_article_member(W &w, const std::optional<ArticleLabel> &a) {
  if (!a)
    return; // the one member left out rather than written as null
  w.key("article");
  write_article(w, *a);
}

template <class W> void write_issue_t(W &w, const IssueView &issue) {
  w.begin_object().key("code").string(issue.code).key("params").begin_object();
  for (const auto &[name, value] : issue.params)
    w.key(name).string(value);
  w.end_object().end_object();
}

template <class W> void write_input(W &w, const InputView &input) {
  w.begin_object().key("authored").string(input.authored);
  w.key("display").string(input.display).end_object();
}

template <class W> void write_results(W &w, const ResultsView &r) {
  w.begin_object().key("pieces").begin_array();
  for (const auto &p : r.pieces) {
    w.begin_object().key("role").string(p.role).key("profile").string(p.profile);
    w.key("quantity").number(p.quantity).key("length").string(p.length);
    w.key("exactNm").string(p.exact_nm).key("ends").begin_array();
    w.string(p.ends[0]).string(p.ends[1]).end_array();
    w.key("convention").string(opt::convention_name(p.convention));
    write_article_member(w, p.article);
    w.end_object();
  }
  w.end_array().key("glass").begin_array();
  for (const auto &g : r.glass) {
    w.begin_object().key("role").string(g.role).key("width").string(g.width);
    w.key("height").string(g.height).key("quantity").number(g.quantity).end_object();
  }
  w.end_array().key("lengthAccessories").begin_array();
  for (const auto &l : r.length_accessories) {
    w.begin_object().key("role").string(l.role).key("accessory").string(l.accessory);
    w.key("length").string(l.length);
    write_article_member(w, l.article);
    w.end_object();
  }
  w.end_array().key("accessories").begin_array();
  for (const auto &a : r.accessories) {
    w.begin_object().key("role").string(a.role).key("accessory").string(a.accessory);
    w.key("count").number(a.count);
    write_article_member(w, a.article);
    w.end_object();
  }
  w.end_array().end_object();
}

template <class W> void write_side(W &w, std::string_view key, const std::optional<Side> &side) {
  w.key(key);
  if (side)
    w.string(side_name(*side));
  else
    w.null();
}

template <class W> void write_drawing(W &w, const DrawingView &d) {
  w.begin_object().key("widthUm").number(std::uint64_t{d.width_um});
  w.key("heightUm").number(std::uint64_t{d.height_um});
  w.key("widthLabel").string(d.width_label).key("heightLabel").string(d.height_label);
  w.key("leaves").begin_array();
  for (const auto &leaf : d.leaves) {
    w.begin_object().key("xUm").number(std::uint64_t{leaf.x_um});
    w.key("widthUm").number(std::uint64_t{leaf.width_um});
    w.key("kind").string(cat::name_of(leaf.kind));
    write_side(w, "hinge", leaf.hinge);
    write_side(w, "opens", leaf.opens);
    w.end_object();
  }
  w.end_array().key("handedMissing").boolean(d.handed_missing);
  w.key("accessibleLabelKey").string(d.accessible_label_key);
  w.key("accessibleParams").begin_object();
  for (const auto &[name, value] : d.accessible_params)
    w.key(name).string(value);
  w.end_object().end_object();
}

template <class W> void write_view(W &w, const ConstructionView &v) {
  w.begin_object();
  w.key("id").number(json::Number::from_signed(v.id));
  w.key("sortKey").number(json::Number::from_signed(v.sort_key));
  w.key("positionCode").string(v.position_code).key("kind").string(v.kind);
  w.key("quantity").number(json::Number::from_signed(v.quantity));
  w.key("systemId").string(v.system_id);
  optional_text(w, "typologyId", v.typology_id);
  w.key("inputs").begin_object();
  for (const auto &[name, input] : v.inputs) {
    w.key(name);
    write_input(w, input);
  }
  w.end_object();
  optional_text(w, "handing", v.handing);
  optional_text(w, "colour", v.colour);
  optional_text(w, "glazing", v.glazing);
  optional_text(w, "notes", v.notes);
  w.key("glassItemId");
  if (v.glass_item_id)
    w.number(json::Number::from_signed(*v.glass_item_id));
  else
    w.null();
  w.key("status").string(v.status).key("issues").begin_array();
  for (const auto &issue : v.issues)
    write_issue_t(w, issue);
  w.end_array().key("results");
  if (v.results)
    write_results(w, *v.results);
  else
    w.null();
  w.key("drawing");
  if (v.drawing)
    write_drawing(w, *v.drawing);
  else
    w.null();
  w.end_object();
}

template <class F> json::Value built(F &&write) {
  json::ValueBuilder b;
  write(b);
  return b.take();
}

std::string mm_of(const num::BoundedFraction &f) {
  return num::nm_to_mm_text(num::Rational::from_fraction(f.numerator, f.denominator));
}

opt::CutConvention convention_of(const core::validate::CompiledMeasuring &m) {
  if (const auto *authored = std::get_if<cat::MeasuringAuthored>(&m))
    return authored->convention == cat::MeasuringConvention::short_point
               ? opt::CutConvention::short_point
               : opt::CutConvention::long_point;
  return opt::CutConvention::square;
}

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
  if (!value || value->as_object() == nullptr)
    return out;
  for (const auto &[name, member] : *value->as_object()) {
    if (member.as_string() == nullptr)
      return {};
    out.emplace(name, *member.as_string());
  }
  return out;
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
  InputTexts texts = read_input_texts(row.inputs);
  for (const auto &[name, text] : texts)
    v.inputs.emplace(name, InputView{text, parse_entry_value(text)});
  v.status = evaluation.status;
  v.issues = evaluation.issues;
  if (evaluation.result)
    v.results = results_of(*evaluation.result);
  v.drawing = build_drawing(typology, texts, row.handing);
  return v;
}

std::expected<std::vector<ConstructionView>, store::AppError>
drawings_for_constructions(std::span<const Construction> rows, const ProjectState *state,
                           const catalogue::SystemCache &systems) {
  std::vector<ConstructionView> views;
  views.reserve(rows.size());
  for (const auto &row : rows) {
    const EvaluatedConstruction *evaluation = nullptr;
    if (state != nullptr)
      if (auto it = state->find(row.id); it != state->end())
        evaluation = &it->second;
    if (evaluation == nullptr)
      return std::unexpected(
          store::error_with_param(store::internal_error(), "id", std::to_string(row.id)));
    catalogue::LoadedSystem loaded = systems.cached_system(row.system_id);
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
    if (view.results)
      set_article_labels(*view.results, loaded->system);
    views.push_back(std::move(view));
  }
  return views;
}

void write_construction_view(json::TextWriter &w, const ConstructionView &view) {
  write_view(w, view);
}
void write_issue(json::TextWriter &w, const IssueView &issue) { write_issue_t(w, issue); }

json::Value write_construction_row_value(const ConstructionView &view) {
  return built([&](json::ValueBuilder &b) { write_view(b, view); });
}
json::Value write_issue_value(const IssueView &issue) {
  return built([&](json::ValueBuilder &b) { write_issue_t(b, issue); });
}
json::Value write_formula_value(const InputView &input) {
  return built([&](json::ValueBuilder &b) { write_input(b, input); });
}
void write_convention_value(json::Object &object, opt::CutConvention convention) {
  object.insert_or_assign("convention", json::Value(opt::convention_name(convention)));
}
void write_article_value(json::Object &object, const std::optional<ArticleLabel> &label) {
  object.insert_or_assign("article",
                          label ? built([&](json::ValueBuilder &b) { write_article(b, *label); })
                                : json::Value());
}
void write_results_value(json::Object &object, const std::optional<ResultsView> &results) {
  object.insert_or_assign(
      "results",
      results ? built([&](json::ValueBuilder &b) { write_results(b, *results); }) : json::Value());
}
void write_drawing_value(json::Object &object, const std::optional<DrawingView> &drawing) {
  object.insert_or_assign(
      "drawing",
      drawing ? built([&](json::ValueBuilder &b) { write_drawing(b, *drawing); }) : json::Value());
}

} // namespace tobrek::app::lines
