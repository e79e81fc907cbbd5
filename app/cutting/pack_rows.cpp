/*
 * Turns a stored plan's groups into the workshop pack's cutting lists and bar diagrams.
 * collect_pack_cut_rows folds every cut of a group into rows keyed by length, position code, role,
 * angles and convention, and counts them. It then adds the profile's code and name, role names for
 * display and the group's indicators. next_pack_cut_group completes already laid-out bars the same
 * way and converts scrap and offcut lengths to whole millimetres. Both read a PackContext, and any
 * lookup that misses yields E_PLAN_CORRUPT for the plan.
 */
#include "cutting/pack_rows.hpp"

#include <charconv>
#include <tuple>
#include <utility>

#include "cutting/bar_views.hpp"
#include "cutting/cut_view.hpp"
#include "numbers/rational.hpp"
#include "store/lang.hpp"
#include "store/try.hpp"

namespace tobrek::app::cutting {

using store::AppError;

namespace {

// Longest first, then the texts by their bytes, then the convention in its
// own order (long point, short point, square).
struct RowKey {
  std::uint64_t length = 0;
  std::string position;
  std::string piece;
  std::string start;
  std::string end;
  opt::CutConvention convention = opt::CutConvention::long_point;

  // Comparing lengths with > sorts the map longest first. Ties fall to the texts and the
  // convention, so two cuts merge only when all six fields match.
  bool operator<(const RowKey &other) const {
    if (length != other.length)
      return length > other.length;
    return std::tie(position, piece, start, end, convention) <
           std::tie(other.position, other.piece, other.start, other.end, other.convention);
  }
};

struct RowCount {
  std::uint64_t count = 0;
  // Role names are looked up through this construction. Cuts from other constructions that share
  // the position code and role merge into the row under it.
  std::int64_t construction = 0; // of the first cut merged into the row
};

// The whole-millimetre text of an optional sign and digits, truncated
// toward zero; none for any other text.
std::optional<std::string> whole_mm_of_text(std::string_view text) {
  // Worked: "-1500000" gives "-1", and "-400000" gives "0", never "-0" or "< 1". "400000" goes
  // through whole_mm_text and gives "< 1".
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (negative || text.front() == '+'))
    text.remove_prefix(1);
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // After one sign is removed, the text gives none if it is empty, starts with a second sign,
  // overflows 64 bits or has any trailing character.
  if (text.empty() || text.front() == '-' || text.front() == '+' || ec != std::errc() ||
      end != text.data() + text.size())
    return std::nullopt;
  if (!negative)
    return whole_mm_text(magnitude);
  const std::uint64_t whole = magnitude / 1'000'000;
  return whole == 0 ? std::string("0") : "-" + std::to_string(whole);
}

} // namespace

std::string whole_mm_text(std::uint64_t nm) {
  constexpr std::uint64_t mm = 1'000'000;
  // 0 stays "0", 999'999 gives "< 1", and 1'999'999 gives "1".
  if (nm > 0 && nm < mm)
    return "< 1";
  return std::to_string(nm / mm);
}

std::string role_display_name(std::string_view language,
                              const std::map<std::string, RoleNames> &names,
                              const std::string &role) {
  const auto found = names.find(role);
  if (found == names.end())
    return role;
  // A language text that does not parse falls back to English.
  switch (store::lang_from_text(language).value_or(store::Lang::en)) {
  case store::Lang::fr:
    return found->second.fr;
  case store::Lang::ar:
    return found->second.ar;
  case store::Lang::en:
    break;
  }
  return found->second.en;
}

std::expected<PackProfile, AppError> pack_profile(const PackContext &ctx,
                                                  const std::string &profile) {
  const auto found = ctx.profiles.find(profile);
  if (found == ctx.profiles.end())
    return std::unexpected(store::plan_corrupt_error(ctx.plan_id));
  return found->second;
}

