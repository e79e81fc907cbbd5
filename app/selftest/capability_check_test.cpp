/*
 * Runs the capability check on the program's own two documents and on small built ones, reading
 * each outcome through its detail text.
 */
#include "selftest/capability_check.hpp"

#include <gtest/gtest.h>

#include "selftest/testdata/fake_host.hpp"

#include "shell/capabilities.hpp"

namespace tobrek::app::selftest {
namespace {

using testing::detail;

// Wraps a permission list into a document; an empty list gives an empty array.
std::string document(const std::string &permissions) {
  return R"({"identifier":"x","permissions":[)" + permissions + "]}";
}

TEST(CapabilityCheck, TheProgramsDocumentsGrantNoFacilityOfTheSystem) {
  const std::vector<CapabilityDocument> documents{
      {"default", std::string(shell::default_capability_json())},
      {"print", std::string(shell::print_capability_json())}};
  // 118 is the count of entries in both real documents, so adding or removing one changes it.
  EXPECT_EQ(detail(capability_check_step(documents)),
            "118 permissions in 2 capabilities: none for fs, dialog, shell, http, opener, "
            "process, os or clipboard");
}

TEST(CapabilityCheck, EachRefusedFamilyStopsTheCheckAtItsFirstEntry) {
  const std::string passes = " permissions in 2 capabilities: none for fs, dialog, shell, http, "
                             "opener, process, os or clipboard";
  struct Case {
    std::string default_permissions, print_permissions, detail;
  };
  // Bare "fs" and "os" pass, as does core:default in the default document, and 1 and null are
  // counted. The second case drops "fs:" and counts seven entries, the print one included.
  // "clipboard-manager:…" is refused by the colonless clipboard prefix, and the print list stops
  // at dialog before reaching shell.
  const Case cases[] = {
      {R"("fs","os","core:window:allow-set-theme","core:default",1,null,"fs:")",
       R"("allow-print-ready")", "capability default grants fs:"},
      {R"("fs","os","core:window:allow-set-theme","core:default",1,null)", R"("allow-print-ready")",
       "7" + passes},
      {R"("clipboard-manager:allow-read")", R"("fs:read")",
       "capability default grants clipboard-manager:allow-read"},
      {R"("a")", R"("core:default")", "capability print grants core:default"},
      {R"("a")", R"("dialog:allow-open","shell:x")", "capability print grants dialog:allow-open"},
      {R"("http:default")", "", "capability default grants http:default"},
      {R"("opener:x")", "", "capability default grants opener:x"},
      {R"("process:x")", "", "capability default grants process:x"},
      {R"("shell:x")", "", "capability default grants shell:x"},
      {R"("os:x")", "", "capability default grants os:x"},
      {R"("clipboard")", "", "capability default grants clipboard"},
  };
  for (const Case &c : cases) {
    const std::vector<CapabilityDocument> documents{{"default", document(c.default_permissions)},
                                                    {"print", document(c.print_permissions)}};
    EXPECT_EQ(detail(capability_check_step(documents)), c.detail) << c.default_permissions;
  }
}

TEST(CapabilityCheck, DocumentsWithoutPermissionsCountNothingAndBadJsonFails) {
  // A permissions object instead of an array and a top-level array both count nothing.
  const std::vector<CapabilityDocument> bare{{"default", R"({"permissions":{}})"}, {"print", "[]"}};
  EXPECT_TRUE(detail(capability_check_step(bare)).starts_with("0 permissions in 2"));
  const std::vector<CapabilityDocument> broken{{"default", "{\"permissions\": [}"},
                                               {"print", "{}"}};
  const std::string failed = detail(capability_check_step(broken));
  // Only the position part of the parse error is checked, not its wording.
  EXPECT_NE(failed.find(" at line 1 column "), std::string::npos) << failed;
}

} // namespace
} // namespace tobrek::app::selftest
