// Small builders for the optimiser's tests: jobs in millimetres.
#pragma once

#include "opt/job.hpp"

#include "numbers/quantity.hpp"

#include <ostream>
#include <string>

namespace tobrek::opt {

// Readable failures for issues in GoogleTest messages.
inline void PrintTo(const OptIssue &issue, std::ostream *out) {
  *out << code_name(issue.code) << " at \"" << issue.path << "\"";
  // Each parameter follows as name="value", in the order issue.params yields them.
  for (const auto &[name, value] : issue.params) {
    *out << " " << name << "=\"" << value << "\"";
  }
}

} // namespace tobrek::opt

namespace tobrek::opt::testing {

// One millimetre in the nanometre units the lengths below take, so 4 * mm is a 4 mm kerf.
inline constexpr std::int64_t mm = 1'000'000;

// Text that doesn't parse still yields an Angle, keeping the raw text with a zero value, so a job
// can be built with it.
inline Angle angle(std::string_view text) {
  auto parsed = core::numbers::parse_value(text);
  return parsed ? *parsed : Angle{std::string(text), core::numbers::Rational(0)};
}

// Square 90 ends and long-point cuts by default; the length is whole nanometres, as a ratio over
// 1.
inline Demand demand(std::string label, std::int64_t length_nm, std::uint64_t quantity,
                     std::string_view start = "90", std::string_view end = "90",
                     CutConvention convention = CutConvention::long_point,
                     GroupKey group = {"EX-100", "white"}) {
  return Demand{std::move(group),          angle(start), angle(end), std::move(label),
                LengthRatio{length_nm, 1}, quantity,     convention};
}

// Whole nanometres as a ratio with denominator 1.
inline LengthRatio nm(std::int64_t value) { return LengthRatio{value, 1}; }

// Kerf 4 mm, trims 10 mm each, offcuts from 500 mm: the workshop's usual settings.
inline JobSettings usual_settings() { return JobSettings{4 * mm, 10 * mm, 10 * mm, 500 * mm}; }

// Job "7" with stock for one group; the default key matches demand's, so default demands find
// these bars and offcuts.
inline Job job_with(std::vector<Demand> demands, std::vector<std::int64_t> bar_lengths_nm,
                    std::vector<StockOffcut> offcuts = {}, JobSettings settings = usual_settings(),
                    GroupKey group = {"EX-100", "white"}) {
  Job job{std::string("7"), settings, std::move(demands), {}};
  GroupStock stock;
  for (const std::int64_t length : bar_lengths_nm) {
    stock.bar_lengths.push_back(nm(length));
  }
  stock.offcuts = std::move(offcuts);
  job.stock.emplace(std::move(group), std::move(stock));
  return job;
}

} // namespace tobrek::opt::testing
