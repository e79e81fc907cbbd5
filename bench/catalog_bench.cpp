// Reading and hashing a catalogue document of about 60 KB, the size of the
// built-in example: the strict read runs at every start and on every load of
// a revision, the content hash on every store and validation.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "catalog/hash.hpp"
#include "catalog/reader.hpp"
#include "catalog/writer.hpp"

namespace {

using namespace tobrek::core::catalog;

// The test fixture that uses every record, its typologies repeated (with
// distinct ids) until the text reaches 60 KB.
const std::string &document() {
  static const std::string text = [] {
    std::ifstream in(std::string(TOBREK_SOURCE_DIR) + "/core/catalog/testdata/full.json",
                     std::ios::binary);
    std::ostringstream raw;
    raw << in.rdbuf();
    System s = system_from_json(raw.str()).value();
    const std::vector<Typology> pattern = s.typologies;
    for (int copy = 1; system_to_text(s).size() < 60 * 1024; ++copy) {
      for (Typology t : pattern) {
        t.id += "_" + std::to_string(copy);
        s.typologies.push_back(std::move(t));
      }
    }
    return system_to_text(s);
  }();
  return text;
}

void BM_ReadDocument(benchmark::State &state) {
  const std::string &text = document();
  for (auto _ : state) {
    auto system = system_from_json(text);
    benchmark::DoNotOptimize(system);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["document_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadDocument);

void BM_ContentHash(benchmark::State &state) {
  const std::string &text = document();
  const System system = system_from_json(text).value();
  for (auto _ : state) {
    benchmark::DoNotOptimize(system_content_hash(system));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ContentHash);

void BM_ReadAndHash(benchmark::State &state) {
  const std::string &text = document();
  for (auto _ : state) {
    benchmark::DoNotOptimize(system_content_hash(system_from_json(text).value()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadAndHash);

} // namespace

BENCHMARK_MAIN();
