/*
 * Computes a lower bound on the new length and bar count that any plan of a group must buy, using
 * only its demands, bar lengths and offcuts. The result is the maximum of three bounds. The first
 * spreads the demand that offcut room cannot cover over the largest usable bar. The second counts
 * the bars that pieces too long to pair must take. The third multiplies the bar count by the first
 * bar length. All arithmetic is 128-bit, and the result is saturated to 64 bits.
 */
#include "opt/bound.hpp"

#include "opt/bars.hpp"

#include <algorithm>

namespace tobrek::opt {

namespace {

// Products here can pass 128 bits only for absurd stock; they saturate.
u128 saturating_mul(u128 a, u128 b) {
  // max / a is the largest b whose product with a still fits, so overflow is caught before
  // multiplying; a zero factor gives 0.
  const u128 max = ~u128{0};
  return a != 0 && b > max / a ? max : a * b;
}

std::uint64_t saturate(u128 value) {
  return value > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(value);
}

} // namespace

LowerBound group_lower_bound(const JobGroup &group, const JobSettings &settings) {
  const u128 trims = u128{settings.start_trim} + settings.end_trim;
  u128 largest_usable = 0;
  for (const std::uint64_t length : group.bar_lengths) {
    largest_usable = std::max(largest_usable, usable_or_zero(length, trims));
  }

  u128 required = 0;
  for (const DemandRecord &record : group.demands) {
    // With known kerfs a piece is charged its length plus its larger end kerf; otherwise, or when
    // that sum passes 64 bits, its length plus the group kerf.
    const u128 with_kerf = u128{record.length} + std::max(record.start_kerf, record.end_kerf);
    const u128 each = record.kerf_known && with_kerf <= UINT64_MAX
                          ? with_kerf
                          : u128{record.length} + settings.kerf;
    required += u128{record.quantity} * each;
  }
  u128 offcut_room = 0;
  for (const GroupOffcut &offcut : group.offcuts) {
    offcut_room += usable_or_zero(offcut.length, trims);
  }
  // Offcut room is subtracted as if offcuts could be filled completely.
  const u128 rest = required > offcut_room ? required - offcut_room : 0;
  u128 bars = 0;
  u128 length = rest;
  if (largest_usable > 0 && rest > 0) {
    // Ceiling division, then each bar adds its trims: rest 7000, largest usable 5960 and trims 40
    // give 2 bars and length 7080.
    bars = (rest + largest_usable - 1) / largest_usable;
    length = rest + saturating_mul(bars, trims);
    length = length < rest ? ~u128{0} : length;
  }

  // Pieces too big to share a bar of the longest usable length with their
  // like: each takes an offcut or a bar of its own.
  struct Big {
    u128 need;
    std::uint64_t bar;
  };
  std::vector<Big> big;
  for (const DemandRecord &record : group.demands) {
    const u128 need = u128{record.length} + settings.kerf;
    // Pieces at most half the largest usable room are left to the total-length bound above.
    if (2 * need <= largest_usable) {
      continue;
    }
    const auto bar =
        std::find_if(group.bar_lengths.begin(), group.bar_lengths.end(),
                     [&](std::uint64_t b) { return usable_or_zero(b, trims) >= need; });
    if (bar == group.bar_lengths.end()) {
      continue;
    }
    for (std::uint64_t i = 0; i < record.quantity; ++i) {
      big.push_back(Big{need, *bar});
    }
  }
  std::sort(big.begin(), big.end(), [](const Big &a, const Big &b) {
    return a.need != b.need ? a.need < b.need : a.bar < b.bar;
  });
  std::vector<u128> prefix(big.size() + 1, 0);
  for (std::size_t i = 0; i < big.size(); ++i) {
    prefix[i + 1] = prefix[i] + big[i].need;
  }
  u128 on_offcuts = 0;
  for (const GroupOffcut &offcut : group.offcuts) {
    const u128 room = usable_or_zero(offcut.length, trims);
    // Largest k with prefix[k] <= room; each offcut counted on its own.
    const auto k = std::upper_bound(prefix.begin(), prefix.end(), room) - prefix.begin() - 1;
    on_offcuts += static_cast<u128>(k);
  }
  // Each offcut's count is computed on its own, so on_offcuts can only overcount, which lowers
  // own_bars.
  const u128 own_bars = big.size() > on_offcuts ? big.size() - on_offcuts : 0;
  if (own_bars > 0) {
    std::vector<std::uint64_t> bar_values;
    bar_values.reserve(big.size());
    for (const Big &entry : big) {
      bar_values.push_back(entry.bar);
    }
    // The own_bars shortest of the bars the big pieces need give the least new length they cost.
    std::sort(bar_values.begin(), bar_values.end());
    u128 sum = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(own_bars); ++i) {
      sum += bar_values[i];
    }
    length = std::max(length, sum);
  }
  bars = std::max(bars, own_bars);
  if (!group.bar_lengths.empty()) {
    // With ascending bar lengths, as the check's binary search requires, front() is the shortest
    // bar anyone can buy.
    length = std::max(length, saturating_mul(bars, group.bar_lengths.front()));
  }
  return LowerBound{saturate(length), saturate(bars)};
}

} // namespace tobrek::opt
