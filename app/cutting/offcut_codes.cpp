/*
 * Lists, group by group, the stored offcut ids a plan's bars start from and the codes it gives
 * their leftovers. It also reads a JSON array of texts.
 */
#include "cutting/offcut_codes.hpp"

#include <fmt/format.h>

#include <variant>

namespace tobrek::app::cutting {

std::vector<GroupOffcutCodes> plan_offcut_codes(std::int64_t plan_id, const opt::Plan &plan) {
  std::vector<GroupOffcutCodes> out;
  out.reserve(plan.groups.size());
  // The counter is shared across groups and incremented before use. For plan 7 with leftovers on
  // two bars of group 0 and one bar of group 1, the codes are 7-1, 7-2, then 7-3.
  std::uint64_t k = 0;
  for (const auto &group : plan.groups) {
    GroupOffcutCodes codes;
    for (const auto &bar : group.bars) {
      if (const auto *source = std::get_if<opt::SourceOffcut>(&bar.source))
        codes.used.push_back(source->id);
      if (const auto *left = std::get_if<opt::LeftoverOffcut>(&bar.leftover))
        codes.produced.push_back({fmt::format("{}-{}", plan_id, ++k), left->length});
    }
    out.push_back(std::move(codes));
  }
  return out;
}

std::optional<std::vector<std::string>> strings_from_json_value(const core::json::Value *value) {
  if (value == nullptr)
    return std::nullopt;
  const auto *array = value->as_array();
  if (array == nullptr)
    return std::nullopt;
  std::vector<std::string> out;
  out.reserve(array->size());
  // A single non-text element refuses the whole array.
  for (const auto &element : *array) {
    const auto *text = element.as_string();
    if (text == nullptr)
      return std::nullopt;
    out.push_back(*text);
  }
  return out;
}

} // namespace tobrek::app::cutting
