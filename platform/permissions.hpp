// Per-window command permissions: capabilities grant "allow-"/"deny-"
// permissions to windows by label pattern, and every call is checked here
// before any command code runs.
#pragma once

#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tobrek::platform {

struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;     // label patterns; "*" is any run
  std::vector<std::string> permissions; // "allow-kv-get", "core:default", ...
};

// Reads a capability document: a JSON object with "identifier" (text),
// "windows" and "permissions" (arrays of texts), and optionally
// "description" and "$schema" (texts). Anything else is refused with a
// message naming it.
std::expected<Capability, std::string> read_capability(std::string_view json_text);

// "allow-" + the command name with underscores as hyphens.
std::string allow_permission(std::string_view command);
std::string deny_permission(std::string_view command);

// Whether `label` matches `pattern`, where each "*" stands for any run of
// characters (possibly empty) and everything else must match exactly.
bool label_matches(std::string_view pattern, std::string_view label);

enum class Verdict { allowed, not_found, not_allowed };

class Permissions {
public:
  Permissions() = default;
  Permissions(std::vector<Capability> capabilities, std::set<std::string, std::less<>> commands);

  // A name the program does not know is not found; a known one is allowed
  // when a capability matching the label grants it and none denies it.
  Verdict check(std::string_view label, std::string_view command) const;
  // Whether some capability matching the label holds this permission as
  // written (for the shell's own facilities, like listening to events).
  bool grants(std::string_view label, std::string_view permission) const;

  const std::vector<Capability> &capabilities() const { return capabilities_; }

private:
  std::vector<Capability> capabilities_;
  std::set<std::string, std::less<>> commands_;
};

// The refusal texts that the page receives.
std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);

} // namespace tobrek::platform
