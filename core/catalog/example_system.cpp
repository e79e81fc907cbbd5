#include "catalog/example_system.hpp"

#include "catalog/reader.hpp"

namespace tobrek::core::catalog {

// example_system_json() is generated from the JSON file at build time.

std::expected<System, std::vector<core::Diagnostic>> example_system() {
  return system_from_json(example_system_json());
}

} // namespace tobrek::core::catalog
