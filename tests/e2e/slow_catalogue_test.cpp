// The home page with a catalogue that has not answered yet, on the real clock, where the loop sleeps while
// nothing is due: the page must have started (its pulse hidden, the grey button bare) as soon as it is shown,
// not only when the late answer wakes the loop.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/home_session.hpp"

namespace {

TEST(SlowCatalogueE2e, TheHomePageStartsBeforeTheCatalogueAnswersOnTheRealClock) {
  e2e::TempDir dir;
  home_e2e::CatalogueService catalogue(dir.path(), home_e2e::kCatalogue, /*held=*/true);
  const std::filesystem::path data = dir.path() / "data";
  std::filesystem::create_directories(data);
  std::ofstream(data / "store.json") << R"({"format":"vpnui-store","version":1,"values":{"Term":true}})";
  home_e2e::Session s({"--headless", "--clock", "real", "--automation", "stdio", "--data-dir", data.string(),
                       "--config", catalogue.config().string(), "--host", "demo"});

  const auto deadline = std::chrono::steady_clock::now() + e2e::kDeadline;
  while (s.Call("tree").text("scene") != "Main") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << s.program().stderr_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Reads run no frame of their own: only the loop's own frame can start the page.
  while (s.Visible("MainView.m_Effect")) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the connected pulse stands over the grey button";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(s.Field("MainApp.m_NodeData"), "\"\"") << "the catalogue is still held";
  EXPECT_EQ(s.Picture("MainView.m_imgVpnState"), std::optional<std::string>("Texture/UI/weikaishi_button"));
  catalogue.server().release("/");
}

}  // namespace
