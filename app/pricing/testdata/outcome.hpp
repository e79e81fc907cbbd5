// How the import readers' tests show a result in one line: "ok", or the
// error's code and parameters ("E_IMPORT_CELL_TOO_LONG max=512 row=7"), or
// the display text of an error that has no code.
#pragma once

#include "store/error.hpp"

#include <expected>
#include <string>

namespace tobrek::app::pricing::testing {

inline std::string error_text(const store::AppError &error) {
  const auto *issue = error.issue();
  if (!issue)
    return store::fmt_app_error(error);
  std::string out = issue->code;
  for (const auto &[name, value] : issue->params)
    out += " " + name + "=" + value;
  return out;
}

template <class T> std::string outcome_of(const std::expected<T, store::AppError> &result) {
  return result ? "ok" : error_text(result.error());
}

} // namespace tobrek::app::pricing::testing
