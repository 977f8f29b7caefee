// The desktop build without a host (`--host none`, and the host a deployment's settings run with when no
// --host is given) through the real binary: the bridge takes its off-phone paths, so a connect completes at
// once with the bridge's success line, and no host call is attempted during the whole run.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::HomeE2e;
using home_e2e::Session;

struct DesktopRow {
  const char* name;
  /// The --host value, or nothing for the program's own choice.
  std::optional<std::string> host;
};

class DesktopHost : public HomeE2e, public ::testing::WithParamInterface<DesktopRow> {};

TEST_P(DesktopHost, AConnectCompletesOffThePhoneAndNoHostCallIsAttempted) {
  std::vector<std::string> args = home_e2e::Args(DataDir(), catalogue.config(), GetParam().host);
  args.push_back("--verbose");  // the call's line is an info line
  Session s(std::move(args));
  s.ToMainWithCatalogue();
  s.CloseTerms();
  s.Call("log", R"("clear":true)");

  EXPECT_EQ(s.Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  std::vector<std::string> lines;
  const e2e::Answer log = s.Call("log");
  for (const simdjson::dom::element line : log.at("lines").get_array()) {
    lines.emplace_back(std::string_view(line));
  }
  EXPECT_EQ(lines, std::vector<std::string>{"AndroidControl call succ"});

  s.program().close_stdin();
  const std::string err = s.program().whole_stderr();
  EXPECT_EQ(err.find("no host:"), std::string::npos) << "a host call reached the missing host:\n" << err;
  EXPECT_NE(err.find("AndroidControl call succ"), std::string::npos) << err;
}

const DesktopRow kDesktopRows[] = {
    {"host_none", std::string("none")},
    {"settings_without_host", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Runs, DesktopHost, ::testing::ValuesIn(kDesktopRows),
                         [](const ::testing::TestParamInfo<DesktopRow>& info) { return std::string(info.param.name); });

}  // namespace
