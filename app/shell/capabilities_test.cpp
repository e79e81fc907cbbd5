/*
 * Checks that the command list, the two capability documents and the resolved permissions agree,
 * and that each row of the built command table is a listed name run on the expected thread. The
 * main window is granted every name but the last, print_ready, which only print-* windows get.
 */
#include "shell/capabilities.hpp"

#include "shell/switch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tobrek::app::shell {
namespace {

using platform::Verdict;

TEST(CommandList, HoldsEachNameOnceWithinTheNameLimits) {
  // A set drops duplicates, so equal sizes mean each name appears once.
  std::set<std::string_view> seen(command_names.begin(), command_names.end());
  EXPECT_EQ(seen.size(), command_names.size());
  for (const auto name : command_names) {
    // Names are 6 to 28 characters of lowercase letters and underscores; kv_get, for example, is
    // exactly 6.
    EXPECT_GE(name.size(), 6u) << name;
    EXPECT_LE(name.size(), 28u) << name;
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || c == '_';
    })) << name;
  }
  EXPECT_EQ(command_names.back(), "print_ready");
}

TEST(Capabilities, TheDocumentsAreTheGrantsOfTheTwoKindsOfWindow) {
  auto main = platform::read_capability(default_capability_json());
  ASSERT_TRUE(main.has_value()) << main.error();
  EXPECT_EQ(main->identifier, "default");
  EXPECT_EQ(main->description, "Capability for the main window");
  EXPECT_EQ(main->windows, std::vector<std::string>{"main"});
  // Two core entries come first, then one allow permission per name in list order, stopping before
  // the final name, print_ready.
  std::vector<std::string> expected{"core:default", "core:window:allow-set-theme"};
  for (std::size_t i = 0; i + 1 < command_names.size(); ++i)
    expected.push_back(platform::allow_permission(command_names[i]));
  EXPECT_EQ(main->permissions, expected);

  auto print = platform::read_capability(print_capability_json());
  ASSERT_TRUE(print.has_value()) << print.error();
  EXPECT_EQ(print->identifier, "print");
  EXPECT_EQ(print->description, "Hidden PDF print windows: only the ready signal");
  EXPECT_EQ(print->windows, std::vector<std::string>{"print-*"});
  EXPECT_EQ(print->permissions, std::vector<std::string>{"allow-print-ready"});

  // Two-space indentation, members in their fixed order.
  const std::string text(default_capability_json());
  // The text itself is checked, not just its parsed form, so its exact layout is part of the test.
  EXPECT_TRUE(text.starts_with("{\n  \"$schema\": "));
  EXPECT_LT(text.find("\"identifier\""), text.find("\"description\""));
  EXPECT_LT(text.find("\"windows\""), text.find("\"permissions\""));
  // No facility of the system is granted: no files, dialogs, processes.
  for (const auto doc : {default_capability_json(), print_capability_json()})
    for (const char *facility :
         {"fs:", "dialog:", "shell:", "http:", "opener:", "process:", "os:", "clipboard", "deny-"})
      EXPECT_EQ(std::string(doc).find(facility), std::string::npos) << facility;
}

// Every command, built or not yet: the main window may call all but
// print_ready, print windows only print_ready, any other window nothing.
TEST(Capabilities, EveryCommandIsGrantedExactlyToItsWindows) {
  const auto permissions = command_permissions();
  for (const auto name : command_names) {
    const bool print = name == "print_ready";
    EXPECT_EQ(permissions.check("main", name), print ? Verdict::not_allowed : Verdict::allowed)
        << name;
    // Any print- label with a suffix matches print-*. "print", "printer", "Main", "main2" and the
    // empty label match neither window, so matching is exact and case-sensitive.
    for (const char *label : {"print-0", "print-17"})
      EXPECT_EQ(permissions.check(label, name), print ? Verdict::allowed : Verdict::not_allowed)
          << label << " " << name;
    for (const char *label : {"printer", "print", "Main", "main2", ""})
      EXPECT_EQ(permissions.check(label, name), Verdict::not_allowed) << label << " " << name;
  }
  // A trailing space or a different case is not a known name, so the verdict is not_found rather
  // than not_allowed.
  EXPECT_EQ(permissions.check("main", "kv_get "), Verdict::not_found);
  EXPECT_EQ(permissions.check("main", "KV_GET"), Verdict::not_found);
  EXPECT_TRUE(permissions.grants("main", "core:window:allow-set-theme"));
  EXPECT_FALSE(permissions.grants("print-0", "core:window:allow-set-theme"));
}

// The rows of the built table: each a name of the list, so each is granted
// as above, and run where the command table says.
TEST(CommandTable, RowsAreCommandsOfTheListRunWhereTheyBelong) {
  const CommandTable table = build_command_table();
  // The rows that run on the main thread; every other row must run elsewhere.
  const std::set<std::string_view> main_thread{
      "kv_get",           "kv_set",         "diag_info",      "doc_list",
      "doc_open",         "doc_remove",     "doc_reveal",     "backup_now",
      "list_backups",     "restore_status", "restore_notice", "backup_auto_status",
      "log_client_error", "print_ready"};
  EXPECT_FALSE(table.rows().empty());
  for (const auto &[name, row] : table.rows()) {
    EXPECT_NE(std::find(command_names.begin(), command_names.end(), name), command_names.end());
    // Checked both ways: a listed name must run on the main thread, and an unlisted one must not.
    EXPECT_EQ(row.runs == Runs::main_thread, main_thread.contains(name)) << name;
  }
}

} // namespace
} // namespace tobrek::app::shell
