/*
 * Gives each OptIssueCode its fixed text name in both directions, and builds issues from a code, a
 * path and named parameters.
 */
#include "opt/issue.hpp"

#include "base/enum_names.hpp"

namespace tobrek::opt {

// In the enumeration's order.
TOBREK_ENUM_NAMES(OptIssueCode, "E_LENGTH_NOT_WHOLE_NM", "E_LENGTH_OUT_OF_RANGE",
                  "E_TOO_MANY_ITEMS", "E_TEXT_TOO_LONG", "E_DUPLICATE_ID", "E_OVERFLOW",
                  "E_NO_BAR_LENGTHS", "E_PIECE_TOO_LONG", "E_NEEDS_PROFILE_DEPTH",
                  "E_PLAN_INVARIANT", "E_CANCELLED", "E_PLAN_JSON", "E_PLAN_VERSION",
                  "E_PROFILE_UNMAPPED")
static_assert(core::enum_names<OptIssueCode>().size() == opt_issue_code_count);

// Returns the name at the code's position in the list above; the static_assert keeps that list as
// long as the enumeration.
std::string_view code_name(OptIssueCode code) { return core::enum_name(code); }

std::optional<OptIssueCode> code_from_name(std::string_view name) {
  return core::enum_from_name<OptIssueCode>(name);
}

OptIssue make_issue(OptIssueCode code, std::string path) {
  // A new issue starts with no parameters, and callers add them afterwards.
  return OptIssue{code, std::move(path), {}};
}

OptIssue plan_invariant_issue(OptIssue issue, std::string_view name, std::string value) {
  issue.params.insert_or_assign(std::string(name), std::move(value));
  return issue;
}

std::string unknown_code_error(std::string_view code) {
  // Quotes the unrecognised text unchanged in the message.
  return "unknown code " + std::string(code);
}

} // namespace tobrek::opt
