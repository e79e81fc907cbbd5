// Reads back a ZIP archive for the tests: each entry's name and bytes as
// the central directory lists them, with the method and DOS date and time
// of its own local header.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

namespace tobrek::app::diag::testing {

struct Entry {
  std::string name;
  std::string bytes;
  int method = -1;
  unsigned dos_time = 1, dos_date = 0;
  bool operator==(const Entry &) const = default;
};

inline unsigned u16(const std::string &s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

// The entries of an archive as its central directory lists them, with the
// method and date of each entry's own local header.
inline std::vector<Entry> entries_of(const std::string &archive) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_t *z = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_NE(z, nullptr) << zip_error_strerror(&error);
  if (!z)
    return {};
  std::vector<Entry> out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    Entry e{st.name, std::string(st.size, '\0')};
    zip_file_t *f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, e.bytes.data(), st.size);
    zip_fclose(f);
    out.push_back(std::move(e));
  }
  zip_close(z);
  // The local headers, walked in order.
  std::size_t at = 0;
  for (auto &e : out) {
    EXPECT_EQ(archive.compare(at, 4, "PK\3\4"), 0);
    e.method = static_cast<int>(u16(archive, at + 8));
    e.dos_time = u16(archive, at + 10);
    e.dos_date = u16(archive, at + 12);
    const std::size_t packed = u16(archive, at + 18) | u16(archive, at + 20) << 16;
    at += 30 + u16(archive, at + 26) + u16(archive, at + 28) + packed;
  }
  return out;
}

} // namespace tobrek::app::diag::testing
