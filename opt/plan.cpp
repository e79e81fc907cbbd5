/*
 * Derives a group's totals from its bar plans and formats leftovers for messages; sums saturate at
 * the uint64 maximum rather than wrap.
 */
#include "opt/plan.hpp"

#include <fmt/format.h>
#include <numeric>

namespace tobrek::opt {

std::string_view convention_name(CutConvention convention) { return core::enum_name(convention); }

// A new bar counts toward new_bars under its length, new_length and new_bar_count; an offcut
// source counts only as used. Each bar adds its source length to consumed and its cut lengths to
// used; the yield is used/consumed reduced, e.g. 5,900,000,000 / 6,000,000,000 becomes 59/60.
GroupTotals group_totals(const std::vector<BarPlan> &bars) {
  GroupTotals totals;
  for (const BarPlan &bar : bars) {
    std::uint64_t source_length = 0;
    if (const auto *fresh = std::get_if<SourceNew>(&bar.source)) {
      source_length = fresh->length;
      totals.new_bars[fresh->length] += 1;
      totals.new_length = saturating_add(totals.new_length, fresh->length);
      totals.new_bar_count += 1;
    } else {
      source_length = std::get<SourceOffcut>(bar.source).length;
      totals.offcuts_used += 1;
    }
    totals.consumed = saturating_add(totals.consumed, source_length);
    for (const Cut &cut : bar.cuts) {
      totals.used = saturating_add(totals.used, cut.length);
    }
    // A LeftoverNone bar adds neither an offcut nor scrap.
    if (std::holds_alternative<LeftoverOffcut>(bar.leftover)) {
      totals.offcuts_produced += 1;
    } else if (const auto *scrap = std::get_if<LeftoverScrap>(&bar.leftover)) {
      totals.scrap = saturating_add(totals.scrap, scrap->length);
    }
  }
  // With nothing consumed, gcd would be zero, so the yield stays at its default 0/1.
  if (totals.consumed > 0) {
    const std::uint64_t g = std::gcd(totals.used, totals.consumed);
    totals.yield_num = totals.used / g;
    totals.yield_den = totals.consumed / g;
  }
  return totals;
}

namespace {
std::string quoted_debug(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\u{{{:x}}}", byte);
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}
} // namespace

// Scrap and offcut lengths print as plain integers; only the offcut id is quoted.
std::string leftover_debug_text(const Leftover &leftover) {
  if (const auto *offcut = std::get_if<LeftoverOffcut>(&leftover)) {
    return fmt::format("Offcut {{ id: {}, length: {} }}", quoted_debug(offcut->id), offcut->length);
  }
  if (const auto *scrap = std::get_if<LeftoverScrap>(&leftover)) {
    return fmt::format("Scrap {{ length: {} }}", scrap->length);
  }
  return "None";
}

} // namespace tobrek::opt
