/*
 * Checks the glob matcher against literal and star patterns, the mapping from command names to
 * permission strings, and the verdicts of a small Permissions set that holds one deny. It also
 * runs read_capability on a well-formed document and on each kind of refusal, comparing the exact
 * message.
 */
#include "platform/permissions.hpp"

#include <gtest/gtest.h>

namespace tobrek::platform {
namespace {

TEST(LabelPattern, MatchesLiteralsAndStars) {
  struct Case {
    const char *pattern, *label;
    bool matches;
  };
  // The failing cases show that a pattern must cover the whole label: a prefix, a longer label and
  // an extra leading character all fail, while a star may match an empty run, as in "print-".
  const Case cases[] = {
      {"main", "main", true},       {"main", "main2", false},       {"main", "mai", false},
      {"print-*", "print-0", true}, {"print-*", "print-", true},    {"print-*", "printer", false},
      {"print-*", "print", false},  {"print-*", "xprint-1", false}, {"*", "anything", true},
      {"a*b*c", "aXXbYYc", true},   {"a*b*c", "aXXbYY", false},     {"*-acl", "print-acl", true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " ~ " << c.label;
}

TEST(Permissions, NamesAndVerdicts) {
  EXPECT_EQ(allow_permission("ws_cut_optimize"), "allow-ws-cut-optimize");
  EXPECT_EQ(deny_permission("kv_get"), "deny-kv-get");

  // Three capabilities: "default" allows kv_get and kv_set on main, "print" allows print_ready on
  // any "print-*" window, and "locked" denies kv_set on main.
  const Permissions p(
      {{"default", "", {"main"}, {allow_permission("kv_get"), allow_permission("kv_set")}},
       {"print", "", {"print-*"}, {allow_permission("print_ready")}},
       {"locked", "", {"main"}, {deny_permission("kv_set")}}},
      {"kv_get", "kv_set", "print_ready"});
  struct Case {
    const char *label, *command;
    Verdict verdict;
  };
  // "main" has no capability granting print_ready, and "printer" does not match "print-*", so both
  // give not_allowed; ws_nothing is outside the command set, so it is not_found whatever the
  // label.
  const Case cases[] = {
      {"main", "kv_get", Verdict::allowed},
      {"main", "kv_set", Verdict::not_allowed}, // a deny wins over an allow
      {"main", "print_ready", Verdict::not_allowed},
      {"print-3", "print_ready", Verdict::allowed},
      {"print-3", "kv_get", Verdict::not_allowed},
      {"printer", "print_ready", Verdict::not_allowed},
      {"printer", "kv_get", Verdict::not_allowed},
      {"main", "ws_nothing", Verdict::not_found},
      {"print-3", "ws_nothing", Verdict::not_found},
  };
  for (const auto &c : cases)
    EXPECT_EQ(p.check(c.label, c.command), c.verdict) << c.label << " " << c.command;
  EXPECT_EQ(not_allowed_text("kv_set"), "Command kv_set not allowed by ACL");
  EXPECT_EQ(not_found_text("x"), "Command x not found");
}

TEST(CapabilityDocument, ReadsTheDocumentsAndRefusesAnythingElse) {
  // The document uses every accepted member, but only identifier, windows and permissions are
  // compared below.
  auto print = read_capability(R"({
  "$schema": "capability.schema.json",
  "identifier": "print",
  "description": "Hidden PDF print windows: only the ready signal",
  "windows": ["print-*"],
  "permissions": ["allow-print-ready"]
})");
  ASSERT_TRUE(print.has_value()) << print.error();
  EXPECT_EQ(print->identifier, "print");
  EXPECT_EQ(print->windows, std::vector<std::string>{"print-*"});
  EXPECT_EQ(print->permissions, std::vector<std::string>{"allow-print-ready"});

  struct Case {
    const char *text, *error;
  };
  // Each refusal comes from a different check: the top-level type, an unknown member, a missing
  // required member, a list that is not an array, a list item that is not a text, and an
  // identifier that is not a text.
  const Case refused[] = {
      {"[]", "a capability must be an object"},
      {R"({"identifier":"x","windows":[],"permissions":[],"local":true})",
       "unknown member \"local\" in a capability"},
      {R"({"identifier":"x","windows":["main"]})",
       "a capability needs \"identifier\", \"windows\" and \"permissions\""},
      {R"({"identifier":"x","windows":"main","permissions":[]})",
       "\"windows\" must be an array of texts"},
      {R"({"identifier":"x","windows":[],"permissions":[{"identifier":"fs:default"}]})",
       "\"permissions\" must be an array of texts"},
      {R"({"identifier":1,"windows":[],"permissions":[]})", "\"identifier\" must be a text"},
  };
  for (const auto &c : refused) {
    auto r = read_capability(c.text);
    // ASSERT stops the test at the first text that is wrongly accepted, before error() is read on
    // a value.
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
  // A key given twice is the JSON reader's refusal.
  EXPECT_FALSE(
      read_capability(R"({"identifier":"a","identifier":"b","windows":[],"permissions":[]})")
          .has_value());
}

} // namespace
} // namespace tobrek::platform
