/*
 * Checks the embedded page against the rules the server relies on. The policy hash must equal the
 * SHA-256 of the bundle that index.html loads, and the file set holds only the expected kinds,
 * every one except index.html named by its content. The tests also fix the exact policy text, the
 * content types, the browser's command line, the print settings, and how base64 from the browser
 * is decoded.
 */
#include "platform/browser.hpp"
#include "platform/embedded_page.hpp"
#include "platform/site.hpp"
#include "platform/windows.hpp"

#include "json/writer.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tobrek::platform {
namespace {

// Standard base64 output is 4 characters for every started group of 3 bytes. A 32-byte SHA-256
// digest gives 4 * ((32 + 2) / 3) = 44 characters, the last one padding.
std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                  reinterpret_cast<const unsigned char *>(bytes.data()),
                  static_cast<int>(bytes.size()));
  return out;
}

TEST(EmbeddedPage, ThePolicyHashPinsTheServedBundle) {
  const Site site = embedded_page();
  const EmbeddedFile *index = find_file(site, "/index.html");
  ASSERT_NE(index, nullptr);
  const std::string html(index->bytes);
  // Finds the module script tag the build writes into index.html. The bundle path is read from its
  // src attribute.
  const auto src = html.find("<script type=\"module\" crossorigin src=\"");
  ASSERT_NE(src, std::string::npos) << html;
  // Adding 5 skips the `src="` prefix itself. The path runs to the next double quote.
  const auto start = html.find("src=\"", src) + 5;
  const std::string bundle_path = html.substr(start, html.find('"', start) - start);
  const EmbeddedFile *bundle = find_file(site, bundle_path);
  ASSERT_NE(bundle, nullptr);
  // Equal paths prove the bundle was found by exact match, not through find_file's fallback to
  // "/index.html".
  ASSERT_EQ(bundle->path, bundle_path);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char *>(bundle->bytes.data()), bundle->bytes.size(),
         digest);
  const std::string expected =
      "'sha256-" + base64({reinterpret_cast<const char *>(digest), sizeof digest}) + "'";
  // The hash stored beside index.html must be the digest of the served bundle. Otherwise the
  // policy would block the page's only script.
  EXPECT_EQ(index->script_hash, expected);
  EXPECT_NE(content_security_policy(index->script_hash).find("script-src 'self' " + expected),
            std::string::npos);

  // One script, one stylesheet and the fonts: nothing else is embedded.
  int scripts = 0, styles = 0, fonts = 0, pages = 0;
  // Each file is counted by the type its extension maps to. An unlisted extension counts as none
  // of the four kinds and breaks the sum check below.
  for (const auto &f : site.files) {
    const auto type = content_type(f.path);
    scripts += type.starts_with("text/javascript");
    styles += type.starts_with("text/css");
    fonts += type.starts_with("font/");
    pages += type.starts_with("text/html");
  }
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(fonts, 14);
  EXPECT_EQ(fonts + scripts + styles + pages, static_cast<int>(site.files.size()));
  // The browser keeps every file but the page itself, so later windows
  // neither fetch nor compile the script again.
  for (const auto &f : site.files)
    EXPECT_EQ(is_hashed_asset(f.path), f.path != "/index.html") << f.path;
}

