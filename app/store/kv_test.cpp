/*
 * Exercises kv_read and kv_write on a workspace database opened in a fresh temporary directory for
 * each test. A FixedClock moves only when a test advances it, so stored change times are exact.
 * The updated_at helper reads a key's change time straight from the table.
 */
#include "store/kv.hpp"

#include <gtest/gtest.h>

#include "backup/backup.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::store {
namespace {

using namespace std::chrono;

class KvTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto opened = backup::open_workspace_db(dir / "tobrek-workspace.sqlite", clock);
    ASSERT_TRUE(opened.has_value());
    db.emplace(std::move(*opened));
  }

  // Bypasses kv_read to see the stored change time, and gives an empty string when the key is
  // absent.
  std::string updated_at(std::string_view key) {
    auto guard = lock_db(*db);
    auto stmt = guard->conn().prepare("SELECT updated_at FROM kv WHERE key = ?1");
    stmt->bind(1, key);
    return stmt->step().value_or(false) ? stmt->column_text(0) : "";
  }

  TempDir dir;
  FixedClock clock{sys_days(year(2025) / 3 / 1) + hours(8) + minutes(15) + seconds(30)};
  std::optional<Db> db;
};

TEST_F(KvTest, AppOnlyKeysAreRefused) {
  for (std::string_view key : {"devis:settings", "devis:", "devis:seq:2025", "import_mapping:Alu",
                               "supplier:example_system:Alu", "m7_offcut_item_backfill"}) {
    auto r = kv_write(*db, key, "x");
    ASSERT_FALSE(r.has_value()) << key;
    EXPECT_EQ(fmt_app_error(r.error()), std::string(key) + " is written by the app only");
    // A refused write leaves no row behind.
    EXPECT_EQ(kv_read(*db, key).value(), std::nullopt);
  }
  // Near misses are ordinary keys: a different case, a shorter prefix or an extended flag name.
  // The empty key and an empty value are stored too.
  for (std::string_view key : {"Devis:x", "devi", "", "import_mapping", "m7_offcut_item_backfill2",
                               "prefs", "workspace:lastSystem"}) {
    ASSERT_TRUE(kv_write(*db, key, "").has_value()) << key;
    EXPECT_EQ(kv_read(*db, key).value(), std::optional<std::string>("")) << key;
  }
}

TEST_F(KvTest, WriteReadAndOverwrite) {
  EXPECT_EQ(kv_read(*db, "rail:collapsed").value(), std::nullopt);
  ASSERT_TRUE(kv_write(*db, "rail:collapsed", "1").has_value());
  // A whole-second time is written without a fraction; after 250 ms the fraction .250 appears.
  EXPECT_EQ(updated_at("rail:collapsed"), "2025-03-01T08:15:30+00:00");
  clock.advance(milliseconds(250));
  ASSERT_TRUE(kv_write(*db, "rail:collapsed", "0").has_value());
  EXPECT_EQ(kv_read(*db, "rail:collapsed").value(), std::optional<std::string>("0"));
  EXPECT_EQ(updated_at("rail:collapsed"), "2025-03-01T08:15:30.250+00:00");
  auto guard = lock_db(*db);
  // The overwrite changed the one row rather than adding a second.
  EXPECT_EQ(guard->conn().query_int("SELECT count(*) FROM kv"), 1);
}

TEST_F(KvTest, ValuesTravelAsParametersOnly) {
  // Quotes and SQL text in a key and value are stored and read back verbatim, since both travel as
  // bound parameters.
  const std::string hostile = "x'); DROP TABLE kv; --";
  ASSERT_TRUE(kv_write(*db, hostile, hostile).has_value());
  EXPECT_EQ(kv_read(*db, hostile).value(), std::optional<std::string>(hostile));
}

} // namespace
} // namespace tobrek::app::store
