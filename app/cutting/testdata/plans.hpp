// Stored plans written by hand for the cutting tests: cuts labelled as the
// cutting job labels them, a snapshot with the settings and constructions a
// plan is drawn and released with, and a plan row sealed as the optimisation
// run stores it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "lines/manual_results.hpp"
#include "opt/plan.hpp"
#include "opt/plan_json.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::cutting::testdata {

inline constexpr std::uint64_t mm = 1'000'000;

inline opt::Cut cut(std::int64_t construction, std::string role, std::uint64_t length,
                    std::string start = "90", std::string end = "90",
                    opt::CutConvention convention = opt::CutConvention::square) {
  opt::Cut c;
  c.label = fmt::format("{} \u2013 {}", construction, role);
  c.length = length;
  c.start = std::move(start);
  c.end = std::move(end);
  c.convention = convention;
  return c;
}

inline opt::GroupPlan group(std::string profile, std::string colour,
                            std::vector<opt::BarPlan> bars) {
  opt::GroupPlan g;
  g.key = {std::move(profile), std::move(colour)};
  g.totals = opt::group_totals(bars);
  g.bars = std::move(bars);
  g.proven = true;
  return g;
}

inline opt::Plan plan(std::vector<opt::GroupPlan> groups, bool complete = true) {
  return opt::Plan{"job", "0.2.0", std::move(groups), complete};
}

// Kerf 4 mm, start trim 10 mm; constructions 12 (A1) and 13 (B2); the
// example system; profiles 1 (EX-100) and 2 (EX-200).
inline std::string snapshot(std::string duplicate_codes = "[]",
                            std::string systems = R"([{"view":{"id":"example_system"}}])",
                            std::string settings = R"({"end_trim":"0mm","kerf":"4mm",)"
                                                   R"("min_offcut":"300mm","start_trim":"10mm"})") {
  return fmt::format(
      R"({{"constructions":[{{"id":12,"positionCode":"A1"}},{{"id":13,"positionCode":"B2"}}],)"
      R"("duplicateCodes":{},"excluded":[],"format":1,)"
      R"("profiles":[{{"code":"EX-100","id":"1","name":"Example frame","supplier":""}},)"
      R"({{"code":"EX-200","id":"2","name":"Example sash","supplier":""}}],)"
      R"("settings":{},"systems":{}}})",
      duplicate_codes, settings, systems);
}

// A plan row with the given id, sealed over its snapshot and plan texts.
inline void store_plan(store::Connection &conn, std::int64_t id, std::int64_t project,
                       const std::string &status, const std::string &digest,
                       const std::string &snapshot_text, const std::string &plan_text,
                       bool use_offcuts = true) {
  auto stmt = conn.prepare(
      "INSERT INTO plans (id, project_id, status, use_offcuts, created_at, released_at, "
      "input_digest, optimizer_version, snapshot, plan, plan_sha256) VALUES (?1, ?2, ?3, ?4, "
      "'2025-03-01T10:00:00+01:00', CASE ?3 WHEN 'released' THEN '2025-03-01T11:00:00+01:00' "
      "END, ?5, '0.2.0', ?6, ?7, ?8)");
  if (!stmt)
    throw std::runtime_error(store::fmt_app_error(stmt.error()));
  stmt->bind(1, id).bind(2, project).bind(3, status).bind(4, std::int64_t{use_offcuts});
  stmt->bind(5, digest).bind(6, snapshot_text).bind(7, plan_text);
  stmt->bind(8, lines::sha256_of_pair(snapshot_text, plan_text));
  if (auto done = stmt->run(); !done)
    throw std::runtime_error(store::fmt_app_error(done.error()));
}

} // namespace tobrek::app::cutting::testdata
