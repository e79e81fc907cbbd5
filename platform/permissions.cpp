#include "permissions.hpp"

#include <algorithm>

namespace tobrek::platform {

namespace {

std::string kebab(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

} // namespace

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
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

Permissions::Permissions(std::vector<Capability> capabilities,
                         std::set<std::string, std::less<>> commands)
    : capabilities_(std::move(capabilities)), commands_(std::move(commands)) {}

bool Permissions::grants(std::string_view label, std::string_view permission) const {
  for (const auto &cap : capabilities_) {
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
