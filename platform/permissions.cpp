/*
 * Turns JSON capability documents into Capability values and decides, for each window label,
 * whether a known command may run. read_capability accepts only the listed members, and text_list
 * checks that the lists are arrays of texts. allow_permission and deny_permission map a command
 * name to its permission strings. Permissions::check first rejects commands outside its set, then
 * lets any matching deny win before it looks for a matching allow. label_matches is the glob that
 * compares window patterns with labels.
 */
#include "platform/permissions.hpp"

#include <algorithm>

#include "json/reader.hpp"

namespace tobrek::platform {

namespace {

// Example: "ws_cut_optimize" becomes "ws-cut-optimize"; hyphens and every other character pass
// unchanged.
std::string kebab(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

} // namespace

namespace {

std::expected<std::vector<std::string>, std::string> text_list(const core::json::Value &v,
                                                               std::string_view name) {
  const auto *items = v.as_array();
  if (!items)
    return std::unexpected("\"" + std::string(name) + "\" must be an array of texts");
  std::vector<std::string> out;
  for (const auto &item : *items) {
    if (!item.as_string())
      return std::unexpected("\"" + std::string(name) + "\" must be an array of texts");
    out.push_back(*item.as_string());
  }
  return out;
}

} // namespace

std::expected<Capability, std::string> read_capability(std::string_view json_text) {
  auto doc = core::json::parse_json(json_text);
  if (!doc)
    return std::unexpected(doc.error().message());
  const auto *members = doc->as_object();
  if (!members)
    return std::unexpected(std::string("a capability must be an object"));
  Capability cap;
  // Presence flags, not emptiness, mark the required members, so an empty "windows" or
  // "permissions" array is accepted.
  bool has_identifier = false, has_windows = false, has_permissions = false;
  for (const auto &[name, value] : *members) {
    // "$schema" must be a text, but it is dropped after that check.
    if (name == "$schema" || name == "description" || name == "identifier") {
      if (!value.as_string())
        return std::unexpected("\"" + name + "\" must be a text");
      if (name == "identifier") {
        cap.identifier = *value.as_string();
        has_identifier = true;
      } else if (name == "description") {
        cap.description = *value.as_string();
      }
    } else if (name == "windows" || name == "permissions") {
      auto list = text_list(value, name);
      if (!list)
        return std::unexpected(list.error());
      (name == "windows" ? cap.windows : cap.permissions) = std::move(*list);
      (name == "windows" ? has_windows : has_permissions) = true;
    } else {
      return std::unexpected("unknown member \"" + name + "\" in a capability");
    }
  }
  if (!has_identifier || !has_windows || !has_permissions)
    return std::unexpected(
        std::string("a capability needs \"identifier\", \"windows\" and \"permissions\""));
  return cap;
}

std::string allow_permission(std::string_view command) { return "allow-" + kebab(command); }
std::string deny_permission(std::string_view command) { return "deny-" + kebab(command); }

bool label_matches(std::string_view pattern, std::string_view label) {
  // Greedy glob with backtracking to the last star: linear enough for labels.
  std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // After a mismatch past a star, the star takes one more label character and the rest of the
      // pattern is tried again from there.
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  // Stars left at the end match an empty remainder, so "print-*" accepts "print-".
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

Permissions::Permissions(std::vector<Capability> capabilities,
                         std::set<std::string, std::less<>> commands)
    : capabilities_(std::move(capabilities)), commands_(std::move(commands)) {}

bool Permissions::grants(std::string_view label, std::string_view permission) const {
  for (const auto &cap : capabilities_) {
    // A capability counts only when one of its window patterns matches; its permissions must then
    // hold the string exactly as written.
    const bool matches = std::any_of(cap.windows.begin(), cap.windows.end(),
                                     [&](const auto &w) { return label_matches(w, label); });
    if (matches && std::find(cap.permissions.begin(), cap.permissions.end(), permission) !=
                       cap.permissions.end())
      return true;
  }
  return false;
}

Verdict Permissions::check(std::string_view label, std::string_view command) const {
  if (!commands_.contains(command))
    return Verdict::not_found;
  // Deny is checked first, so a deny in any matching capability overrides an allow in another.
  if (grants(label, deny_permission(command)))
    return Verdict::not_allowed;
  return grants(label, allow_permission(command)) ? Verdict::allowed : Verdict::not_allowed;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

} // namespace tobrek::platform
