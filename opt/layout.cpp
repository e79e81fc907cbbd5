/*
 * Rebuilds a bar's diagram. Each cut's start and end kerf widths come from its angle texts.
 * Segments then lays the start trim, the first cut's extra leading kerf, and each piece with the
 * joint after it, end to end. What remains of the source length must equal the stored leftover,
 * which closes the diagram as offcut or scrap.
 */
#include "opt/layout.hpp"

#include "opt/kerf.hpp"

#include "numbers/rational.hpp"

namespace tobrek::opt {

std::string_view segment_kind_name(SegmentKind kind) { return core::enum_name(kind); }

namespace {

// Appends segments at a running position; an add that would overflow 64 bits returns false and
// changes nothing.
class Segments {
public:
  bool add(SegmentKind kind, std::uint64_t length, std::size_t cut = 0) {
    std::uint64_t next = 0;
    if (__builtin_add_overflow(position, length, &next)) {
      return false;
    }
    list.push_back(BarSegment{kind, cut, position, length});
    position = next;
    return true;
  }

  std::uint64_t position = 0;
  std::vector<BarSegment> list;
};

} // namespace

std::optional<BarLayout> bar_layout(const JobSettings &settings, const BarPlan &bar) {
  const std::uint64_t kerf = settings.kerf;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> kerfs;
  kerfs.reserve(bar.cuts.size());
  for (const Cut &cut : bar.cuts) {
    const auto start = kerf_for_angle_text(kerf, cut.start);
    const auto end = kerf_for_angle_text(kerf, cut.end);
    if (!start || !end) {
      return std::nullopt;
    }
    kerfs.emplace_back(*start, *end);
  }

  Segments segments;
  if (settings.start_trim > 0) {
    segments.add(SegmentKind::start_trim, settings.start_trim);
  }
  // Only the part of the first cut's start kerf beyond the plain kerf lies before the first piece:
  // at 30 degrees with 4,000,000 nm that is 4,000,001 nm.
  if (!bar.cuts.empty() && kerfs.front().first > kerf &&
      !segments.add(SegmentKind::kerf, kerfs.front().first - kerf)) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < bar.cuts.size(); ++i) {
    if (bar.cuts[i].length > 0 && !segments.add(SegmentKind::piece, bar.cuts[i].length, i)) {
      return std::nullopt;
    }
    // One saw cut serves both neighbours, so the joint takes the wider kerf, e.g. 5,656,855 at 45
    // against 4,000,000 at 90; the last cut takes its own end kerf.
    const std::uint64_t joint =
        i + 1 < bar.cuts.size() ? std::max(kerfs[i].second, kerfs[i + 1].first) : kerfs[i].second;
    if (joint > 0 && !segments.add(SegmentKind::kerf, joint)) {
      return std::nullopt;
    }
  }

  const std::uint64_t length = std::visit([](const auto &s) { return s.length; }, bar.source);
  if (length < segments.position) {
    return std::nullopt;
  }
  const std::uint64_t rest = length - segments.position;
  if (std::holds_alternative<LeftoverNone>(bar.leftover)) {
    if (rest != 0) {
      return std::nullopt;
    }
  } else if (const auto *offcut = std::get_if<LeftoverOffcut>(&bar.leftover)) {
    if (offcut->length != rest) {
      return std::nullopt;
    }
    if (rest > 0) {
      // Unchecked: rest fills exactly up to the source length, so it cannot overflow.
      segments.add(SegmentKind::offcut, rest);
    }
  } else {
    if (std::get<LeftoverScrap>(bar.leftover).length != rest) {
      return std::nullopt;
    }
    if (rest > 0) {
      segments.add(SegmentKind::scrap, rest);
    }
  }

  BarLayout layout;
  layout.length = length;
  layout.length_um = length / 1000;
  layout.length_nm = std::to_string(length);
  layout.length_mm =
      core::numbers::nm_to_mm_text(core::numbers::Rational::from_mpq(mpq_class(mpz_class(length))));
  layout.segments = std::move(segments.list);
  return layout;
}

} // namespace tobrek::opt
