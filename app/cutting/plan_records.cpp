/*
 * Writes the cutting screen's plan records as JSON through any writer type W. The nesting runs
 * from the cut view to its draft and released plans, then to each group summary, which holds the
 * optimiser's totals, quality and issues and its own indicators. The screen's records use
 * camelCase keys and the optimiser's use snake_case. Optimiser lengths and yield terms go out as
 * decimal strings, and counts through put_u64. An absent optional is written as a JSON null, so
 * each key appears every time. Every record type is then passed to TOBREK_ANSWER_WRITER.
 */
#include "cutting/plan_records.hpp"

#include <string>

namespace tobrek::app::cutting {

using records::put_i64;
using records::put_opt_text;
using records::put_texts;
using records::put_u64;

namespace {

// Writes the value's decimal digits as a JSON string, so 6500000000 goes out as "6500000000".
// Every digit of a 64-bit value survives for readers whose numbers are doubles.
template <class W> void put_u64_text(W &w, std::uint64_t value) { w.string(std::to_string(value)); }

} // namespace

// considered is the number of matching offcuts taken into account, out of total.
template <class W> void write_json(W &w, const OffcutCap &cap) {
  w.begin_object();
  w.key("profile").string(cap.profile);
  w.key("colour").string(cap.colour);
  w.key("considered");
  put_u64(w, cap.considered);
  w.key("total");
  put_u64(w, cap.total);
  w.end_object();
}

template <class W> void write_json(W &w, const Kpi &kpi) {
  w.begin_object();
  // Entries are written in the vector's own order.
  w.key("newBars").begin_array();
  for (const auto &bars : kpi.new_bars) {
    w.begin_object();
    w.key("lengthMm").string(bars.length_mm);
    w.key("count");
    put_u64(w, bars.count);
    w.end_object();
  }
  w.end_array();
  w.key("newBarCount");
  put_u64(w, kpi.new_bar_count);
  w.key("scrapMm").string(kpi.scrap_mm);
  w.key("yieldPct").string(kpi.yield_pct);
  w.key("lowerBoundBars");
  put_u64(w, kpi.lower_bound_bars);
  w.key("lowerBoundMm").string(kpi.lower_bound_mm);
  // gap is either an object with bars and lengthMm, or null, and the key is always written.
  w.key("gap");
  if (kpi.gap) {
    w.begin_object();
    w.key("bars");
    put_u64(w, kpi.gap->bars);
    w.key("lengthMm").string(kpi.gap->length_mm);
    w.end_object();
  } else {
    w.null();
  }
  w.key("offcutsUsed");
  put_u64(w, kpi.offcuts_used);
  w.key("offcutsProduced");
  put_u64(w, kpi.offcuts_produced);
  w.key("angled").boolean(kpi.angled);
  w.end_object();
}

template <class W> void write_json(W &w, const opt::GroupTotals &totals) {
  w.begin_object();
  // std::map holds the lengths ascending: the shorter bar is written first.
  w.key("new_bars").begin_object();
  // JSON keys must be strings, so each length becomes its decimal text.
  for (const auto &[length, count] : totals.new_bars) {
    w.key(std::to_string(length));
    put_u64(w, count);
  }
  w.end_object();
  w.key("new_length");
  put_u64_text(w, totals.new_length);
  w.key("new_bar_count");
  put_u64(w, totals.new_bar_count);
  w.key("offcuts_used");
  put_u64(w, totals.offcuts_used);
  w.key("offcuts_produced");
  put_u64(w, totals.offcuts_produced);
  w.key("scrap");
  put_u64_text(w, totals.scrap);
  w.key("used");
  put_u64_text(w, totals.used);
  w.key("consumed");
  put_u64_text(w, totals.consumed);
  w.key("yield_num");
  put_u64_text(w, totals.yield_num);
  w.key("yield_den");
  put_u64_text(w, totals.yield_den);
  w.end_object();
}

// Only proven_best and refused are tested by name. Every other value is read as the gap
// alternative, the only one whose length and bars are written.
template <class W> void write_json(W &w, const opt::Quality &quality) {
  w.begin_object();
  if (std::holds_alternative<opt::QualityProvenBest>(quality)) {
    w.key("kind").string("proven_best");
  } else if (std::holds_alternative<opt::QualityRefused>(quality)) {
    w.key("kind").string("refused");
  } else {
    const auto &gap = std::get<opt::QualityGap>(quality);
    w.key("kind").string("gap");
    w.key("length");
    put_u64_text(w, gap.length);
    w.key("bars");
    put_u64(w, gap.bars);
  }
  w.end_object();
}

template <class W> void write_json(W &w, const opt::OptIssue &issue) {
  w.begin_object();
  // The code goes out as its name from opt::code_name, not as a number.
  w.key("code").string(opt::code_name(issue.code));
  w.key("path").string(issue.path);
  w.key("params");
  records::put_text_map(w, issue.params);
  w.end_object();
}

// profileName is null when the group has no profile name.
template <class W> void write_json(W &w, const GroupSummary &group) {
  w.begin_object();
  w.key("profile").string(group.profile);
  w.key("profileName");
  put_opt_text(w, group.profile_name);
  w.key("colour").string(group.colour);
  w.key("totals");
  write_json(w, group.totals);
  w.key("quality");
  write_json(w, group.quality);
  w.key("proven").boolean(group.proven);
  w.key("refused").boolean(group.refused);
  w.key("errors").begin_array();
  for (const auto &issue : group.errors)
    write_json(w, issue);
  w.end_array();
  w.key("consumed");
  put_texts(w, group.consumed);
  w.key("produced");
  put_texts(w, group.produced);
  w.key("kpi");
  write_json(w, group.kpi);
  w.end_object();
}

// complete is written as true, false or null, and kpi as an object or null.
template <class W> void write_json(W &w, const PlanMeta &plan) {
  w.begin_object();
  w.key("id");
  put_i64(w, plan.id);
  w.key("useOffcuts").boolean(plan.use_offcuts);
  w.key("createdAt").string(plan.created_at);
  w.key("releasedAt");
  put_opt_text(w, plan.released_at);
  w.key("state");
  records::put_name(w, plan.state);
  w.key("complete");
  if (plan.complete)
    w.boolean(*plan.complete);
  else
    w.null();
  w.key("groups").begin_array();
  for (const auto &group : plan.groups)
    write_json(w, group);
  w.end_array();
  // A JSON value is written with its members in ascending byte order.
  w.key("excluded").value(plan.excluded);
  w.key("duplicateCodes");
  put_texts(w, plan.duplicate_codes);
  w.key("kpi");
  if (plan.kpi)
    write_json(w, *plan.kpi);
  else
    w.null();
  w.end_object();
}

// Either plan may be absent and is then written as null. Offcut caps keep their vector order.
template <class W> void write_json(W &w, const CutView &view) {
  w.begin_object();
  w.key("state");
  records::put_name(w, view.state);
  w.key("draft");
  if (view.draft)
    write_json(w, *view.draft);
  else
    w.null();
  w.key("released");
  if (view.released)
    write_json(w, *view.released);
  else
    w.null();
  w.key("settings");
  write_json(w, view.settings);
  w.key("offcutCaps").begin_array();
  for (const auto &cap : view.offcut_caps)
    write_json(w, cap);
  w.end_array();
  w.end_object();
}

TOBREK_ANSWER_WRITER(OffcutCap);
TOBREK_ANSWER_WRITER(Kpi);
TOBREK_ANSWER_WRITER(GroupSummary);
TOBREK_ANSWER_WRITER(PlanMeta);
TOBREK_ANSWER_WRITER(CutView);
TOBREK_ANSWER_WRITER(opt::GroupTotals);
TOBREK_ANSWER_WRITER(opt::Quality);
TOBREK_ANSWER_WRITER(opt::OptIssue);

} // namespace tobrek::app::cutting
