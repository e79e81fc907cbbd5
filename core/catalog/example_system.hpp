// The built-in example catalogue: one profile system of invented data (every
// source fictional) that the program carries, validates at every start and
// offers for copying. Its text is the file example_system.json beside this
// header, compiled in unchanged.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "base/diagnostic.hpp"
#include "catalog/system.hpp"

namespace tobrek::core::catalog {

// The document's bytes, exactly as in example_system.json.
std::string_view example_system_json();

// The document read with `system_from_json`: a fresh copy on every call.
std::expected<System, std::vector<core::Diagnostic>> example_system();

} // namespace tobrek::core::catalog
