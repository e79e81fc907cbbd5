/*
 * Tests the number-entry parser and the money and percent formatters against tables of cases. It
 * then tests the stored-time helpers: writing UTC times in two formats, reading them back with any
 * offset, and showing them in local time. Times come from FixedClock values built by utc, so
 * results never depend on the real clock. The last test changes the process's TZ variable and
 * restores it before it ends.
 */
#include "store/format.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "store/time.hpp"

namespace tobrek::app::store {
namespace {

using namespace std::chrono;

TEST(ParseDecimalEntry, TypedNumbersAndTheirCodes) {
  struct Case {
    Lang lang;
    unsigned decimals;
    EntryCodes codes;
    std::string_view input;
    // Either the scaled integer the input should give or the error code it should fail with.
    std::variant<std::int64_t, ErrorCode> expected;
  };
  using E = ErrorCode;
  const auto fr = Lang::fr, en = Lang::en;
  const auto m = money_codes, q = quantity_codes;
  // Decimals fixes the scale: 12,3 at 2 decimals is 1230 and 2,5 at 3 is 2500. In English, 1.234
  // has three decimals and so fails with the decimals code rather than reading as grouping.
  const Case cases[] = {
      {fr, 2, m, "1234,56", 123456},
      {fr, 2, m, "1 234,56", 123456},
      {fr, 2, m, "1\u00A0234,56", 123456},
      {fr, 2, m, "1\u202F234,56", 123456},
      {fr, 2, m, "1.234,56", 123456},
      {fr, 2, m, "12,3", 1230},
      {fr, 2, m, "0", 0},
      {fr, 2, m, "007", 700},
      {fr, 2, m, "  12  ", 1200},
      {en, 2, m, "1,234.56", 123456},
      {en, 2, m, "1234.5", 123450},
      {en, 2, m, "1.234", E::E_MONEY_DECIMALS},
      {en, 2, m, "1,2345", E::E_MONEY_FORMAT},
      {fr, 2, m, "1234,567", E::E_MONEY_DECIMALS},
      {fr, 2, m, "12,", E::E_MONEY_FORMAT},
      {fr, 2, m, ",5", E::E_MONEY_FORMAT},
      {fr, 2, m, "-5", E::E_MONEY_RANGE},
      {fr, 2, m, "+5", E::E_MONEY_RANGE},
      {fr, 2, m, "1,2,3", E::E_MONEY_FORMAT},
      {fr, 2, m, "", E::E_MONEY_FORMAT},
      {fr, 2, m, " \u00A0 ", E::E_MONEY_FORMAT},
      {fr, 2, m, "0 123", E::E_MONEY_FORMAT},
      {fr, 2, m, "00 123", 12300},
      {fr, 2, m, "1234 567", E::E_MONEY_FORMAT},
      {fr, 2, m, "1 23", E::E_MONEY_FORMAT},
      {fr, 2, m, "1  234", E::E_MONEY_FORMAT},
      {fr, 2, m, "12345", 1234500},
      {fr, 2, m, "12a", E::E_MONEY_FORMAT},
      {fr, 2, m, "9223372036854775807", E::E_MONEY_RANGE},
      {fr, 0, m, "9223372036854775807", 9223372036854775807},
      {fr, 0, m, "9223372036854775808", E::E_MONEY_RANGE},
      {fr, 3, q, "2,5", 2500},
      {fr, 3, q, "2,5000", E::E_QTY_DECIMALS},
      {fr, 2, percent_codes, "20,5", 2050},
  };
  for (const auto &c : cases) {
    auto r = parse_decimal_entry(c.input, decimal_mark(c.lang), c.decimals, c.codes);
    if (std::holds_alternative<std::int64_t>(c.expected)) {
      ASSERT_TRUE(r.has_value()) << c.input << " -> " << error_code_str(r.error());
      EXPECT_EQ(*r, std::get<std::int64_t>(c.expected)) << c.input;
    } else {
      ASSERT_FALSE(r.has_value()) << c.input << " -> " << *r;
      EXPECT_EQ(error_code_str(r.error()), error_code_str(std::get<ErrorCode>(c.expected)))
          << c.input;
    }
  }
}

TEST(Formatters, MoneyAndPercent) {
  const std::string nb = "\u00A0";
  struct Case {
    bool money;
    Lang lang;
    std::int64_t value;
    std::string expected;
  };
  // Money always shows two decimals. Percentages drop zero hundredths and are never grouped, so
  // 100000 basis points read 1000 %.
  const Case cases[] = {
      {true, Lang::fr, 0, "0,00" + nb + "DH"},
      {true, Lang::fr, 5, "0,05" + nb + "DH"},
      {true, Lang::fr, 123456, "1" + nb + "234,56" + nb + "DH"},
      {true, Lang::ar, 123456, "1" + nb + "234,56" + nb + "DH"},
      {true, Lang::en, 123456, "1,234.56 DH"},
      {true, Lang::fr, 100000000000, "1" + nb + "000" + nb + "000" + nb + "000,00" + nb + "DH"},
      {true, Lang::en, 99999, "999.99 DH"},
      {false, Lang::fr, 2000, "20" + nb + "%"},
      {false, Lang::en, 2000, "20%"},
      {false, Lang::fr, 2050, "20,5" + nb + "%"},
      {false, Lang::en, 2050, "20.5%"},
      {false, Lang::fr, 2005, "20,05" + nb + "%"},
      {false, Lang::fr, 5, "0,05" + nb + "%"},
      {false, Lang::fr, 100000, "1000" + nb + "%"},
  };
  for (const auto &c : cases) {
    auto text = c.money ? format_money(c.value, c.lang) : format_basis_points(c.value, c.lang);
    EXPECT_EQ(text, c.expected) << c.value;
  }
}

// Builds a UTC time point from calendar fields plus an optional sub-second part, cast to the
// system clock's resolution.
Clock::time_point utc(int y, int mo, int d, int h, int mi, int s, nanoseconds frac = {}) {
  return sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s) +
         duration_cast<system_clock::duration>(frac);
}

TEST(StoredTimes, TwoUtcFormats) {
  auto t = utc(2025, 3, 1, 8, 15, 30);
  // now_rfc3339 always writes six fraction digits and Z.
  EXPECT_EQ(now_rfc3339(FixedClock(t + milliseconds(250))), "2025-03-01T08:15:30.250000Z");
  EXPECT_EQ(now_rfc3339(FixedClock(t)), "2025-03-01T08:15:30.000000Z");
  struct Case {
    nanoseconds frac;
    std::string expected;
  };
  // rfc3339_minimal_offset writes +00:00 and only as many fraction digits as needed, in groups of
  // three: none, 3, 6 or 9.
  const Case cases[] = {
      {nanoseconds(0), "2025-03-01T08:15:30+00:00"},
      {milliseconds(250), "2025-03-01T08:15:30.250+00:00"},
      {microseconds(250001), "2025-03-01T08:15:30.250001+00:00"},
      {nanoseconds(1), "2025-03-01T08:15:30.000000001+00:00"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(rfc3339_minimal_offset(t + duration_cast<system_clock::duration>(c.frac)),
              c.expected);
  }
}

TEST(StoredTimes, ReadBackAnyOffset) {
  auto t = utc(2025, 3, 1, 8, 15, 30, microseconds(250000));
  EXPECT_EQ(parse_rfc3339("2025-03-01T08:15:30.250000Z"), t);
  EXPECT_EQ(parse_rfc3339("2025-03-01T08:15:30.250+00:00"), t);
  EXPECT_EQ(parse_rfc3339("2025-03-01T10:15:30.25+02:00"), t);
  EXPECT_EQ(parse_rfc3339("2025-03-01T07:15:30.25-01:00"), t);
  // Each is refused: a missing time or offset, an impossible date or hour, an empty fraction,
  // trailing text, an offset without a colon, and a year-2300 time that format_date_time still
  // shows below.
  for (std::string_view bad :
       {"", "2025-03-01", "2025-03-01T08:15:30", "2025-02-30T08:15:30Z", "2025-13-01T08:15:30Z",
        "2025-03-01T24:00:00Z", "2025-03-01T08:15:30.Z", "2025-03-01T08:15:30Zx",
        "2025-03-01T08:15:30+0100", "2300-06-01T12:30:00Z"}) {
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
  }
}

TEST(StoredTimes, DisplayedInLocalTime) {
  // The clock's second argument is a 3600-second offset, so every shown time is one hour ahead of
  // UTC.
  FixedClock plus_one(utc(2025, 1, 1, 0, 0, 0), 3600);
  EXPECT_EQ(format_date_time("2025-03-01T08:15:30.250000Z", plus_one), "2025-03-01 09:15");
  EXPECT_EQ(format_date_time("2025-03-01T23:59:59+00:00", plus_one), "2025-03-02 00:59");
  // Far from 1970 (beyond what a nanosecond clock value holds) still reads.
  EXPECT_EQ(format_date_time("2300-06-01T12:30:00Z", plus_one), "2300-06-01 13:30");
  EXPECT_EQ(format_date_time("1600-06-01T12:30:00.5+00:00", plus_one), "1600-06-01 13:30");
  // No time and unreadable text both show as an empty string.
  EXPECT_EQ(format_date_time(std::nullopt, plus_one), "");
  EXPECT_EQ(format_date_time("yesterday", plus_one), "");

  // The computer's zone, with its summer-time rules for each date.
  const char *old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  EXPECT_EQ(format_date_time("2025-01-15T12:00:00Z"), "2025-01-15 13:00");
  EXPECT_EQ(format_date_time("2025-07-15T12:00:00Z"), "2025-07-15 14:00");
  // Restores or removes TZ and re-reads it, so later tests see the original zone.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

} // namespace
} // namespace tobrek::app::store
