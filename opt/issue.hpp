// The optimiser's one error value: a code, where in the job it lies, and named
// text parameters. Every refusal and every stop of a run is one of these.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tobrek::opt {

// The order is fixed: the numbers are part of the plan format.
enum class OptIssueCode : std::uint8_t {
  length_not_whole_nm,
  length_out_of_range,
  too_many_items,
  text_too_long,
  duplicate_id,
  overflow,
  no_bar_lengths,
  piece_too_long,
  needs_profile_depth,
  plan_invariant,
  cancelled,
  plan_json,
  plan_version,
  profile_unmapped,
};

inline constexpr std::size_t opt_issue_code_count = 14;

// "E_LENGTH_NOT_WHOLE_NM" ... "E_PROFILE_UNMAPPED".
std::string_view code_name(OptIssueCode code);
// Tries the names in code order; none for any other text.
std::optional<OptIssueCode> code_from_name(std::string_view name);

struct OptIssue {
  OptIssueCode code{};
  std::string path;
  // Byte order of the names, one value per name.
  std::map<std::string, std::string> params;

  bool operator==(const OptIssue &) const = default;
};

OptIssue make_issue(OptIssueCode code, std::string path = {});

// Sets one parameter, replacing an earlier value of the same name.
OptIssue plan_invariant_issue(OptIssue issue, std::string_view name, std::string value);

// The reading failure for an issue code that is none of the fourteen names.
std::string unknown_code_error(std::string_view code);

} // namespace tobrek::opt