std::expected<CutGroup, AppError> collect_pack_cut_rows(const PackContext &ctx,
                                                        const opt::GroupPlan &group) {
  // Merges across all bars of the group; the map keeps the rows in RowKey order.
  std::map<RowKey, RowCount> rows;
  for (const auto &bar : group.bars)
    for (const auto &cut : bar.cuts) {
      auto label = split_cut_label(cut.label);
      if (!label)
        return std::unexpected(store::plan_corrupt_error(ctx.plan_id));
      const auto position = ctx.position_codes.find(label->construction);
      if (position == ctx.position_codes.end())
        return std::unexpected(store::plan_corrupt_error(ctx.plan_id));
      RowKey key{cut.length, position->second, std::move(label->role),
                 cut.start,  cut.end,          cut.convention};
      // try_emplace keeps the construction of the first cut seen; later identical cuts only raise
      // the count.
      auto [at, inserted] = rows.try_emplace(std::move(key), RowCount{0, label->construction});
      ++at->second.count;
    }
  // The profile is looked up only after every cut has been checked, so a bad label is reported
  // before a missing profile.
  auto profile = pack_profile(ctx, group.key.profile);
  TOBREK_TRY(profile);

  CutGroup out;
  out.profile = group.key.profile;
  out.profile_code = std::move(profile->code);
  out.profile_name = std::move(profile->name);
  out.colour = group.key.colour;
  // A group with optimiser errors is kept in the list but marked refused.
  out.refused = !group.errors.empty();
  out.rows.reserve(rows.size());
  for (const auto &[key, count] : rows) {
    const auto names = ctx.role_names.find(count.construction);
    std::string role = names == ctx.role_names.end()
                           ? key.piece
                           : role_display_name(ctx.language, names->second, key.piece);
    out.rows.push_back(
        CutRow{key.position, std::move(role), count.count,
               core::numbers::nm_to_mm_text(core::numbers::Rational::from_uint128(key.length)),
               key.start, key.end, std::string(opt::convention_name(key.convention))});
    out.cuts += count.count;
  }
  // The indicators come from the cut view; only scrap and lower bound are replaced.
  out.kpi = group_kpi(group);
  out.kpi.scrap_mm = whole_mm_text(group.totals.scrap);
  out.kpi.lower_bound_mm = whole_mm_text(group.lower_bound.length);
  return out;
}

std::expected<PackBars, AppError> next_pack_cut_group(const PackContext &ctx, GroupBars group) {
  auto profile = pack_profile(ctx, group.profile);
  TOBREK_TRY(profile);
  for (auto &bar : group.bars)
    for (auto &segment : bar.segments) {
      // Only scrap and offcut segments get whole millimetres. A length text that is not an integer
      // marks the plan corrupt.
      if (segment.kind == opt::SegmentKind::scrap || segment.kind == opt::SegmentKind::offcut) {
        auto whole = whole_mm_of_text(segment.len_nm);
        if (!whole)
          return std::unexpected(store::plan_corrupt_error(ctx.plan_id));
        segment.len_mm = std::move(*whole);
      }
      if (segment.piece) {
        const auto names = ctx.role_names.find(segment.piece->construction);
        // The roles of constructions without names keep their id.
        if (names != ctx.role_names.end())
          segment.piece->role = role_display_name(ctx.language, names->second, segment.piece->role);
      }
    }
  return PackBars{group.group,
                  std::move(group.profile),
                  std::move(group.colour),
                  std::move(profile->code),
                  std::move(profile->name),
                  std::move(group.bars)};
}

template <class W> void write_json(W &w, const CutRow &row) {
  w.begin_object();
  w.key("position").string(row.position);
  w.key("role").string(row.role);
  w.key("quantity");
  records::put_u64(w, row.quantity);
  w.key("length").string(row.length);
  w.key("startAngle").string(row.start_angle);
  w.key("endAngle").string(row.end_angle);
  w.key("convention").string(row.convention);
  w.end_object();
}

template <class W> void write_json(W &w, const CutGroup &group) {
  w.begin_object();
  w.key("profile").string(group.profile);
  w.key("profileCode").string(group.profile_code);
  w.key("profileName").string(group.profile_name);
  w.key("colour").string(group.colour);
  w.key("refused").boolean(group.refused);
  w.key("cuts");
  records::put_u64(w, group.cuts);
  w.key("rows");
  records::put_list(w, group.rows);
  w.key("kpi");
  write_json(w, group.kpi);
  w.end_object();
}

// The pack document lists a group's bars before the profile's code and name.
template <class W> void write_json(W &w, const PackBars &bars) {
  w.begin_object();
  w.key("group");
  records::put_u64(w, bars.group);
  w.key("profile").string(bars.profile);
  w.key("colour").string(bars.colour);
  w.key("bars");
  records::put_list(w, bars.bars);
  w.key("profileCode").string(bars.profile_code);
  w.key("profileName").string(bars.profile_name);
  w.end_object();
}

TOBREK_ANSWER_WRITER(CutRow);
TOBREK_ANSWER_WRITER(CutGroup);
TOBREK_ANSWER_WRITER(PackBars);

} // namespace tobrek::app::cutting
