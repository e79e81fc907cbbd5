// The catalogue document the reading and hashing benchmarks share: the test
// fixture that uses every record, its typologies repeated (with distinct ids)
// until the text reaches 60 KB, the size of the built-in example.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/reader.hpp"
#include "catalog/writer.hpp"

namespace tobrek::bench {

inline const std::string &catalog_document() {
  using namespace tobrek::core::catalog;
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

} // namespace tobrek::bench
