// The typed-in lines of a manual construction checked and turned into what
// the rest of the program consumes: a status with coded issues, or the
// construction's results (cutting demands, glass and accessory entries and a
// description of every line); the digest value of a project's manual lines;
// and the seal of a stored plan.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lines/manual_line_rows.hpp"
#include "lines/records.hpp"
#include "lines/rows.hpp"
#include "opt/job.hpp"
#include "json/value.hpp"

namespace tobrek::app::lines {

// One line's problem. `missing` is set when a value is absent (the line is
// incomplete) and clear when a value is present but wrong (in error).
struct LineIssue {
  IssueView issue;
  bool missing = false;
  bool operator==(const LineIssue &) const = default;
};

struct GlassEntry {
  std::string label;
  std::string width; // millimetre texts
  std::string height;
  std::int64_t quantity = 0;
};

struct AccessoryEntry {
  std::string key; // "item:" + article id
  std::string label;
  std::int64_t article_id = 0;
  std::int64_t count = 0;
};

struct OtherEntry {};

struct LineEntry {
  std::variant<opt::Demand, GlassEntry, AccessoryEntry, OtherEntry> entry;
  core::json::Value description;
};

std::expected<LineEntry, LineIssue> manual_lines_to_pieces(const Construction &construction,
                                                           std::uint64_t line_number,
                                                           const ManualLine &line,
                                                           const LineItems &articles);

// The results of a construction whose lines are all valid.
struct ManualResults {
  std::vector<opt::Demand> pieces;
  core::json::Value results;  // {"accessories", "glass", "lengthAccessories"}
  core::json::Array lines;    // line descriptions, in line order
  core::json::Array articles; // {id, code, name} per accessory key, keys in text order
  std::optional<std::string> width;
  std::optional<std::string> height;
};

struct ManualStatus {
  RowStatus status = RowStatus::incomplete; // incomplete or errors
  std::vector<IssueView> issues;
};

using ManualOutcome = std::variant<ManualStatus, ManualResults>;

ManualOutcome build_manual_construction_view(const Construction &construction,
                                             const std::vector<ManualLine> &lines,
                                             const LineItems &articles);

// {"items": [[id, kind, code, name, [bar lengths]]...], "lines": [[construction
// id, [[id, kind, item_id, label, quantity, length, start_angle, end_angle,
// convention, width, height]...]]...]}.
core::json::Value manual_digest_value(const lines::ProjectManualLines &lines,
                                      const LineItems &articles);

// SHA-256 of first, one zero byte, second, as 64 lowercase hex digits.
std::string sha256_of_pair(std::string_view first, std::string_view second);

// A quantity kept in thousandths (a manual line of kind "other", a quote's
// line) as a decimal without trailing zeros and without grouping: 1500 is
// "1.5", or "1,5" with the mark ','.
std::string thousandths_text(std::int64_t q, char mark = '.');

} // namespace tobrek::app::lines
