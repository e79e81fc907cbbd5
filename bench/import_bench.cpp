// A supplier's price list of 50,000 rows (the most a list may hold) saved
// as a workbook: code, name and two prices per row, the codes and names
// shared strings. Read from memory, then planned against a workshop that
// already holds half of those codes with their prices; and both at once,
// as a preview costs. Then a list of 20,000 new articles applied to an
// empty workshop, and that import reverted: the revert should take at most
// about twice the apply, however many articles the import created.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "backup/backup.hpp"
#include "pricing/price_import.hpp"
#include "pricing/testdata/workbook_maker.hpp"
#include "pricing/workbook.hpp"
#include "store/db.hpp"
#include "store/temp_dir.hpp"

namespace {

using namespace tobrek::app;
using pricing::Decimal;
using records::ColumnRole;
using Role = ColumnRole::Role;

// Counts the sheet's rows with the header, so the data rows number rows - 1 = 49,999: the read is
// checked against 50,000 rows and the plan against 49,999 created or updated.
constexpr int rows = 50000;

// Adds 100000 to the index so every code here has six digits, e.g. code(7) is "AL-100007". The
// workbook, both workshops and the new-article list all use this scheme, which is how half of the
// workbook's codes meet existing items.
std::string code(int i) { return "AL-" + std::to_string(100000 + i); }

// Made once per run, never committed: about 1 MB deflated.
const std::string &workbook() {
  // The lambda runs only on the first call. Each data row i puts its code and name in the
  // shared-string list at indices 2i and 2i+1, and cells A and B refer to those indices. Cells C
  // and D hold plain numbers. For example, i = 0 gives row 2 with A2 → string 0 ("AL-100000"), B2
  // → string 1, C2 10.25 and D2 12.5.
  static const std::string bytes = [] {
    std::vector<std::string> strings;
    // The header cells are inline strings, so they add nothing to the shared list and the data
    // rows' indices stay 2i and 2i+1.
    std::string sheet = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Code</t></is></c>)"
                        R"(<c r="B1" t="inlineStr"><is><t>Désignation</t></is></c></row>)";
    for (int i = 0; i < rows - 1; ++i) {
      const std::string r = std::to_string(i + 2);
      strings.push_back(code(i));
      strings.push_back("Profilé dormant série " + std::to_string(i % 97));
      sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + std::to_string(2 * i) +
               "</v></c><c r=\"B" + r + "\" t=\"s\"><v>" + std::to_string(2 * i + 1) +
               "</v></c><c r=\"C" + r + "\"><v>" + std::to_string(10 + i % 5000) + ".25</v></c>" +
               "<c r=\"D" + r + "\"><v>" + std::to_string(12 + i % 3000) + ".5</v></c></row>";
    }
    return pricing::testing::one_sheet_workbook(sheet,
                                                pricing::testing::shared_strings_xml(strings));
  }();
  return bytes;
}

// The columns are, in order: code, name, a price with no finish, and a price tied to finish 1.
// Both workshops insert finish 1, so the second price has a finish to attach to.
const std::vector<ColumnRole> columns{
    {Role::code, {}}, {Role::name, {}}, {Role::price, {}}, {Role::price, 1}};

records::Mapping mapping() {
  records::Mapping m;
  m.supplier = "Alu";
  m.first_row = 1;
  m.columns = columns;
  m.decimal = records::Mapping::Decimal::dot;
  // Codes not yet in the workshop are created, so every data row should count as either created or
  // updated.
  m.new_codes = records::Mapping::NewCodes::create;
  m.default_unit = "m";
  return m;
}

// Half of the list's codes already there, each with its price for all
// finishes.
struct Workshop {
  store::TempDir dir;
  store::Connection conn;

  // The whole fill runs in one transaction. i takes the even values 0, 2, …, 49,998, giving 25,000
  // items with ids i + 1 and codes code(i). So the workbook's rows with even i match existing
  // items, and rows with odd i are new.
  Workshop() {
    auto path = dir / "tobrek-workspace.sqlite";
    (void)backup::open_workspace_db(path).value();
    conn = std::move(store::open_workspace_connection(path).value());
    (void)conn.exec("BEGIN").value();
    (void)conn.exec("INSERT INTO finishes (id, name) VALUES (1, 'Anodisé')").value();
    auto item = conn.prepare("INSERT INTO items (id, kind, supplier, code, name, price_unit, "
                             "origin, created_at, updated_at) VALUES (?1, 'profile', 'Alu', ?2, "
                             "?3, 'm', 'quick', 't', 't')");
    auto price = conn.prepare("INSERT INTO prices (item_id, finish_id, amount_centimes, "
                              "updated_at) VALUES (?1, NULL, ?2, 't')");
    for (int i = 0; i < rows; i += 2) {
      item->reset();
      item->bind(1, std::int64_t{i + 1}).bind(2, code(i)).bind(3, "Article " + std::to_string(i));
      (void)item->run().value();
      price->reset();
      // The expression reads as 1000 + (i % 5000) * 100 centimes. For example, i = 5002 gives 1000
      // + 2 * 100 = 1200.
      price->bind(1, std::int64_t{i + 1}).bind(2, std::int64_t{1000 + i % 5000 * 100});
      (void)price->run().value();
    }
    (void)conn.exec("COMMIT").value();
  }
};

// Built on first use and shared by the plan and preview benchmarks. Each of them calls it before
// its timed loop, so the setup is never timed.
Workshop &workshop() {
  static Workshop w;
  return w;
}

