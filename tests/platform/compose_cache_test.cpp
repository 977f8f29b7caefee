// Where the compose table's cache folder goes, and that it is made as libX11 takes one: the user's own,
// written by no one else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/process/compose_cache.hpp"

namespace {

namespace fs = std::filesystem;

// Both values are passed in directly, so the rows don't depend on the environment the test runs
// in; nullptr stands for an unset variable. A relative path counts as no answer: "cache" is passed
// over and /home/u gives /home/u/.cache/vpnui/compose, while "home/u" leaves nothing to fall back
// on and gives nullopt.
TEST(ComposeCache, TheFolderFollowsTheXdgCacheHomeElseHome) {
  struct Case {
    const char* name;
    const char* xdg_cache_home;
    const char* home;
    std::optional<fs::path> dir;
  };
  const Case cases[] = {
      {"xdg_cache_home", "/var/tmp/cache", "/home/u", fs::path("/var/tmp/cache/vpnui/compose")},
      {"home", nullptr, "/home/u", fs::path("/home/u/.cache/vpnui/compose")},
      {"empty_xdg_means_unset", "", "/home/u", fs::path("/home/u/.cache/vpnui/compose")},
      {"relative_xdg_is_ignored", "cache", "/home/u", fs::path("/home/u/.cache/vpnui/compose")},
      {"relative_home_is_no_folder", nullptr, "home/u", std::nullopt},
      {"neither", nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::compose_cache_dir(c.xdg_cache_home, c.home), c.dir) << c.name;
  }
}

TEST(ComposeCache, TheFolderIsMadeWritableByItsOwnerAlone) {
  const fs::path root = fs::path(::testing::TempDir()) / ("vpnui_compose_" + std::to_string(::getpid()));
  // The process id keeps runs side by side apart. What an earlier run with the same id left has to
  // go, or the first call would find a folder instead of making one.
  fs::remove_all(root);
  const fs::path dir = root / "cache" / "vpnui" / "compose";
  ASSERT_TRUE(platform::make_private_dir(dir));
  struct stat made {};
  ASSERT_EQ(::stat(dir.c_str(), &made), 0);
  EXPECT_TRUE(S_ISDIR(made.st_mode));
  EXPECT_EQ(made.st_uid, ::geteuid());
  EXPECT_EQ(made.st_mode & 022, 0U) << "libX11 ignores a cache folder others may write";

  // chmod isn't subject to the umask, so the folder really is open to all before the second call.
  // Only the write bits of group and others may go: 0777 without 022 is 0755.
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  ASSERT_TRUE(platform::make_private_dir(dir)) << "a folder that is there is taken as it is, its rights tightened";
  ASSERT_EQ(::stat(dir.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0755U);

  const fs::path file = root / "a-file";
  std::FILE* const made_file = std::fopen(file.c_str(), "w");
  ASSERT_NE(made_file, nullptr);
  std::fclose(made_file);
  // A regular file as the parent makes creation fail for root too, which missing permissions would
  // not.
  EXPECT_FALSE(platform::make_private_dir(file / "compose")) << "a folder that cannot be made";
  EXPECT_FALSE(platform::make_private_dir(file)) << "a file in its place";
  fs::remove_all(root);
}

}  // namespace