TEST(Site, HashedAssetsAreTheBuildsContentNamedFiles) {
  struct Case {
    std::string_view path;
    bool hashed;
  };
  // Each false case breaks one rule: no hash, a 7-character hash, no dash before it, a dot inside
  // it, a subfolder, a file outside "/assets/", the page itself, and no extension at all.
  const Case cases[] = {
      {"/assets/index-rJ43_yCA.js", true},
      {"/assets/ibm-plex-sans-arabic-arabic-400-normal-CyU-ddYS.woff2", true},
      {"/assets/style-0pRdybE_.css", true},
      {"/assets/index.js", false},
      {"/assets/index-rJ43_yC.js", false},
      {"/assets/indexXrJ43_yCA.js", false},
      {"/assets/index-rJ43_y.A.js", false},
      {"/assets/sub/index-rJ43_yCA.js", false},
      {"/index-rJ43_yCA.js", false},
      {"/index.html", false},
      {"/assets/rJ43_yCA", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(is_hashed_asset(c.path), c.hashed) << c.path;
}

TEST(Site, PolicyAndTypes) {
  EXPECT_EQ(content_security_policy("'sha256-x'"),
            "default-src 'self'; script-src 'self' 'sha256-x'; style-src 'self' 'unsafe-inline'; "
            "font-src 'self'; img-src 'self' data: blob:; connect-src 'self'");
  EXPECT_EQ(content_type("/assets/a.woff2"), "font/woff2");
  EXPECT_EQ(content_type("/assets/a.woff"), "font/woff");
  EXPECT_EQ(content_type("/x.bin"), "application/octet-stream");
}

TEST(BrowserArguments, QuietFreshAndSandboxedUnlessRoot) {
  const std::vector<std::string> always = {"--remote-debugging-pipe",
                                           "--user-data-dir=/d/profile",
                                           "--no-first-run",
                                           "--no-default-browser-check",
                                           "--disable-background-networking",
                                           "--disable-component-update",
                                           "--disable-sync"};
  auto has = [](const std::vector<std::string> &args, const std::string &a) {
    return std::find(args.begin(), args.end(), a) != args.end();
  };
  BrowserOptions headless, app;
  app.headless = false;
  // The third argument marks a run as root. Only then is the sandbox turned off.
  const auto headless_root = browser_arguments(headless, "/d/profile", true);
  const auto app_user = browser_arguments(app, "/d/profile", false);
  for (const auto &a : always) {
    EXPECT_TRUE(has(headless_root, a)) << a;
    EXPECT_TRUE(has(app_user, a)) << a;
  }
  EXPECT_TRUE(has(headless_root, "--no-sandbox"));
  EXPECT_FALSE(has(app_user, "--no-sandbox"));
  EXPECT_TRUE(has(headless_root, "--headless"));
  EXPECT_FALSE(has(headless_root, "--app=about:blank"));
  EXPECT_TRUE(has(app_user, "--app=about:blank"));
  EXPECT_FALSE(has(app_user, "--headless"));
  // A print window has no address bar to start pop-up pages for.
  EXPECT_TRUE(
      has(headless_root,
          "--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup,WebUIOmniboxFullPopup"));
  // No debugging port is ever opened.
  for (const auto &a : headless_root)
    EXPECT_FALSE(a.starts_with("--remote-debugging-port")) << a;
}

// What every print asks of the browser: A4 portrait, the page's own margins
// only, backgrounds, no header or footer, and no structure tree (which
// doubles a long pack's print time and file size).
TEST(BrowserArguments, PrintSettings) {
  struct Case {
    std::string_view member;
    std::string_view json;
  };
  // A4 is given in inches (8.27 by 11.69). The zero margins leave the layout to the page's own
  // CSS.
  const Case cases[] = {
      {"landscape", "false"},      {"displayHeaderFooter", "false"},
      {"printBackground", "true"}, {"generateTaggedPDF", "false"},
      {"paperWidth", "8.27"},      {"paperHeight", "11.69"},
      {"marginTop", "0"},          {"marginBottom", "0"},
      {"marginLeft", "0"},         {"marginRight", "0"},
  };
  const core::json::Value settings = pdf_print_settings();
  std::set<std::string_view> asked;
  for (const auto &c : cases) {
    asked.insert(c.member);
    const core::json::Value *value = settings.find(c.member);
    ASSERT_NE(value, nullptr) << c.member;
    EXPECT_EQ(core::json::write_compact(*value), c.json) << c.member;
  }
  // Nothing else: a setting left to the browser's default is one it may change.
  for (const auto &[member, value] : *settings.as_object())
    EXPECT_TRUE(asked.contains(member)) << member;
}

TEST(Base64, DecodesWhatTheBrowserSends) {
  struct Case {
    const char *text;
    std::string bytes;
  };
  // Padded and unpadded lengths, a PDF header, and bytes that are not text.
  const Case cases[] = {{"", ""},        {"YQ==", "a"},         {"YWI=", "ab"},
                        {"YWJj", "abc"}, {"JVBERi0=", "%PDF-"}, {"AAEC", std::string("\0\1\2", 3)}};
  for (const auto &c : cases) {
    auto r = decode_base64(c.text);
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_EQ(*r, c.bytes) << c.text;
  }
  // Three characters is not a whole group, and '!' is outside the alphabet: both are refused
  // rather than decoded in part.
  EXPECT_FALSE(decode_base64("YQ=").has_value());
  EXPECT_FALSE(decode_base64("Y!==").has_value());
}

} // namespace
} // namespace tobrek::platform
