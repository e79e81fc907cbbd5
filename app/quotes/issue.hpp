// Issuing a quote: the project's quote computed as the preview does, refused
// while it would be wrong, then numbered within its year and frozen, the
// counter, the body and its digest written in one immediate transaction.
// The issued rows are read back only: the list and the print data.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutting/cut_view.hpp"
#include "quotes/body.hpp"
#include "quotes/preview.hpp"
#include "records/answer.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::quotes {

// One row of the quotes table, as stored.
struct DevisRow {
  std::int64_t id = 0;
  std::int64_t project_id = 0;
  std::string number;
  std::string issued_at;
  std::optional<std::int64_t> plan_id;
  std::string body;
  std::string body_sha256;
  bool operator==(const DevisRow &) const = default;
};

// A quote in a list, and the answer of an issue.
struct DevisItem {
  std::int64_t id = 0;
  std::string number;
  std::string issued_at;
  std::string issued_display;
  std::optional<std::string> variant;
  std::optional<Amount> ttc;
  bool corrupt = false;
  bool operator==(const DevisItem &) const = default;
};
template <class W> void write_json(W &w, const DevisItem &item);

// The item of a stored row: a body that does not read back makes it corrupt,
// without variant or total.
DevisItem devis_item_view(const DevisRow &row, store::Lang lang, const store::Clock &clock);

// The sequence of the next quote of a year: one past the stored counter, and
// past every number of that year already issued, whatever the prefix. A
// counter that is not a decimal integer, negative, or at the top of the
// 64-bit range counts for nothing, so no counter text can block issuing or
// name a quote with a number that does not read as one.
std::expected<std::int64_t, store::AppError> next_devis_sequence(store::Connection &conn,
                                                                 std::int64_t year);

// "D2026-0001": the prefix, the year, "-" and at least four digits.
std::string devis_number(std::string_view prefix, std::int64_t year, std::int64_t sequence);

// The calendar year of a stored instant in the clock's local time; none for
// a text that does not read.
std::optional<std::int64_t> issue_year(const store::Clock &clock, std::string_view issued_at);

// Everything the body is made of, prepared before the transaction.
struct PreparedDevis {
  std::int64_t project_id = 0;
  std::int64_t plan_id = 0;
  std::string prefix;
  Body body; // every member but the number and the issue time
};

// The transaction: counter read and written, number, body, digest, insert,
// and the stored body read back before the commit; the row as stored.
std::expected<DevisRow, store::AppError> issue_devis(store::Connection &conn,
                                                     PreparedDevis prepared, std::int64_t year,
                                                     std::string_view issued_at);

// ws_devis_issue. `issued_at` is the request's time stamp; its year is the
// local calendar year of that instant.
std::expected<DevisItem, store::AppError>
issue_devis_for_project(cutting::CutViewContext &ctx, const store::Clock &clock,
                        std::int64_t project_id, store::Lang lang, std::string_view issued_at);

// The quotes of a project, newest first; E_NOT_FOUND {id} without the
// project.
std::expected<std::vector<DevisItem>, store::AppError> list_devis(store::Connection &conn,
                                                                  const store::Clock &clock,
                                                                  std::int64_t project_id,
                                                                  store::Lang lang);

std::expected<std::optional<DevisRow>, store::AppError> load_devis(store::Connection &conn,
                                                                   std::int64_t id);

} // namespace tobrek::app::quotes
