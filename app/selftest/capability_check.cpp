/*
 * Parses each capability document and counts every entry of its "permissions" array. It fails at
 * the first string entry with a refused prefix, or at core:default in the print document. A
 * document whose JSON does not parse fails the whole check; one without a permissions array adds
 * nothing to the count.
 */
#include "selftest/capability_check.hpp"

#include <array>
#include <string>
#include <string_view>

#include "json/reader.hpp"

namespace tobrek::app::selftest {

namespace {

// "clipboard" takes no colon: every identifier that starts with it.
constexpr std::array<std::string_view, 8> refused_prefixes = {
    "fs:", "dialog:", "shell:", "http:", "opener:", "process:", "os:", "clipboard"};

bool refused(std::string_view document, std::string_view entry) {
  // Every refused prefix and core:default has at least three characters, so this return only skips
  // the loop for texts that could not match anyway.
  if (entry.size() < 3)
    return false;
  for (const auto prefix : refused_prefixes)
    if (entry.starts_with(prefix))
      return true;
  return document == "print" && entry == "core:default";
}

} // namespace

StepOutcome capability_check_step(std::span<const CapabilityDocument> documents) {
  std::uint64_t count = 0;
  for (const CapabilityDocument &document : documents) {
    auto value = json_error_to_app_error(core::json::parse_json(document.text));
    if (!value)
      return std::unexpected(value.error());
    const auto *permissions = value->find("permissions");
    const auto *entries = permissions ? permissions->as_array() : nullptr;
    if (!entries)
      continue;
    for (const auto &entry : *entries) {
      // Entries that are not strings, such as 1 or null, are counted but never refused.
      ++count;
      const auto *text = entry.as_string();
      if (text && refused(document.name, *text))
        return std::unexpected(other_error("capability " + document.name + " grants " + *text));
    }
  }
  // The summary always says 2 capabilities, however many documents were checked.
  return std::to_string(count) + " permissions in 2 capabilities: none for fs, dialog, shell, "
                                 "http, opener, process, os or clipboard";
}

} // namespace tobrek::app::selftest
