// One finding as the page shows it: a code it translates and the named
// parameters of its message.
#pragma once

#include <map>
#include <string>

namespace tobrek::app::lines {

struct IssueView {
  std::string code;
  std::map<std::string, std::string> params; // ordered by name
  bool operator==(const IssueView &) const = default;
};

} // namespace tobrek::app::lines
