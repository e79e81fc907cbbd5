// Reading the 60 KB catalogue document strictly against RapidJSON made as
// strict: UTF-8 validated while parsing and a pass that refuses duplicate
// keys. Ours: the value tree (parse_json) and the typed catalogue read
// (system_from_json). Prints the ratios at the end.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include "catalog/reader.hpp"
#include "catalog_document.hpp"
#include "ratio_report.hpp"
#include "json/reader.hpp"

namespace {

using tobrek::bench::catalog_document;

// True when no object of the value holds a key twice.
bool unique_keys(const rapidjson::Value &value, std::vector<std::string_view> &scratch) {
  // Arrays hold no keys of their own, so only their items are checked, each recursively.
  if (value.IsArray()) {
    for (const auto &item : value.GetArray())
      if (!unique_keys(item, scratch))
        return false;
    return true;
  }
  if (!value.IsObject())
    return true;
  // The one scratch vector is shared by every level of the recursion: each object's keys are
  // gathered, sorted and checked before any member is descended into, because that descent clears
  // and refills it.
  scratch.clear();
  for (const auto &member : value.GetObject())
    scratch.emplace_back(member.name.GetString(), member.name.GetStringLength());
  // After sorting, equal keys sit side by side, so {"a":1,"b":2,"a":3} gives a, a, b and
  // adjacent_find stops at the first pair.
  std::sort(scratch.begin(), scratch.end());
  if (std::adjacent_find(scratch.begin(), scratch.end()) != scratch.end())
    return false;
  for (const auto &member : value.GetObject())
    if (!unique_keys(member.value, scratch))
      return false;
  return true;
}

void rapidjson_strict(benchmark::State &state) {
  const std::string &text = catalog_document();
  std::vector<std::string_view> scratch;
  for (auto _ : state) {
    // A fresh Document each pass keeps building and freeing the whole tree inside the timing.
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    // The key pass runs only on a tree that parsed, since the && skips it after a parse error.
    const bool ok = !document.HasParseError() && unique_keys(document, scratch);
    if (!ok)
      state.SkipWithError("RapidJSON refused the document");
    benchmark::DoNotOptimize(document);
  }
  // Every benchmark here counts the same document's bytes per pass, so their throughputs compare
  // directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parse_json_tree(benchmark::State &state) {
  const std::string &text = catalog_document();
  for (auto _ : state) {
    auto value = tobrek::core::json::parse_json(text);
    if (!value)
      state.SkipWithError("parse_json refused the document");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void read_catalogue(benchmark::State &state) {
  const std::string &text = catalog_document();
  for (auto _ : state) {
    auto system = tobrek::core::catalog::system_from_json(text);
    if (!system)
      state.SkipWithError("system_from_json refused the document");
    benchmark::DoNotOptimize(system);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(rapidjson_strict);
BENCHMARK(parse_json_tree);
BENCHMARK(read_catalogue);

} // namespace

int main(int argc, char **argv) {
  // Each entry gives a label, then the benchmark whose time is divided, then the one it is divided
  // by.
  return tobrek::bench::run_with_ratios(
      argc, argv,
      {{"parse_json / strict RapidJSON", "parse_json_tree", "rapidjson_strict"},
       {"system_from_json / strict RapidJSON", "read_catalogue", "rapidjson_strict"}});
}
