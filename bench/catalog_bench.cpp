// Reading and hashing a catalogue document of about 60 KB, the size of the
// built-in example: the strict read runs at every start and on every load of
// a revision, the content hash on every store and validation.
#include <benchmark/benchmark.h>

#include <string>

#include "catalog/hash.hpp"
#include "catalog/reader.hpp"
#include "catalog_document.hpp"
#include "ratio_report.hpp"
#include "json/sha256.hpp"

namespace {

using namespace tobrek::core::catalog;

const std::string &document() { return tobrek::bench::catalog_document(); }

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
  state.counters["hashed_bytes"] = static_cast<double>(content_hash_input(system).size());
}
BENCHMARK(BM_ContentHash);

// Plain SHA-256 of the document's text (the compact text the System was read
// from, status and validation included, about the size of the hashed
// canonical text), with the program's own SHA-256: what the content hash is
// held to.
void BM_Sha256(benchmark::State &state) {
  const std::string &text = document();
  for (auto _ : state) {
    benchmark::DoNotOptimize(tobrek::core::json::sha256_hex(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Sha256);

void BM_ReadAndHash(benchmark::State &state) {
  const std::string &text = document();
  for (auto _ : state) {
    benchmark::DoNotOptimize(system_content_hash(system_from_json(text).value()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadAndHash);

} // namespace

int main(int argc, char **argv) {
  return tobrek::bench::run_with_ratios(
      argc, argv, {{"content hash / plain SHA-256", "BM_ContentHash", "BM_Sha256"}});
}
