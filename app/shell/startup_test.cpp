/*
 * Tests resolve_paths on the three ways a data folder is chosen: an absolute folder given, a
 * relative or empty one taken from the current folder, and none, where the per-user folders come
 * from a fixed map of environment variables. The documents callback answers nothing throughout, so
 * the fallback exports folder is built under HOME. With no variables at all, only the fallback
 * fails.
 */
#include "shell/startup.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tobrek::app::shell {
namespace {

namespace fs = std::filesystem;

TEST(Paths, FromTheOptionOrTheUsersFolders) {
  const std::map<std::string, std::string> vars{{"HOME", "/home/ali"},
                                                {"XDG_DATA_HOME", "/home/ali/.data"}};
  const platform::EnvLookup env = [&](const std::string &name) -> std::optional<std::string> {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional(it->second);
  };
  const auto no_xdg = [] { return std::optional<std::string>(); };

  auto given = resolve_paths("/srv/shop", env, no_xdg);
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->data, "/srv/shop");
  EXPECT_EQ(given->exports, "/srv/shop/exports");
  EXPECT_EQ(given->workspace_file, "/srv/shop/tobrek-workspace.sqlite");
  EXPECT_EQ(given->logs, "/srv/shop/logs");

  auto relative = resolve_paths("shop", env, no_xdg);
  ASSERT_TRUE(relative.has_value());
  EXPECT_EQ(relative->data, fs::current_path() / "shop");
  auto here = resolve_paths("", env, no_xdg);
  ASSERT_TRUE(here.has_value());
  EXPECT_EQ(here->data, fs::current_path());
  EXPECT_EQ(here->workspace_file, fs::current_path() / "tobrek-workspace.sqlite");
  EXPECT_EQ(here->exports, fs::current_path() / "exports");

  auto fallback = resolve_paths(std::nullopt, env, no_xdg);
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->data, "/home/ali/.data/com.tobrek.cut");
  // With ask_documents empty, the documents folder here is HOME's "Documents".
  EXPECT_EQ(fallback->exports, "/home/ali/Documents/Tobrek Cut");

  const platform::EnvLookup nothing = [](const std::string &) {
    return std::optional<std::string>();
  };
  EXPECT_FALSE(resolve_paths(std::nullopt, nothing, no_xdg).has_value());
  // A given folder needs no environment.
  EXPECT_TRUE(resolve_paths("/srv/shop", nothing, no_xdg).has_value());
}

} // namespace
} // namespace tobrek::app::shell