// Every iteration parses the whole workbook again from the same bytes. A row count other than
// 50,000 marks the run as failed.
void BM_ReadWorkbook50000Rows(benchmark::State &state) {
  const std::string &bytes = workbook();
  for (auto _ : state) {
    auto read = pricing::read_xlsx_sheet(bytes, 0, Decimal::dot, columns);
    if (!read || read->rows.size() != rows)
      state.SkipWithError("the workbook did not read whole");
    benchmark::DoNotOptimize(read);
  }
  state.counters["rows"] = rows;
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadWorkbook50000Rows)->Unit(benchmark::kMillisecond);

// The workbook is read once, outside the loop, so only the planning against the half-filled
// workshop is timed.
void BM_PlanImport50000Rows(benchmark::State &state) {
  auto &w = workshop();
  const auto read = pricing::read_xlsx_sheet(workbook(), 0, Decimal::dot, columns).value();
  const auto m = mapping();
  for (auto _ : state) {
    auto plan = pricing::plan_import_changes(w.conn, read.rows, m, store::Lang::fr);
    if (!plan || plan->counts.created + plan->counts.updated != rows - 1)
      state.SkipWithError("the plan did not take every row");
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_PlanImport50000Rows)->Unit(benchmark::kMillisecond);

// Unlike the plan benchmark, every iteration both parses the workbook and previews it. A failed
// read stops the loop because there are no rows to preview.
void BM_ReadAndPreview50000Rows(benchmark::State &state) {
  auto &w = workshop();
  const auto m = mapping();
  for (auto _ : state) {
    auto read = pricing::read_xlsx_sheet(workbook(), 0, Decimal::dot, columns);
    if (!read) {
      state.SkipWithError("the workbook did not read");
      break;
    }
    auto preview = pricing::preview_import(w.conn, read->rows, m, store::Lang::fr);
    if (!preview)
      state.SkipWithError("the preview failed");
    benchmark::DoNotOptimize(preview);
  }
}
BENCHMARK(BM_ReadAndPreview50000Rows)->Unit(benchmark::kMillisecond);

constexpr int new_articles = 20000;

// Code, name and two prices for each article, none of them known yet.
const pricing::Rows &new_article_rows() {
  // Holds a header row plus 20,000 article rows with codes code(0) to code(19999). No item exists
  // in the empty workshop, so every article should be created.
  static const pricing::Rows out = [] {
    pricing::Rows rows{{"Code", "Désignation", "Prix", "Prix anodisé"}};
    for (int i = 0; i < new_articles; ++i)
      rows.push_back({code(i), "Profilé " + std::to_string(i % 97),
                      std::to_string(10 + i % 5000) + ".25", std::to_string(12 + i % 3000) + ".5"});
    return rows;
  }();
  return out;
}

// A workspace with only the finish the second price names.
struct EmptyWorkshop {
  store::TempDir dir;
  store::Connection conn;

  // Inserts finish 1 and nothing else, without an explicit transaction.
  EmptyWorkshop() {
    auto path = dir / "tobrek-workspace.sqlite";
    (void)backup::open_workspace_db(path).value();
    conn = std::move(store::open_workspace_connection(path).value());
    (void)conn.exec("INSERT INTO finishes (id, name) VALUES (1, 'Anodisé')").value();
  }
};

// Counts an import as whole only if it succeeded and created exactly 20,000 articles.
bool applied_whole(const std::expected<pricing::ImportDone, store::AppError> &done) {
  return done && done->counts.created == new_articles;
}

// Each iteration gets a fresh empty workspace, and both making it and dropping it happen while
// timing is paused. Only apply_import is measured, and every iteration starts from the same empty
// state.
void BM_ApplyImport20000NewArticles(benchmark::State &state) {
  const auto m = mapping();
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<EmptyWorkshop>();
    state.ResumeTiming();
    auto done = pricing::apply_import(w->conn, new_article_rows(), m, "list.xlsx", store::Lang::fr,
                                      "2025-03-01T09:15:30+01:00");
    state.PauseTiming();
    if (!applied_whole(done))
      state.SkipWithError("the import did not create every article");
    w.reset();
    state.ResumeTiming();
  }
  state.counters["articles"] = new_articles;
}
BENCHMARK(BM_ApplyImport20000NewArticles)->Unit(benchmark::kMillisecond);

void BM_RevertImport20000NewArticles(benchmark::State &state) {
  const auto m = mapping();
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<EmptyWorkshop>();
    // The apply runs while timing is paused: it only provides the import that the timed revert
    // undoes.
    auto done = pricing::apply_import(w->conn, new_article_rows(), m, "list.xlsx", store::Lang::fr,
                                      "2025-03-01T09:15:30+01:00");
    if (!applied_whole(done)) {
      state.SkipWithError("the import did not create every article");
      // Stops the loop when the apply fails, because there is no import id to revert.
      break;
    }
    state.ResumeTiming();
    auto reverted = pricing::revert_import(w->conn, done->import_id, store::Lang::fr,
                                           "2025-03-01T09:20:00+01:00");
    state.PauseTiming();
    // The revert must remove all 20,000 created items for the run to count.
    if (!reverted || reverted->removed_items != new_articles)
      state.SkipWithError("the revert did not remove every article");
    w.reset();
    state.ResumeTiming();
  }
  state.counters["articles"] = new_articles;
}
BENCHMARK(BM_RevertImport20000NewArticles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
