// Fuzz input helper for document readers: besides the raw bytes, splice them
// into a sound seed document so the fuzzer reaches the typed passes behind the
// grammar. Two bytes of position, one byte of length to remove, the rest is
// inserted there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tobrek::core::testing {

// Calls check(raw bytes) and, when the input is long enough, check(seed
// with the rest of the bytes spliced in).
template <typename Check>
void check_raw_and_spliced(const std::uint8_t *data, std::size_t size, std::string_view seed,
                           Check &&check) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  check(bytes);
  if (size >= 3) {
    std::string doc(seed);
    const std::size_t at = (std::size_t{data[0]} << 8 | data[1]) % (doc.size() + 1);
    doc.replace(at, std::min<std::size_t>(data[2] % 16, doc.size() - at), bytes.substr(3));
    check(std::string_view(doc));
  }
}

} // namespace tobrek::core::testing
