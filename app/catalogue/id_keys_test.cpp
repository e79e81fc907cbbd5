#include "catalogue/id_keys.hpp"

#include <gtest/gtest.h>

#include "catalog/example_system.hpp"
#include "lines/testdata/workspace.hpp"
#include "testdata/errors.hpp"

namespace tobrek::app::catalogue {
namespace {

TEST(IdKeys, OneKeyPerIdentifierThatProjectsOrLocksReferTo) {
  core::catalog::System system = core::catalog::example_system().value();
  system.id = "mine";
  system.profiles.resize(2);
  system.accessories.clear();
  system.typologies.resize(1);
  system.typologies[0].roles.resize(1);
  const auto &t = system.typologies[0];
  ASSERT_EQ(t.inputs.size(), 2u);
  EXPECT_EQ(system_id_keys(system),
            (std::set<std::string>{
                "input:fixed_window/H", "input:fixed_window/W", "profile:" + system.profiles[0].id,
                "profile:" + system.profiles[1].id, "role:fixed_window/" + t.roles[0].id,
                "system:mine", "typology:fixed_window"}));
}

// Projects use a typology through their constructions of the system, a
// profile or accessory through the typologies whose rules target it and
// through manual lines of its article (the system's supplier and its code).
TEST(IdKeys, AnItemIsInUseThroughItsTypologiesAndItsArticle) {
  lines::testdata::Workspace ws;
  ws.exec("INSERT INTO projects (id, name, customer_id, updated_at) VALUES (3, 'A', 1, 'x'), "
          "(7, 'B', 1, 'x'), (12, 'C', 1, 'x')");
  // Projects 12 and 7 build the sliding window of "mine"; project 3 builds
  // the fixed window of another system and uses two of mine's articles by hand.
  ws.exec(
      "INSERT INTO constructions (id, project_id, sort_key, position_code, quantity, system_id, "
      "typology_id, inputs) VALUES (1, 12, 0, 'A', 1, 'mine', 'sliding_2', '{}'), "
      "(2, 7, 0, 'A', 1, 'mine', 'sliding_2', '{}'), "
      "(3, 3, 0, 'A', 1, 'other', 'fixed_window', '{}')");
  ws.item(1, "profile", "EX-200", std::nullopt, "Example Profiles");
  ws.item(2, "accessory", "EX-H2", std::nullopt, "Example Profiles");
  ws.exec(
      "INSERT INTO manual_lines (construction_id, sort_key, kind, item_id, quantity, updated_at) "
      "VALUES (3, 0, 'piece', 1, 1, 'x'), (3, 1, 'accessory', 2, 1, 'x')");
  core::catalog::System mine = core::catalog::example_system().value();
  mine.id = "mine";

  struct Case {
    const char *key;
    const char *projects; // empty: not in use
  };
  const Case cases[] = {
      {"typology:sliding_2", "7, 12"},
      {"typology:fixed_window", ""}, // only another system's constructions
      {"profile:meeting", "7, 12"},  // targeted by the sliding window's rules
      {"profile:sash", "3, 7, 12"},  // by its rules and by a manual line
      {"accessory:handle_x", "3"},   // by a manual line only
      {"accessory:hinge_x", ""},     // targeted only by typologies no project builds
      {"profile:nowhere", ""},
      {"input:sliding_2/W", ""},
      {"role:sliding_2/meeting", ""},
      {"system:mine", ""},
  };
  for (const Case &c : cases) {
    auto checked = check_id_unused(ws.conn, "mine", mine, c.key);
    if (*c.projects == '\0') {
      EXPECT_TRUE(checked.has_value()) << c.key;
    } else {
      ASSERT_FALSE(checked.has_value()) << c.key;
      EXPECT_EQ(checked.error(), app::testdata::issue("E_IN_USE", {{"projects", c.projects}}))
          << c.key;
    }
  }
}

} // namespace
} // namespace tobrek::app::catalogue
