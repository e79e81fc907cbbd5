// Reads the columns of one result row into a record in order, with the
// checked readers of Statement; the first column that fails is kept and the
// rest are skipped, so a row reader is a plain list of take() calls.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::store {

class RowReader {
public:
  explicit RowReader(const Statement &row, int first = 0) : row_(row), column_(first) {}

  void take(std::int64_t &out) { take_with(out, &Statement::read_int); }
  void take(std::optional<std::int64_t> &out) { take_with(out, &Statement::read_opt_int); }
  void take(std::string &out) { take_with(out, &Statement::read_text); }
  void take(std::optional<std::string> &out) { take_with(out, &Statement::read_opt_text); }
  // An enumeration stored by its name; any other text fails.
  template <core::NamedEnum E> void take(E &out) {
    std::string text;
    take(text);
    if (error_)
      return;
    if (auto value = core::enum_from_name<E>(text)) {
      out = *value;
      return;
    }
    error_ = AppError::other("invalid " + std::string(core::enum_type_name<E>()) + " `" + text +
                             "` at index: " + std::to_string(column_ - 1));
  }

  // The first failure, if any.
  std::optional<AppError> &error() { return error_; }

private:
  template <class T, class F> void take_with(T &out, F read) {
    if (error_)
      return;
    auto value = (row_.*read)(column_++);
    if (!value) {
      error_ = std::move(value.error());
      return;
    }
    out = std::move(*value);
  }

  const Statement &row_;
  int column_;
  std::optional<AppError> error_;
};

} // namespace tobrek::app::store
