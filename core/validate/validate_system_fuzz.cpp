// Any document the reader accepts goes through the whole validation: it must
// neither crash, throw nor hang, a refusal must always hold a blocking
// finding and an acceptance none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "catalog/reader.hpp"
#include "validate/validate_system.hpp"

namespace {

// A small sound catalogue with a named output, conditions and an `if`, so
// that splices into it reach the dynamic checks.
const std::string &seed() {
  static const std::string text = [] {
    std::ifstream in(std::string(TOBREK_SOURCE_DIR) +
                     "/core/validate/testdata/validated_window.json");
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }();
  return text;
}

void check(std::string_view bytes) {
  using namespace tobrek::core;
  auto system = catalog::system_from_json(bytes);
  if (!system) {
    return;
  }
  auto result = validate::validate_system(std::move(*system), nullptr);
  const auto &found = result ? result->findings.diagnostics : result.error().diagnostics;
  const bool blocking = std::any_of(found.begin(), found.end(), tobrek::core::is_blocking);
  if (blocking == result.has_value()) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  check(bytes);
  // The same bytes spliced into the seed: two bytes of position, one byte of
  // length to remove, the rest inserted there.
  if (size >= 3) {
    std::string doc = seed();
    const std::size_t at = (std::size_t{data[0]} << 8 | data[1]) % (doc.size() + 1);
    doc.replace(at, std::min<std::size_t>(data[2] % 16, doc.size() - at), bytes.substr(3));
    check(doc);
  }
  return 0;
}
