/*
 * Reads the cutting settings from JSON and writes the cutting and bar diagram records as JSON
 * objects. The settings come either as an array of four strings, which read_input_array fills into
 * the four members by position, or as an object with named members, which typed::read_record
 * handles. Each write_json overload emits one object with its keys in a fixed order and camelCase
 * names. Nested records go through other overloads here: BarsReply holds groups, groups hold bars,
 * and bars hold segments, each list written through records::put_list.
 */
#include "cutting/records.hpp"

namespace tobrek::app::cutting {

namespace typed = core::json::typed;
using records::put_i64;
using records::put_opt_i64;
using records::put_opt_text;
using records::Reader;
using records::Status;

namespace {

using typed::text;

// Record description used in both length errors of the array form; its count must stay equal to
// the four slots below.
constexpr std::string_view input_record = "struct CuttingSettingsInput with 4 elements";

// Fills the slots in order kerf, start trim, end trim, minimum offcut. For example
// ["1","2","3","4"] sets all four. ["1","2"] fails after the loop with "invalid length 2".
// ["1","2","3","4","5"] fails when the fifth element is reached, with "invalid length 5".
Status read_input_array(Reader &r, CuttingSettingsInput &out) {
  TOBREK_JSON_TRY(r.begin_array());
  std::string *slots[] = {&out.kerf, &out.start_trim, &out.end_trim, &out.min_offcut};
  std::size_t count = 0;
  while (true) {
    // Position taken before advancing; it locates the error for an over-long array.
    const std::size_t at = r.token_start();
    auto more = r.next_element();
    TOBREK_JSON_TRY(more);
    if (!*more)
      break;
    // Reached only when a fifth element is present. The four slots are already filled at this
    // point, so the caller must treat out as invalid on error.
    if (count == 4) {
      // Count the rest, so the message names the length that was sent.
      std::size_t total = count;
      while (true) {
        // Surplus elements are consumed without being stored, so only their count is known.
        TOBREK_JSON_TRY(r.skip_value());
        ++total;
        auto next = r.next_element();
        TOBREK_JSON_TRY(next);
        if (!*next)
          break;
      }
      return typed::shape_error(r, at,
                                "invalid length " + std::to_string(total) + ", expected " +
                                    std::string(input_record));
    }
    // A failing read is passed up with the earlier slots already written.
    TOBREK_JSON_TRY(records::read_text(r, *slots[count]));
    ++count;
  }
  // Too few elements: the error is placed at the reader's position after the array has ended.
  if (count != 4)
    return typed::shape_error(r, r.token_start(),
                              "invalid length " + std::to_string(count) + ", expected " +
                                  std::string(input_record));
  return {};
}

} // namespace

// The kind is peeked, not consumed, so each of the two readers starts at the value itself.
Status read_cutting_settings_input(Reader &r, CuttingSettingsInput &out) {
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  if (*kind == core::json::Kind::array)
    return read_input_array(r, out);
  // All four members are marked true (required). Unknown members are skipped instead of refused,
  // as the last argument to read_record says.
  static constexpr typed::Member<CuttingSettingsInput> kMembers[] = {
      {"kerf", true, text<&CuttingSettingsInput::kerf>},
      {"startTrim", true, text<&CuttingSettingsInput::start_trim>},
      {"endTrim", true, text<&CuttingSettingsInput::end_trim>},
      {"minOffcut", true, text<&CuttingSettingsInput::min_offcut>},
  };
  return typed::read_record<CuttingSettingsInput>(r, "CuttingSettingsInput", kMembers, out,
                                                  typed::Unknown::skip);
}

// The four optional settings always get their key, filled or not. ready and the missing keys
// follow so the page can tell which settings still need a value.
template <class W> void write_json(W &w, const CuttingSettingsView &view) {
  w.begin_object();
  w.key("kerf");
  put_opt_text(w, view.kerf);
  w.key("startTrim");
  put_opt_text(w, view.start_trim);
  w.key("endTrim");
  put_opt_text(w, view.end_trim);
  w.key("minOffcut");
  put_opt_text(w, view.min_offcut);
  w.key("ready").boolean(view.ready);
  w.key("missing").begin_array();
  // Keys are written in the order the view holds them.
  for (const auto &key : view.missing)
    w.string(key);
  w.end_array();
  w.end_object();
}

// The status is written by its enum name, one of "available", "used" or "discarded".
template <class W> void write_json(W &w, const OffcutView &view) {
  w.begin_object();
  w.key("id");
  put_i64(w, view.id);
  w.key("code").string(view.code);
  w.key("systemId").string(view.system_id);
  w.key("itemId");
  put_opt_i64(w, view.item_id);
  w.key("articleCode");
  put_opt_text(w, view.article_code);
  w.key("articleName");
  put_opt_text(w, view.article_name);
  w.key("colour").string(view.colour);
  w.key("lengthNm").string(view.length_nm);
  w.key("lengthMm").string(view.length_mm);
  w.key("status").string(core::enum_name(view.status));
  w.key("sourcePlanId");
  put_opt_i64(w, view.source_plan_id);
  w.key("usedByPlanId");
  put_opt_i64(w, view.used_by_plan_id);
  w.end_object();
}

// The bar lengths are written as strings in the order stored.
template <class W> void write_json(W &w, const StockProfile &profile) {
  w.begin_object();
  w.key("id");
  put_i64(w, profile.id);
  w.key("code").string(profile.code);
  w.key("name").string(profile.name);
  w.key("barLengthsMm").begin_array();
  for (const auto &length : profile.bar_lengths_mm)
    w.string(length);
  w.end_array();
  w.end_object();
}

TOBREK_ANSWER_WRITER(CuttingSettingsView);
TOBREK_ANSWER_WRITER(OffcutView);
TOBREK_ANSWER_WRITER(StockProfile);

// The bar diagrams.

template <class W> void write_json(W &w, const OffcutRef &offcut) {
  w.begin_object();
  w.key("code").string(offcut.code);
  w.key("provisional").boolean(offcut.provisional);
  w.end_object();
}

template <class W> void write_json(W &w, const PieceRef &piece) {
  w.begin_object();
  w.key("n");
  records::put_u64(w, piece.n);
  w.key("construction");
  put_i64(w, piece.construction);
  w.key("position").string(piece.position);
  w.key("role").string(piece.role);
  w.key("startAngle").string(piece.start_angle);
  w.key("endAngle").string(piece.end_angle);
  w.key("convention").string(piece.convention);
  w.end_object();
}

// Positions are sent twice: as micrometre integers and as decimal nanometre and millimetre texts.
// The piece and the offcut go through put_optional, one object per present value.
template <class W> void write_json(W &w, const SegmentView &segment) {
  w.begin_object();
  w.key("kind").string(core::enum_name(segment.kind));
  w.key("startUm");
  records::put_u64(w, segment.start_um);
  w.key("lenUm");
  records::put_u64(w, segment.len_um);
  w.key("startNm").string(segment.start_nm);
  w.key("lenNm").string(segment.len_nm);
  w.key("lenMm").string(segment.len_mm);
  w.key("piece");
  records::put_optional(w, segment.piece);
  w.key("offcut");
  records::put_optional(w, segment.offcut);
  w.end_object();
}

template <class W> void write_json(W &w, const SourceView &source) {
  w.begin_object();
  w.key("kind").string(source.kind);
  w.key("code");
  put_opt_text(w, source.code);
  w.end_object();
}

// The source is always present, so its overload is called directly rather than through
// put_optional.
template <class W> void write_json(W &w, const BarView &bar) {
  w.begin_object();
  w.key("number");
  records::put_u64(w, bar.number);
  w.key("source");
  write_json(w, bar.source);
  w.key("lengthUm");
  records::put_u64(w, bar.length_um);
  w.key("lengthNm").string(bar.length_nm);
  w.key("lengthMm").string(bar.length_mm);
  w.key("segments");
  records::put_list(w, bar.segments);
  w.end_object();
}

template <class W> void write_json(W &w, const GroupBars &group) {
  w.begin_object();
  w.key("group");
  records::put_u64(w, group.group);
  w.key("profile").string(group.profile);
  w.key("colour").string(group.colour);
  w.key("bars");
  records::put_list(w, group.bars);
  w.end_object();
}

// Top-level reply: the plan id, whether it is released, then every group's bars.
template <class W> void write_json(W &w, const BarsReply &bars) {
  w.begin_object();
  w.key("planId");
  put_i64(w, bars.plan_id);
  w.key("released").boolean(bars.released);
  w.key("groups");
  records::put_list(w, bars.groups);
  w.end_object();
}

TOBREK_ANSWER_WRITER(OffcutRef);
TOBREK_ANSWER_WRITER(PieceRef);
TOBREK_ANSWER_WRITER(SegmentView);
TOBREK_ANSWER_WRITER(SourceView);
TOBREK_ANSWER_WRITER(BarView);
TOBREK_ANSWER_WRITER(GroupBars);
TOBREK_ANSWER_WRITER(BarsReply);

} // namespace tobrek::app::cutting
