// The answer and argument records of the cutting settings and the offcut
// stock, as the page sends and receives them. Plain values: the cutting
// handlers fill them, the answer writer turns them into JSON (write_json, see
// records/answer.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "opt/layout.hpp"
#include "records/answer.hpp"
#include "records/args.hpp"

namespace tobrek::app::cutting {

// The four settings as stored (null when not set), whether all are set, and
// the snake_case keys of those that are not, in setting order.
struct CuttingSettingsView {
  std::optional<std::string> kerf;
  std::optional<std::string> start_trim;
  std::optional<std::string> end_trim;
  std::optional<std::string> min_offcut;
  bool ready = false;
  std::vector<std::string> missing;
  bool operator==(const CuttingSettingsView &) const = default;
};

// The four texts as typed; an empty one clears its setting.
struct CuttingSettingsInput {
  std::string kerf;
  std::string start_trim;
  std::string end_trim;
  std::string min_offcut;
  bool operator==(const CuttingSettingsInput &) const = default;
};

// An object with the four required string members (others ignored), or an
// array of exactly four strings in the order kerf, startTrim, endTrim,
// minOffcut.
records::Status read_cutting_settings_input(records::Reader &r, CuttingSettingsInput &out);

enum class OffcutStatus : std::uint8_t { available, used, discarded };
TOBREK_ENUM_NAMES(OffcutStatus, "available", "used", "discarded")

// One offcut of the stock as the page lists it.
struct OffcutView {
  std::int64_t id = 0;
  std::string code;
  std::string system_id;
  std::optional<std::int64_t> item_id;
  std::optional<std::string> article_code;
  std::optional<std::string> article_name;
  std::string colour;
  std::string length_nm; // decimal text
  std::string length_mm; // exact millimetre text
  OffcutStatus status = OffcutStatus::available;
  std::optional<std::int64_t> source_plan_id;
  std::optional<std::int64_t> used_by_plan_id;
  bool operator==(const OffcutView &) const = default;
};

// A profile article with its bar lengths in millimetres, stored order.
struct StockProfile {
  std::int64_t id = 0;
  std::string code;
  std::string name;
  std::vector<std::string> bar_lengths_mm;
  bool operator==(const StockProfile &) const = default;
};

template <class W> void write_json(W &w, const CuttingSettingsView &view);
template <class W> void write_json(W &w, const OffcutView &view);
template <class W> void write_json(W &w, const StockProfile &profile);

// The bar diagrams. The offcut a bar of the plan produces; provisional until the plan is released.
struct OffcutRef {
  std::string code;
  bool provisional = false;
  bool operator==(const OffcutRef &) const = default;
};

// The piece a "piece" segment shows, as the cutting workflow reads it from the
// cut's label and the plan's constructions.
struct PieceRef {
  std::uint64_t n = 0; // position of the cut in its bar, from 1
  std::int64_t construction = 0;
  std::string position;
  std::string role;
  std::string start_angle;
  std::string end_angle;
  std::string convention;
  bool operator==(const PieceRef &) const = default;
};

struct SegmentView {
  opt::SegmentKind kind = opt::SegmentKind::piece;
  std::uint64_t start_um = 0;
  std::uint64_t len_um = 0;
  std::string start_nm;
  std::string len_nm;
  std::string len_mm;
  std::optional<PieceRef> piece;
  std::optional<OffcutRef> offcut;
  bool operator==(const SegmentView &) const = default;
};

struct SourceView {
  std::string kind;                // "new" or "offcut"
  std::optional<std::string> code; // the source offcut's id; none for a new bar
  bool operator==(const SourceView &) const = default;
};

struct BarView {
  std::uint64_t number = 0;
  SourceView source;
  std::uint64_t length_um = 0;
  std::string length_nm;
  std::string length_mm;
  std::vector<SegmentView> segments;
  bool operator==(const BarView &) const = default;
};

// The bar diagrams of a stored plan (ws_cut_bars): one entry per group of
// the plan, or only the group asked for.
struct GroupBars {
  std::uint64_t group = 0; // index in the plan, from 0
  std::string profile;     // the group key's profile: the article id in decimal
  std::string colour;
  std::vector<BarView> bars;
  bool operator==(const GroupBars &) const = default;
};

struct BarsReply {
  std::int64_t plan_id = 0;
  bool released = false;
  std::vector<GroupBars> groups;
  bool operator==(const BarsReply &) const = default;
};

template <class W> void write_json(W &w, const OffcutRef &offcut);
template <class W> void write_json(W &w, const PieceRef &piece);
template <class W> void write_json(W &w, const SegmentView &segment);
template <class W> void write_json(W &w, const SourceView &source);
template <class W> void write_json(W &w, const BarView &bar);
template <class W> void write_json(W &w, const GroupBars &group);
template <class W> void write_json(W &w, const BarsReply &bars);

} // namespace tobrek::app::cutting
