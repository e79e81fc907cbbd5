// The workshop pack's reading of a plan's snapshot: only the members the
// pack prints, each strictly typed, everything else skipped unread. One bad
// member makes the whole snapshot unreadable; nothing of a half-read
// snapshot is ever used.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

namespace tobrek::app::documents {

struct SnapNames {
  std::string fr;
  std::string ar;
  std::string en;
};

struct SnapSystem {
  std::string name;
  std::uint32_t revision = 0;
  bool validated = false;
  std::optional<std::string> origin; // "supplier" for a maker's catalogue
};

struct SnapSystemEntry {
  SnapSystem view;
  // The pinned calculation engine's version; none without a pin.
  std::optional<std::string> engine_version;
};

struct SnapGlass {
  std::string role;
  std::string width; // millimetres without unit, as stored
  std::string height;
  std::uint64_t quantity = 0; // per unit
};

struct SnapLengthAccessory {
  std::string role;
  std::string article_id;
  std::string length; // millimetres without unit, as stored
};

struct SnapAccessory {
  std::string role;
  std::string article_id;
  std::uint64_t count = 0; // per unit
};

struct SnapResults {
  std::vector<SnapGlass> glass;
  std::vector<SnapLengthAccessory> length_accessories;
  std::vector<SnapAccessory> accessories;
};

struct SnapConstruction {
  std::int64_t id = 0;
  std::int64_t sort_key = 0;
  std::string position_code;
  std::uint64_t quantity = 0;
  std::optional<std::string> typology_name;
  std::optional<SnapNames> typology_names;
  std::optional<std::string> colour;
  std::optional<std::string> handing;
  std::optional<std::string> glazing;
  std::optional<std::string> notes;
  std::optional<core::json::Value> drawing;
  SnapResults results;
  std::optional<std::vector<core::json::Value>> lines;
  std::optional<std::string> width;
  std::optional<std::string> height;
  std::map<std::string, SnapNames> role_names;
};

// An article the plan names.
struct SnapArticle {
  std::string id; // the article id as text
  std::string code;
  std::string name;
  std::string supplier; // empty when the snapshot gives none
};

struct PackSnapshot {
  std::vector<SnapSystemEntry> systems;
  std::vector<SnapConstruction> constructions;
  core::json::Value excluded; // passed on as stored
  std::vector<std::string> duplicate_codes;
  std::vector<SnapArticle> profiles;
  std::vector<SnapArticle> accessories;
  // Setting name to its stored text (none for a stored null).
  std::map<std::string, std::optional<std::string>> settings;
};

// The snapshot, or none when any member the pack reads is absent, repeated
// or of the wrong type, when the text holds anything but one JSON value, or
// when it nests deeper than 127 levels (skipped values included).
std::optional<PackSnapshot> read_pack_snapshot(std::string_view text);

} // namespace tobrek::app::documents
