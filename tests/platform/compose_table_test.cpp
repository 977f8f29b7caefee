// The compose table named for the window's input method: the empty one for this process when the user
// names none, the user's own when they do, and for children always what the program was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/child_environment.hpp"
#include "platform/process/compose_table.hpp"

namespace {

// The prefix takes in the "=", so a longer variable name that merely starts with `name` doesn't
// match. An entry with nothing after the "=" gives an empty string, which the rows keep apart from
// nullopt, the variable being absent.
std::optional<std::string> child_value(std::string_view name) {
  const std::string prefix = std::string(name) + "=";
  for (char* entry : platform::child_environment()) {
    if (entry != nullptr && std::string_view(entry).starts_with(prefix)) {
      return std::string(entry + prefix.size());
    }
  }
  return std::nullopt;
}

TEST(ComposeTable, TheEmptyTableIsNamedForThisProcessOnlyAndNeverOverTheUsersOwn) {
  struct Row {
    const char* name;
    std::optional<std::string> given;
    bool named;
    std::string seen_here;
    std::optional<std::string> seen_by_children;
  };
  const Row rows[] = {
      {"none given", std::nullopt, true, platform::kEmptyComposeTable, std::nullopt},
      {"the user's own", "/home/u/.XCompose", false, "/home/u/.XCompose", "/home/u/.XCompose"},
      {"an empty value is the user's choice too", "", false, "", ""},
  };
  // The value is copied before the loop, because setenv and unsetenv may invalidate the pointer
  // getenv returned.
  const char* saved = std::getenv("XCOMPOSEFILE");
  const std::optional<std::string> before = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  for (const Row& row : rows) {
    if (row.given) {
      ::setenv("XCOMPOSEFILE", row.given->c_str(), 1);
    } else {
      ::unsetenv("XCOMPOSEFILE");
    }
    // This call may change the process's own environment, so each row sets or unsets the variable
    // first and reads both views only afterwards. Without that the second row would start from the
    // table name the first one left behind.
    EXPECT_EQ(platform::keep_compose_table_empty(), row.named) << row.name;
    const char* here = std::getenv("XCOMPOSEFILE");
    ASSERT_NE(here, nullptr) << row.name;
    EXPECT_EQ(std::string(here), row.seen_here) << row.name;
    EXPECT_EQ(child_value("XCOMPOSEFILE"), row.seen_by_children) << row.name;
  }
  // An unset variable is restored by unsetting it, since an empty value counts as a choice.
  if (before) {
    ::setenv("XCOMPOSEFILE", before->c_str(), 1);
  } else {
    ::unsetenv("XCOMPOSEFILE");
  }
}

}  // namespace
