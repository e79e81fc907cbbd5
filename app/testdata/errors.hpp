// An issue error as a call returns it, to compare with what the call gave.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "store/error.hpp"

namespace tobrek::app::testdata {

inline store::AppError issue(std::string code, std::map<std::string, std::string> params = {}) {
  return store::AppError{store::IssueError{std::move(code), std::move(params)}};
}

// The same about one field of the input.
inline store::AppError field_issue(std::string code, std::string_view field) {
  return issue(std::move(code), {{"field", std::string(field)}});
}

// An error as one line: an issue's code and its parameters ("E_X a=1 b=2"),
// any other error as the store formats it.
inline std::string issue_text(const store::AppError &error) {
  const auto *issue = error.issue();
  if (issue == nullptr)
    return store::fmt_app_error(error);
  std::string text = issue->code;
  for (const auto &[name, value] : issue->params)
    text += " " + name + "=" + value;
  return text;
}

} // namespace tobrek::app::testdata
