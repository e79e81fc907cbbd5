// Any bytes: the reader answers a value or a fault, never anything else, and
// every value it answers survives its own canonical and compact text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/reader.hpp"
#include "json/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace tobrek::core::json;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const auto value = parse_json(text);
  if (!value) {
    return 0;
  }
  const auto canonical = parse_json(canonical_json(*value));
  const auto compact = parse_json(write_compact(*value));
  if (!canonical || *canonical != *value || !compact || *compact != *value) {
    std::abort();
  }
  return 0;
}
