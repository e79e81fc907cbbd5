// The article list of a large workshop: 20,000 articles of 40 suppliers (a
// quarter of them in one of 200 price families) and 100,000 prices (each
// article priced for all finishes and for four of eight finishes), listed in
// French as the articles screen lists them, then with a filter that keeps few.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "backup/backup.hpp"
#include "pricing/articles.hpp"
#include "store/db.hpp"
#include "store/temp_dir.hpp"

namespace {

using namespace tobrek::app;

// 20,000 articles: the odd ids are accessories and the even ids are profiles.
constexpr int articles = 20000;
constexpr int finishes = 8;
constexpr int suppliers = 40;
constexpr int families = 200;

struct Workshop {
  store::TempDir dir;
  store::Connection conn;

  Workshop() {
    auto path = dir / "tobrek-workspace.sqlite";
    (void)backup::open_workspace_db(path).value();
    conn = std::move(store::open_workspace_connection(path).value());
    (void)conn.exec("BEGIN").value();
    (void)conn.exec("DELETE FROM items").value();
    for (int f = 1; f <= finishes; ++f)
      run("INSERT INTO finishes (id, name) VALUES (?1, ?2)", f, "Finish " + std::to_string(f));
    // Family f is given supplier(f), i.e. "Supplier" followed by f % 40, and the same discount and
    // surcharge as every other family.
    for (int f = 1; f <= families; ++f)
      run("INSERT INTO price_families (id, supplier, name, discount_bp, surcharge_bp) VALUES (?1, "
          "?2, ?3, 1250, 300)",
          f, supplier(f), "Family " + std::to_string(f));
    auto item = conn.prepare(
        "INSERT INTO items (id, kind, supplier, code, name, measure, family_id, price_unit, "
        "bar_lengths, kg_per_m, origin, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
        "?7, "
        "?8, ?9, ?10, 'quick', 't', 't')");
    auto price = conn.prepare("INSERT INTO prices (item_id, finish_id, amount_centimes, "
                              "updated_at) VALUES (?1, ?2, ?3, 't')");
    for (int i = 1; i <= articles; ++i) {
      const bool profile = i % 2 == 0;
      item->reset();
      item->bind(1, std::int64_t{i})
          .bind(2, profile ? "profile" : "accessory")
          .bind(3, supplier(i))
          .bind(4, "C-" + std::to_string(i))
          .bind(5, "Article number " + std::to_string(i));
      if (profile)
        item->bind_null(6);
      else
        item->bind(6, "piece");
      // Every fourth article joins family i % 200 + 1, giving 5,000 articles in families. For
      // example, i = 4 goes to family 5 and i = 800 to family 1.
      if (i % 4 == 0)
        item->bind(7, std::int64_t{i % families + 1});
      else
        item->bind_null(7);
      item->bind(8, profile ? "m" : "piece");
      if (profile)
        item->bind(9, R"(["6000mm","6500mm"])").bind(10, "1.25");
      else
        item->bind_null(9).bind_null(10);
      (void)item->run().value();
      // Each article gets five prices: p = 0 has no finish, and p = 1 to 4 use finish (i + p) % 8
      // + 1. These are four consecutive finishes that wrap around, e.g. 3, 4, 5 and 6 for i = 1.
      for (int p = 0; p < 5; ++p) {
        price->reset();
        price->bind(1, std::int64_t{i});
        if (p == 0)
          price->bind_null(2);
        else
          price->bind(2, std::int64_t{(i + p) % finishes + 1});
        price->bind(3, std::int64_t{12345 + i * 7 + p});
        (void)price->run().value();
      }
    }
    (void)conn.exec("COMMIT").value();
  }

  // Wraps n modulo 40, so article i belongs to "Supplier" followed by i % 40. "Supplier 7" thus
  // holds i = 7, 47, …, which is 500 articles.
  static std::string supplier(int n) { return "Supplier " + std::to_string(n % suppliers); }

  // The comma fold binds the parameters left to right to indices 1, 2, …, N in argument order, so
  // the placeholders ?1, ?2, … must follow the same order.
  template <class... P> void run(std::string_view sql, const P &...params) {
    auto stmt = conn.prepare(sql);
    int index = 0;
    (stmt->bind(++index, params), ...);
    (void)stmt->run().value();
  }
};

Workshop &workshop() {
  static Workshop w;
  return w;
}

// An empty filter should list every article, so any count other than 20,000 marks the run as
// failed.
void BM_ItemsListAll(benchmark::State &state) {
  auto &w = workshop();
  for (auto _ : state) {
    auto items = pricing::list_items(w.conn, {}, store::Lang::fr);
    if (!items || items->size() != articles)
      state.SkipWithError("the list is not the whole workshop");
    benchmark::DoNotOptimize(items);
  }
  state.counters["articles"] = articles;
}
BENCHMARK(BM_ItemsListAll)->Unit(benchmark::kMillisecond);

void BM_ItemsListOneSupplierUnpriced(benchmark::State &state) {
  auto &w = workshop();
  // Names "Supplier 7" and sets the last flag. Every article was given five prices, so the list is
  // expected to come back empty, and any article in it marks the run as failed.
  const pricing::ItemFilter filter{std::nullopt, "Supplier 7", std::nullopt, true};
  for (auto _ : state) {
    auto items = pricing::list_items(w.conn, filter, store::Lang::fr);
    if (!items || !items->empty())
      state.SkipWithError("every article has a price");
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_ItemsListOneSupplierUnpriced)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
