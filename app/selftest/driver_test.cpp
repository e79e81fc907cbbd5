/*
 * Tests the driver on folders where the database or the self-test folder itself cannot be made,
 * checking the exit code, the result file and which steps are recorded.
 */
#include "selftest/driver.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "selftest/testdata/fake_host.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::selftest {
namespace {

// The recorded step names, in run order.
std::vector<std::string> step_names(const RunRecords &run) {
  std::vector<std::string> names;
  for (const auto &record : run.steps)
    names.push_back(record.step);
  return names;
}

// Without a database the run skips what needs one, still prints and probes,
// restores on its own database, writes its records and ends with 1.
TEST(SelftestDriver, ARunWhoseDatabaseCannotOpenRecordsWhatCanRun) {
  store::TempDir dir;
  // A plain file at data, where a folder is expected, keeps the run's database from opening.
  std::ofstream(dir / "data") << "not a folder";
  testing::FakeHost host;
  EXPECT_EQ(run_selftest_task(host, dir.path()), 1);
  EXPECT_EQ(host.exit_code, std::optional<int>(1));
  std::ifstream result(dir / "selftest.json");
  ASSERT_TRUE(result.good());

  // A second run on a fresh host gives records to inspect. With no database registered, the kv,
  // backup and workspace steps are all absent from the list.
  testing::FakeHost again;
  const RunRecords run = run_selftest_steps(again, dir.path());
  const std::vector<std::string> expected{"db_init",
                                          "pdf_export",
                                          "pdf_concurrent",
                                          "acl_print_window",
                                          "acl_new_commands_from_print_window",
                                          "acl_m7b_commands_from_print_window",
                                          "acl_no_fs_or_dialog_permission",
                                          "acl_workspace_from_print_window",
                                          "restore_roundtrip"};
  EXPECT_EQ(step_names(run), expected);
  EXPECT_FALSE(run.ok);
  EXPECT_FALSE(run.steps[0].ok);
  EXPECT_TRUE(run.steps[1].ok) << run.steps[1].detail;
  EXPECT_EQ(run.steps[3].detail, "no database available for the ACL probe");
  // The capability check needs only the host's documents, so it passes without a database.
  EXPECT_TRUE(run.steps[6].ok);
}

TEST(SelftestDriver, AFolderThatCannotBeMadeEndsWithOne) {
  store::TempDir dir;
  // A file in the middle of the path makes the self-test folder impossible to create.
  std::ofstream(dir / "file") << "x";
  testing::FakeHost host;
  EXPECT_EQ(run_selftest_task(host, dir / "file" / "run"), 1);
  EXPECT_EQ(host.exit_code, std::optional<int>(1));
}

} // namespace
} // namespace tobrek::app::selftest
