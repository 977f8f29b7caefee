// GnuTLS, loaded only as a dependency of libcurl, is told not to set itself up, in this process only:
// a host program started as a child sees the environment the program was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/curl_library.hpp"
#include "platform/process/child_environment.hpp"

namespace {

constexpr const char* kName = "GNUTLS_NO_IMPLICIT_INIT";

std::optional<std::string> child_value() {
  const std::string prefix = std::string(kName) + "=";
  for (char* entry : platform::child_environment()) {
    if (entry != nullptr && std::string_view(entry).starts_with(prefix)) {
      return std::string(entry + prefix.size());
    }
  }
  return std::nullopt;
}

TEST(GnutlsInitialisation, IsSkippedInThisProcessOnlyAndAValueGivenIsKept) {
  const char* given = std::getenv(kName);
  const std::optional<std::string> saved = given != nullptr ? std::optional<std::string>(given) : std::nullopt;

  ::unsetenv(kName);
  platform::keep_gnutls_from_initialising();
  ASSERT_NE(std::getenv(kName), nullptr);
  EXPECT_STREQ(std::getenv(kName), "1");
  EXPECT_EQ(child_value(), std::nullopt) << "a child gets the environment without it";

  ::setenv(kName, "0", 1);
  platform::keep_gnutls_from_initialising();
  EXPECT_STREQ(std::getenv(kName), "0") << "a value the program was given is left as it is";
  EXPECT_EQ(child_value(), "0") << "and handed on";

  if (saved) {
    ::setenv(kName, saved->c_str(), 1);
  } else {
    ::unsetenv(kName);
  }
}

}  // namespace
