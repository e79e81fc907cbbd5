// Publishing a draft and the validation report of a draft, as the catalogue
// screens ask for them: the built-in example (six typologies) and a large
// catalogue of 40 typologies with 150 rules each, stored as drafts in a
// workspace file. A publication is the whole command: reading and
// validating the draft, the article sync, the revision marked, the usage
// read and the commit; the next draft is opened outside the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "backup/backup.hpp"
#include "calc/testdata/fixture.hpp"
#include "catalog/example_system.hpp"
#include "catalog/hash.hpp"
#include "catalog/reader.hpp"
#include "catalog/writer.hpp"
#include "catalogue/draft_document.hpp"
#include "catalogue/drafts.hpp"
#include "catalogue/publish.hpp"
#include "catalogue/report.hpp"
#include "catalogue/revisions.hpp"
#include "store/db.hpp"
#include "store/temp_dir.hpp"
#include "json/reader.hpp"

namespace {

using namespace tobrek::app;
namespace cat = tobrek::core::catalog;
namespace testfix = tobrek::core::testfix;

// 40 copies of one window typology grown to 150 rules: 47 bars cut on a
// width or height threshold (four thresholds per input), each with its
// count, beside the window's own seven rules and one bar without a
// condition.
cat::System large_system() {
  using cat::OutputKind;
  cat::System s = testfix::window_system();
  s.id = "large";
  s.name = "Large";
  s.supplier_name = "Bench Profiles";
  s.origin = cat::Origin::supplier;
  s.revision = 1;
  s.profiles[0].code = "P-1";
  s.profiles[0].name = "Tube";
  s.accessories[0].code = "G-1";
  s.accessories[1].code = "H-1";
  cat::Typology t = s.typologies[0];
  for (int k = 0; k < 47; ++k) {
    const std::string role = "bar" + std::to_string(k);
    const std::string input = k % 2 == 0 ? "W" : "H";
    const std::string at = std::to_string(600 + 400 * (k % 4)) + "mm";
    t.roles.push_back(
        {role,
         {testfix::out(OutputKind::cut_length), testfix::out(OutputKind::piece_count)},
         false,
         {}});
    cat::Rule wide = testfix::rule(role + "_wide", role, OutputKind::cut_length, input + " - 10mm",
                                   cat::TargetProfile{"P1"});
    wide.condition = input + " > " + at;
    wide.ends = cat::EndsAuthored{"90", "90"};
    cat::Rule narrow = wide;
    narrow.id = role + "_narrow";
    narrow.formula = input + " - 20mm";
    narrow.condition = input + " <= " + at;
    t.rules.push_back(wide);
    t.rules.push_back(narrow);
    t.rules.push_back(
        testfix::rule(role + "_n", role, OutputKind::piece_count, "2", cat::TargetProfile{"P1"}));
  }
  t.roles.push_back({"extra",
                     {testfix::out(OutputKind::cut_length), testfix::out(OutputKind::piece_count)},
                     false,
                     {}});
  cat::Rule extra = testfix::rule("extra_len", "extra", OutputKind::cut_length, "W - 5mm",
                                  cat::TargetProfile{"P1"});
  extra.ends = cat::EndsAuthored{"90", "90"};
  t.rules.push_back(extra);
  t.rules.push_back(
      testfix::rule("extra_n", "extra", OutputKind::piece_count, "1", cat::TargetProfile{"P1"}));
  s.typologies.clear();
  for (int i = 0; i < 40; ++i) {
    cat::Typology copy = t;
    copy.id = "t" + std::to_string(i);
    s.typologies.push_back(std::move(copy));
  }
  return s;
}

struct Workspace {
  store::TempDir dir;
  store::Connection conn;
  store::FixedClock clock{std::chrono::system_clock::now(), 0};
  cat::System example = cat::example_system().value();
  catalogue::DraftHistories histories;
  catalogue::PublishedSystems published;

  Workspace() {
    auto path = dir / "tobrek-workspace.sqlite";
    (void)backup::open_workspace_db(path).value();
    conn = std::move(store::open_workspace_connection(path).value());
  }
  // The system stored as a draft of its own revision number, citing one
  // document wherever it cited fiction, as a supplier's catalogue must.
  void store_draft(const cat::System &system) {
    auto value = catalogue::parse_stored_json(cat::system_to_text(system)).value();
    const auto document =
        tobrek::core::json::parse_json(R"({"kind":"document","title":"Catalogue","revision":"A",)"
                                       R"("date":null,"pages":"1","url":null})")
            .value();
    auto &members = *value.as_object();
    members.insert_or_assign("sources", tobrek::core::json::Array{document});
    for (auto &[name, member] : members)
      if (name != "sources")
        catalogue::cite_fictional_walk(member, document);
    const std::string text = catalogue::write_draft_json(value);
    const cat::System stored = cat::system_from_json(text).value();
    (void)catalogue::insert_draft_revision(conn, system.id, system.revision, text,
                                           cat::system_content_hash(stored), "x")
        .value();
  }
};

cat::System example_copy() {
  cat::System s = cat::example_system().value();
  s.id = "copy";
  s.origin = cat::Origin::supplier;
  s.revision = 1;
  return s;
}

void publish(benchmark::State &state, const cat::System &system) {
  Workspace ws;
  ws.store_draft(system);
  catalogue::DraftContext drafts{ws.conn, ws.clock, ws.example, ws.histories};
  catalogue::PublishContext ctx{ws.conn, ws.clock, ws.published, ws.histories, [](std::int64_t) {}};
  const auto cancel = tobrek::core::make_cancel_flag();
  for (auto _ : state) {
    auto reply = catalogue::publish_system(ctx, system.id, "bench", cancel);
    if (!reply) {
      state.SkipWithError(store::fmt_app_error(reply.error()).c_str());
      break;
    }
    benchmark::DoNotOptimize(reply);
    state.PauseTiming();
    (void)catalogue::open_draft(drafts, system.id).value();
    state.ResumeTiming();
  }
}

void report(benchmark::State &state, const cat::System &system) {
  Workspace ws;
  ws.store_draft(system);
  const auto cancel = tobrek::core::make_cancel_flag();
  std::size_t findings = 0;
  for (auto _ : state) {
    auto report = catalogue::validate_catalogue(ws.conn, ws.example, system.id, cancel);
    if (!report || !report->ok) {
      static std::string why;
      why = report ? "the catalogue does not validate: " + report->errors[0].issue.code + " at " +
                         report->errors[0].path
                   : store::fmt_app_error(report.error());
      state.SkipWithError(why.c_str());
      break;
    }
    findings = report->warnings.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["warnings"] = static_cast<double>(findings);
}

void publish_example(benchmark::State &state) { publish(state, example_copy()); }
BENCHMARK(publish_example)->Unit(benchmark::kMillisecond);

void publish_large(benchmark::State &state) { publish(state, large_system()); }
BENCHMARK(publish_large)->Unit(benchmark::kMillisecond);

void validation_report_example(benchmark::State &state) { report(state, example_copy()); }
BENCHMARK(validation_report_example)->Unit(benchmark::kMillisecond);

void validation_report_large(benchmark::State &state) { report(state, large_system()); }
BENCHMARK(validation_report_large)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
