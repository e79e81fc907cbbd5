/*
 * Writes the construction and manual-line view types as JSON through a writer template W, with
 * every member written in a fixed key order. Integers, optional values, lists, names and text maps
 * go through helpers from records. The local put_article and put_side decide between leaving a
 * member out and writing null. Each view type is passed to TOBREK_ANSWER_WRITER at the end, and
 * write_construction_rows is instantiated explicitly for records::TextWriter and
 * records::ValueBuilder.
 */
#include "lines/records.hpp"

#include <string>

namespace tobrek::app::lines {

using records::put_i64;
using records::put_list;
using records::put_name;
using records::put_opt_i64;
using records::put_opt_text;
using records::put_optional;
using records::put_text_map;
using records::put_u64;

namespace {

// The article member of a computed output is left out, not null, when the
// output has no article.
template <class W> void put_article(W &w, const std::optional<ArticleLabel> &article) {
  if (article) {
    w.key("article");
    write_json(w, *article);
  }
}

// Unlike put_article, this writes null for an absent side under a key the caller has already
// written, so the member is always present.
template <class W> void put_side(W &w, const std::optional<Side> &side) {
  if (side) {
    put_name(w, *side);
  } else {
    w.null();
  }
}

} // namespace

template <class W> void write_json(W &w, const InputView &input) {
  w.begin_object();
  w.key("authored").string(input.authored);
  w.key("display").string(input.display);
  w.end_object();
}

template <class W> void write_json(W &w, const ArticleLabel &article) {
  w.begin_object();
  w.key("id").string(article.id);
  w.key("code").string(article.code);
  w.key("name").string(article.name);
  w.end_object();
}

// The two ends are written as a two-element array, ends[0] then ends[1]. The article member comes
// last and is left out when absent.
template <class W> void write_json(W &w, const PieceView &piece) {
  w.begin_object();
  w.key("role").string(piece.role);
  w.key("profile").string(piece.profile);
  w.key("quantity");
  put_u64(w, piece.quantity);
  w.key("length").string(piece.length);
  w.key("exactNm").string(piece.exact_nm);
  w.key("ends").begin_array().string(piece.ends[0]).string(piece.ends[1]).end_array();
  w.key("convention");
  put_name(w, piece.convention);
  put_article(w, piece.article);
  w.end_object();
}

template <class W> void write_json(W &w, const GlassView &glass) {
  w.begin_object();
  w.key("role").string(glass.role);
  w.key("width").string(glass.width);
  w.key("height").string(glass.height);
  w.key("quantity");
  put_u64(w, glass.quantity);
  w.end_object();
}

template <class W> void write_json(W &w, const LengthAccessoryView &accessory) {
  w.begin_object();
  w.key("role").string(accessory.role);
  w.key("accessory").string(accessory.accessory);
  w.key("length").string(accessory.length);
  put_article(w, accessory.article);
  w.end_object();
}

template <class W> void write_json(W &w, const AccessoryView &accessory) {
  w.begin_object();
  w.key("role").string(accessory.role);
  w.key("accessory").string(accessory.accessory);
  w.key("count");
  put_u64(w, accessory.count);
  put_article(w, accessory.article);
  w.end_object();
}

// All four lists are always written, empty or not.
template <class W> void write_json(W &w, const ResultsView &results) {
  w.begin_object();
  w.key("pieces");
  put_list(w, results.pieces);
  w.key("glass");
  put_list(w, results.glass);
  w.key("lengthAccessories");
  put_list(w, results.length_accessories);
  w.key("accessories");
  put_list(w, results.accessories);
  w.end_object();
}

// hinge and opens are always present and are null when the side is unset.
template <class W> void write_json(W &w, const LeafView &leaf) {
  w.begin_object();
  w.key("xUm");
  put_u64(w, leaf.x_um);
  w.key("widthUm");
  put_u64(w, leaf.width_um);
  w.key("kind").string(core::enum_name(leaf.kind));
  w.key("hinge");
  put_side(w, leaf.hinge);
  w.key("opens");
  put_side(w, leaf.opens);
  w.end_object();
}

template <class W> void write_json(W &w, const DrawingView &drawing) {
  w.begin_object();
  w.key("widthUm");
  put_u64(w, drawing.width_um);
  w.key("heightUm");
  put_u64(w, drawing.height_um);
  w.key("widthLabel").string(drawing.width_label);
  w.key("heightLabel").string(drawing.height_label);
  w.key("leaves");
  put_list(w, drawing.leaves);
  w.key("handedMissing").boolean(drawing.handed_missing);
  w.key("accessibleLabelKey").string(drawing.accessible_label_key);
  w.key("accessibleParams");
  put_text_map(w, drawing.accessible_params);
  w.end_object();
}

// inputs become a nested object keyed by input name, in the map's iteration order. Optional texts
// and ids go through put_opt_text and put_opt_i64, and results and drawing through put_optional.
template <class W> void write_json(W &w, const ConstructionView &row) {
  w.begin_object();
  w.key("id");
  put_i64(w, row.id);
  w.key("sortKey");
  put_i64(w, row.sort_key);
  w.key("positionCode").string(row.position_code);
  w.key("kind");
  put_name(w, row.kind);
  w.key("quantity");
  put_i64(w, row.quantity);
  w.key("systemId").string(row.system_id);
  w.key("typologyId");
  put_opt_text(w, row.typology_id);
  w.key("inputs").begin_object();
  for (const auto &[name, input] : row.inputs) {
    w.key(name);
    write_json(w, input);
  }
  w.end_object();
  w.key("handing");
  put_opt_text(w, row.handing);
  w.key("colour");
  put_opt_text(w, row.colour);
  w.key("glazing");
  put_opt_text(w, row.glazing);
  w.key("notes");
  put_opt_text(w, row.notes);
  w.key("glassItemId");
  put_opt_i64(w, row.glass_item_id);
  w.key("status");
  put_name(w, row.status);
  w.key("issues");
  put_list(w, row.issues);
  w.key("results");
  put_optional(w, row.results);
  w.key("drawing");
  put_optional(w, row.drawing);
  w.end_object();
}

template <class W> void write_json(W &w, const ItemRef &item) {
  w.begin_object();
  w.key("id");
  put_i64(w, item.id);
  w.key("kind").string(core::enum_name(item.kind));
  w.key("code").string(item.code);
  w.key("name").string(item.name);
  w.end_object();
}

// Unlike the counts in the other views, quantity is written as a string.
template <class W> void write_json(W &w, const ManualLineView &line) {
  w.begin_object();
  w.key("id");
  put_i64(w, line.id);
  w.key("sortKey");
  put_i64(w, line.sort_key);
  w.key("kind");
  put_name(w, line.kind);
  w.key("item");
  put_optional(w, line.item);
  w.key("label");
  put_opt_text(w, line.label);
  w.key("quantity").string(line.quantity);
  w.key("length");
  put_optional(w, line.length);
  w.key("startAngle");
  put_opt_text(w, line.start_angle);
  w.key("endAngle");
  put_opt_text(w, line.end_angle);
  w.key("convention");
  put_opt_text(w, line.convention);
  w.key("width");
  put_optional(w, line.width);
  w.key("height");
  put_optional(w, line.height);
  w.key("issues");
  put_list(w, line.issues);
  w.end_object();
}

// Writes only a key and its list, so the caller must already have opened an object.
template <class W>
void write_construction_rows(W &w, std::string_view key,
                             const std::vector<ConstructionView> &rows) {
  w.key(key);
  put_list(w, rows);
}

template <class W> void write_json(W &w, const Focus &focus) {
  w.begin_object();
  w.key("id");
  put_i64(w, focus.id);
  w.key("field").string(focus.field);
  w.end_object();
}

TOBREK_ANSWER_WRITER(InputView);
TOBREK_ANSWER_WRITER(ArticleLabel);
TOBREK_ANSWER_WRITER(PieceView);
TOBREK_ANSWER_WRITER(GlassView);
TOBREK_ANSWER_WRITER(LengthAccessoryView);
TOBREK_ANSWER_WRITER(AccessoryView);
TOBREK_ANSWER_WRITER(ResultsView);
TOBREK_ANSWER_WRITER(LeafView);
TOBREK_ANSWER_WRITER(DrawingView);
TOBREK_ANSWER_WRITER(ConstructionView);
TOBREK_ANSWER_WRITER(ItemRef);
TOBREK_ANSWER_WRITER(ManualLineView);
TOBREK_ANSWER_WRITER(Focus);
// write_construction_rows is a template defined only in this file, so each writer used elsewhere
// needs an explicit instantiation here.
template void write_construction_rows(records::TextWriter &, std::string_view,
                                      const std::vector<ConstructionView> &);
template void write_construction_rows(records::ValueBuilder &, std::string_view,
                                      const std::vector<ConstructionView> &);

} // namespace tobrek::app::lines
