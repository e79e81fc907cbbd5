/*
 * Tests the logo checks with byte strings built around the size limit and with real files in a
 * temporary folder. The cases show that size is judged before type, that the signature alone
 * decides the type, and that reading stops one byte past the limit.
 */
#include "quotes/logo.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "store/temp_dir.hpp"

namespace tobrek::app::quotes {
namespace {

const std::string png_signature("\x89PNG\r\n\x1a\n", 8);

TEST(DevisLogo, TheFirstBytesAndTheSizeDecide) {
  struct LogoCase {
    const char *what;
    std::string bytes;
    std::string outcome; // the data URL's start, or the error code
  };
  // Worked sizes: 8 signature bytes plus limit − 8 is exactly the limit and is accepted; plus
  // limit − 7 is one byte over. The bytes "GIF…" would fail on type, yet oversize is what is
  // reported.
  const LogoCase cases[] = {
      {"a PNG at the limit", png_signature + std::string(logo_file_limit - 8, 'x'),
       "data:image/png;base64,iVBORw0KG"},
      {"one byte over", png_signature + std::string(logo_file_limit - 7, 'x'), "E_LOGO_TOO_LARGE"},
      {"over, whatever its type", std::string(logo_file_limit + 1, 'G'), "E_LOGO_TOO_LARGE"},
      {"the three JPEG bytes alone", "\xFF\xD8\xFF", "data:image/jpeg;base64,/9j/"},
      {"empty", "", "E_LOGO_TYPE"},
      {"two bytes", "\xFF\xD8", "E_LOGO_TYPE"},
      {"GIF", "GIF89a....", "E_LOGO_TYPE"},
      {"half a PNG signature", "\x89PNG....", "E_LOGO_TYPE"},
  };
  for (const auto &c : cases) {
    auto url = check_logo_file(c.bytes);
    if (c.outcome.starts_with("data:")) {
      ASSERT_TRUE(url) << c.what;
      EXPECT_TRUE(url->starts_with(c.outcome)) << c.what << ": " << url->substr(0, 40);
      // The encoded part, after the first comma, must have the base64 length (n+2)/3*4 for n input
      // bytes.
      const std::size_t prefix = url->find(',') + 1;
      EXPECT_EQ(url->size() - prefix, (c.bytes.size() + 2) / 3 * 4) << c.what;
    } else {
      ASSERT_FALSE(url) << c.what;
      EXPECT_EQ(url.error().issue()->code, c.outcome) << c.what;
    }
  }
  // The largest file stored gives the largest URL stored: 699,075
  // characters.
  EXPECT_EQ(check_logo_file("\xFF\xD8\xFF" + std::string(logo_file_limit - 3, 'x'))->size(),
            699075u);
}

TEST(DevisLogo, AHugeFileIsReadOnlyToOneBytePastTheLimit) {
  store::TempDir dir;
  const auto path = dir / "huge.png";
  // The file holds three times the limit plus the signature, yet the read returns exactly limit +
  // 1 bytes.
  std::ofstream(path, std::ios::binary) << png_signature << std::string(3 * logo_file_limit, 'x');
  auto bytes = read_logo_bytes(path);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), logo_file_limit + 1);
  EXPECT_FALSE(read_logo_bytes(dir / "missing.png"));
}

} // namespace
} // namespace tobrek::app::quotes
