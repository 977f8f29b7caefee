// The connect flow against a real host process: the example host script on the exec channel answers the
// connect and disconnect calls and reports traffic every second, in real time, while the app runs on the
// manual clock (host messages are taken in the first frame after they arrive).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::HomeE2e;
using home_e2e::Session;

/// Runs frames until `done` holds, with a bound on real time for a host that never answers.
void RunUntil(Session& s, const std::function<bool()>& done, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waiting for " << what << "\n" << s.program().stderr_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.Frames(1);
  }
}

TEST_F(HomeE2e, TheExampleHostConnectsReportsTrafficAndDisconnects) {
  auto s = Run("exec:" + std::string(VPNUI_SOURCE_DIR) + "/tools/host/example_host.sh");
  s->ToMainWithCatalogue();
  ASSERT_EQ(s->Tap("TermView.ClickBack"), "TermView.ClickBack");
  s->Advance(0.5);
  ASSERT_EQ(s->Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  RunUntil(*s, [&] { return s->Text("MainView.m_txtVpnState") == "status: connected"; }, "the connected state");
  EXPECT_EQ(s->Picture("MainView.m_imgVpnState"), "Texture/UI/jieshu_button");
  RunUntil(*s, [&] { return s->Visible("ConnectSuccessView"); }, "the summary page");
  RunUntil(*s, [&] { return s->Field("MainApp.m_Download") != "0"; }, "a traffic report");
  s->Advance(1.0);
  EXPECT_NE(s->Text("MainView.m_Download"), "0.00kb/s");
  s->Back();
  s->Advance(0.5);
  ASSERT_EQ(s->Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  RunUntil(*s, [&] { return s->Text("MainView.m_txtVpnState") == "status: not connect"; }, "the disconnected state");
  EXPECT_EQ(s->Picture("MainView.m_imgVpnState"), "Texture/UI/weikaishi_button");
}

TEST_F(HomeE2e, TheEngineAloneSkipsAHostMessageForAnUnknownObjectAndTheChannelStaysOpen) {
  // Answers a connect with a message for another object, a line that is not JSON, then the real report.
  auto s = Run(R"(exec:while IFS= read -r line; do case "$line" in *connectVpn*) printf '%s\n' )"
               R"('{"object":"Elsewhere","message":"Stray"}' 'garbage' )"
               R"('{"object":"AndroidHelper","message":"ConnectCallback","payload":"{\"tp\":1}"}';; esac; done)");
  s->ToMainWithCatalogue();
  ASSERT_EQ(s->Tap("TermView.ClickBack"), "TermView.ClickBack");
  s->Advance(0.5);
  ASSERT_EQ(s->Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  RunUntil(*s, [&] { return s->Text("MainView.m_txtVpnState") == "status: connecting"; }, "the connecting state");
  // The lines come in the order the frame took them; the last one's arrival means the others are in.
  ASSERT_TRUE(s->program().wait_for_stderr("line skipped: garbage")) << s->program().stderr_text();
  const std::string log = s->program().stderr_text();
  const auto count = [&log](std::string_view line) {
    std::size_t found = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
      ++found;
    }
    return found;
  };
  EXPECT_EQ(count("host message Stray for unknown object Elsewhere\n"), 1u) << log;
  EXPECT_EQ(count("Stray"), 1u) << "judged once, by the engine alone\n" << log;
  EXPECT_EQ(count("host line refused: malformed JSON: malformed structure, line skipped: garbage\n"), 1u) << log;
}

TEST_F(HomeE2e, MegabytePayloadsReachTheLogOnlyAsShortExcerptsWithTheirLength) {
  // Answers a connect with 30 state reports whose payload is a megabyte of text, then a real one.
  auto s = Run(R"(exec:pad=$(head -c 1000000 /dev/zero | tr '\0' x); while IFS= read -r line; do )"
               R"(case "$line" in *connectVpn*) for i in $(seq 30); do )"
               R"(printf '{"object":"AndroidHelper","message":"ConnectCallback","payload":"%s"}\n' "$pad"; done; )"
               R"(printf '%s\n' '{"object":"AndroidHelper","message":"ConnectCallback","payload":"{\"tp\":1}"}';; )"
               R"(esac; done)");
  s->ToMainWithCatalogue();
  ASSERT_EQ(s->Tap("TermView.ClickBack"), "TermView.ClickBack");
  s->Advance(0.5);
  ASSERT_EQ(s->Tap("MainView.ClickConnect"), "MainView.ClickConnect");
  RunUntil(*s, [&] { return s->Text("MainView.m_txtVpnState") == "status: connecting"; }, "the connecting state");
  const e2e::Answer log = s->program().call("log");
  ASSERT_TRUE(log.ok()) << log.line().substr(0, 200);
  EXPECT_LT(log.line().size(), std::size_t{1} << 20) << "the ring holds megabyte lines";
  std::size_t excerpts = 0;
  for (simdjson::dom::element line : log.at("lines").get_array()) {
    const std::string_view text = line.get_string();
    EXPECT_LT(text.size(), 1000u) << text.substr(0, 200);
    excerpts += text.find("... (1000000 bytes)") != std::string_view::npos ? 1 : 0;
  }
  EXPECT_EQ(excerpts, 30u);
  const std::string err = s->program().stderr_text();
  EXPECT_EQ(err.find(std::string(2000, 'x')), std::string::npos) << "a payload reached stderr whole";
}

}  // namespace
