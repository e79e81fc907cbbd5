// The answer records of a project's construction rows and manual lines, as
// the page receives them. Plain values: project lines fill them, the answer
// writer turns them into JSON (write_json, see records/answer.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.hpp"
#include "catalog/system.hpp"
#include "opt/plan.hpp"
#include "pricing/item_kind.hpp"
#include "records/answer.hpp"

namespace tobrek::app::lines {

using records::IssueView;

// A value as the user typed it and as it is shown.
struct InputView {
  std::string authored;
  std::string display;
  bool operator==(const InputView &) const = default;
};

// The catalogue profile or accessory a computed output is cut from or
// counted as (its catalogue id, code and name).
struct ArticleLabel {
  std::string id;
  std::string code;
  std::string name;
  bool operator==(const ArticleLabel &) const = default;
};

using opt::CutConvention;
// The convention a manual line stores for an angled piece: long or short
// point (a square piece follows from its angles).
constexpr std::optional<CutConvention> angled_convention(std::string_view text) {
  const auto convention = core::enum_from_name<CutConvention>(text);
  if (convention == CutConvention::square)
    return std::nullopt;
  return convention;
}

struct PieceView {
  std::string role;
  std::string profile;
  std::uint64_t quantity = 0;
  std::string length;              // millimetres
  std::string exact_nm;            // the exact length in nanometres
  std::array<std::string, 2> ends; // the cut at the start, then at the end
  CutConvention convention = CutConvention::long_point;
  std::optional<ArticleLabel> article; // left out of the JSON when absent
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
  std::optional<ArticleLabel> article; // left out when absent
  bool operator==(const LengthAccessoryView &) const = default;
};

struct AccessoryView {
  std::string role;
  std::string accessory;
  std::uint64_t count = 0;
  std::optional<ArticleLabel> article; // left out when absent
  bool operator==(const AccessoryView &) const = default;
};

struct ResultsView {
  std::vector<PieceView> pieces;
  std::vector<GlassView> glass;
  std::vector<LengthAccessoryView> length_accessories;
  std::vector<AccessoryView> accessories;
  bool operator==(const ResultsView &) const = default;
};

enum class Side : std::uint8_t { left, right };
TOBREK_ENUM_NAMES(Side, "left", "right")

struct LeafView {
  std::uint32_t x_um = 0;
  std::uint32_t width_um = 0;
  core::catalog::LeafKind kind = core::catalog::LeafKind::fixed;
  std::optional<Side> hinge;
  std::optional<Side> opens;
  bool operator==(const LeafView &) const = default;
};

// The schematic drawing of a row.
struct DrawingView {
  std::uint32_t width_um = 0;
  std::uint32_t height_um = 0;
  std::string width_label;
  std::string height_label;
  std::vector<LeafView> leaves; // from the inline start
  bool handed_missing = false;
  std::string accessible_label_key;
  std::map<std::string, std::string> accessible_params;
  bool operator==(const DrawingView &) const = default;
};

enum class ConstructionKind : std::uint8_t { catalogue, manual };
TOBREK_ENUM_NAMES(ConstructionKind, "catalogue", "manual")

enum class RowStatus : std::uint8_t { ready, incomplete, errors };
TOBREK_ENUM_NAMES(RowStatus, "ready", "incomplete", "errors")

// One construction row of a project.
struct ConstructionView {
  std::int64_t id = 0;
  std::int64_t sort_key = 0;
  std::string position_code;
  ConstructionKind kind = ConstructionKind::catalogue;
  std::int64_t quantity = 0;
  std::string system_id;
  std::optional<std::string> typology_id;
  std::map<std::string, InputView> inputs; // by input name
  std::optional<std::string> handing;      // "left" or "right"
  std::optional<std::string> colour;
  std::optional<std::string> glazing;
  std::optional<std::string> notes;
  std::optional<std::int64_t> glass_item_id;
  RowStatus status = RowStatus::incomplete;
  std::vector<IssueView> issues;
  std::optional<ResultsView> results;
  std::optional<DrawingView> drawing;
  bool operator==(const ConstructionView &) const = default;
};

// Where the page puts the cursor after an edit: a row and its column.
struct Focus {
  std::int64_t id = 0;
  std::string field;
  bool operator==(const Focus &) const = default;
};

// The article picked for a manual line.
struct ItemRef {
  std::int64_t id = 0;
  pricing::ItemKind kind = pricing::ItemKind::profile;
  std::string code;
  std::string name;
  bool operator==(const ItemRef &) const = default;
};

enum class ManualLineKind : std::uint8_t { piece, accessory, glass, other };
TOBREK_ENUM_NAMES(ManualLineKind, "piece", "accessory", "glass", "other")

// One line of a manual construction.
struct ManualLineView {
  std::int64_t id = 0;
  std::int64_t sort_key = 0;
  ManualLineKind kind = ManualLineKind::piece;
  std::optional<ItemRef> item;
  std::optional<std::string> label;
  std::string quantity; // as entered
  std::optional<InputView> length;
  std::optional<std::string> start_angle;
  std::optional<std::string> end_angle;
  std::optional<std::string> convention;
  std::optional<InputView> width;
  std::optional<InputView> height;
  std::vector<IssueView> issues;
  bool operator==(const ManualLineView &) const = default;
};

template <class W> void write_json(W &w, const InputView &input);
template <class W> void write_json(W &w, const ArticleLabel &article);
template <class W> void write_json(W &w, const PieceView &piece);
template <class W> void write_json(W &w, const GlassView &glass);
template <class W> void write_json(W &w, const LengthAccessoryView &accessory);
template <class W> void write_json(W &w, const AccessoryView &accessory);
template <class W> void write_json(W &w, const ResultsView &results);
template <class W> void write_json(W &w, const LeafView &leaf);
template <class W> void write_json(W &w, const DrawingView &drawing);
template <class W> void write_json(W &w, const ConstructionView &row);
template <class W> void write_json(W &w, const ItemRef &item);
template <class W> void write_json(W &w, const ManualLineView &line);
template <class W> void write_json(W &w, const Focus &focus);

// A list of rows as the member `key` of the open object ("constructions" of
// an opened project, "changed" of an edit).
template <class W>
void write_construction_rows(W &w, std::string_view key, const std::vector<ConstructionView> &rows);

} // namespace tobrek::app::lines
