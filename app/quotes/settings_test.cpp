/*
 * Table-driven test of check_devis_settings. Each case applies one change to a default Settings
 * and expects either no error or E_DEVIS_SETTING naming the first field out of bounds. The cases
 * sit on both sides of every bound: VAT, coefficient, markup, prefix length and letters, and
 * header and footer length counted in characters.
 */
#include "quotes/settings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tobrek::app::quotes {
namespace {

using Kind = PricingMethod::Kind;

// Each case changes the defaults in one way; field is the one refused, or
// empty when the settings are accepted.
struct SettingsBoundCase {
  // Streamed into each failure message to name the failing case.
  const char *what;
  std::function<void(Settings &)> change;
  std::string field;
};

std::string repeated(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out += unit;
  return out;
}

TEST(DevisSettingsBounds, RefusesTheFirstValueOutOfBounds) {
  const SettingsBoundCase cases[] = {
      {"defaults", [](Settings &) {}, ""},
      {"vat 100 %", [](Settings &s) { s.vat_bp = 10000; }, ""},
      {"vat above 100 %", [](Settings &s) { s.vat_bp = 10001; }, "vat"},
      {"negative vat", [](Settings &s) { s.vat_bp = -1; }, "vat"},
      {"coefficient 0.0001",
       [](Settings &s) {
         // Going by the case labels, the coefficient is in ten-thousandths: 1 is 0.0001, 10000 is
         // 1 and 1000000 is 100.
         s.method = {Kind::coefficient, 1};
       },
       ""},
      {"coefficient 100",
       [](Settings &s) {
         s.method = {Kind::coefficient, 1000000};
       },
       ""},
      {"coefficient 0",
       [](Settings &s) {
         s.method = {Kind::coefficient, 0};
       },
       "method"},
      {"coefficient above 100",
       [](Settings &s) {
         s.method = {Kind::coefficient, 1000001};
       },
       "method"},
      {"markup 0",
       [](Settings &s) {
         s.method = {Kind::markup, 0};
       },
       ""},
      {"markup 1000 %",
       [](Settings &s) {
         s.method = {Kind::markup, 100000};
       },
       ""},
      {"markup above 1000 %",
       [](Settings &s) {
         s.method = {Kind::markup, 100001};
       },
       "method"},
      {"negative markup",
       [](Settings &s) {
         s.method = {Kind::markup, -1};
       },
       "method"},
      {"per m2 whatever its value",
       [](Settings &s) {
         // A negative value is accepted because the bounds check looks only at coefficient and
         // markup values.
         s.method = {Kind::per_m2, -7};
       },
       ""},
      {"six letters", [](Settings &s) { s.prefix = "ABCDEF"; }, ""},
      {"lower case", [](Settings &s) { s.prefix = "dev"; }, ""},
      {"empty prefix", [](Settings &s) { s.prefix = ""; }, "prefix"},
      {"seven letters", [](Settings &s) { s.prefix = "ABCDEFG"; }, "prefix"},
      {"a digit", [](Settings &s) { s.prefix = "D1"; }, "prefix"},
      {"a space", [](Settings &s) { s.prefix = " D"; }, "prefix"},
      {"an accent", [](Settings &s) { s.prefix = "\xC3\x89"; }, "prefix"},
      {"header of 1000 characters", [](Settings &s) { s.header = repeated("\xD8\xB4", 1000); }, ""},
      {"header of 1001 characters", [](Settings &s) { s.header = repeated("a", 1001); }, "header"},
      {"footer of 1000 characters", [](Settings &s) { s.footer = repeated("\xC3\xA9", 1000); }, ""},
      {"footer of 1001 characters", [](Settings &s) { s.footer = repeated("\xC3\xA9", 1001); },
       "footer"},
      {"bad vat hides the rest",
       [](Settings &s) {
         // Three fields are out of bounds, but VAT is tested first and is the only field reported.
         s.vat_bp = -5;
         s.prefix = "1";
         s.footer = repeated("x", 2000);
       },
       "vat"},
  };
  for (const auto &c : cases) {
    Settings settings;
    c.change(settings);
    const auto bad = check_devis_settings(settings);
    if (c.field.empty()) {
      EXPECT_FALSE(bad) << c.what;
    } else {
      // ASSERT returns from the whole test, so after one case fails this way the later cases are
      // not checked.
      ASSERT_TRUE(bad) << c.what;
      ASSERT_TRUE(bad->issue()) << c.what;
      EXPECT_EQ(bad->issue()->code, "E_DEVIS_SETTING") << c.what;
      EXPECT_EQ(bad->issue()->params.at("field"), c.field) << c.what;
    }
  }
}

} // namespace
} // namespace tobrek::app::quotes
