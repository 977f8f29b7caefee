// The labels' language through the real binary: LANG and --language for each language the app knows, an
// unsupported one and C, checked on labels of the home page, the IP location page, the menu and the about
// page (the version shown in every language); a bad --language ends the program with status 2; --show-fps
// shows the overlay.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::HomeE2e;
using home_e2e::Session;

struct Row {
  const char* name;
  std::optional<std::string> lang;      ///< LANG, when set
  std::optional<std::string> language;  ///< --language, when given
  const char* hint;                     ///< the home page's server hint
  const char* menu;                     ///< the menu's title
  const char* version;                  ///< the about page's version line, before the number
  const char* city;                     ///< the IP location page's title of the city
};

const Row kRows[] = {
    {"English by LANG", "en_US.UTF-8", std::nullopt, "Tap to change server", "Settings", "Version ", "City"},
    {"Simplified Chinese by LANG", "zh_CN.UTF-8", std::nullopt, "点击更换服务器", "设置", "版本 ", "城市"},
    {"Simplified Chinese, Singapore", std::nullopt, "zh_SG", "点击更换服务器", "设置", "版本 ", "城市"},
    {"Traditional Chinese by LANG", "zh_TW.UTF-8", std::nullopt, "点击更换服务器", "设置", "版本 ", "城市"},
    {"Traditional Chinese, Hong Kong", std::nullopt, "zh_HK", "点击更换服务器", "设置", "版本 ", "城市"},
    {"other Chinese", std::nullopt, "zh", "点击更换服务器", "设置", "版本 ", "城市"},
    {"Estonian", "et_EE.UTF-8", std::nullopt, "Puuduta, et serverit vahetada", "Seaded", "Versioon ", "Linn"},
    {"French by --language over German LANG", "de_DE.UTF-8", "fr_FR.UTF-8", "Touchez pour changer de serveur",
     "Réglages", "Version ", "Ville"},
    {"German", std::nullopt, "de", "Tippen, um den Server zu wechseln", "Einstellungen", "Version ", "Stadt"},
    {"Spanish keeps the layout", "es_ES.UTF-8", std::nullopt, "Tap to change server", "Settings", "Version ", "City"},
    {"Japanese keeps the layout", std::nullopt, "ja", "Tap to change server", "Settings", "Version ", "City"},
    {"C keeps the layout", "C", std::nullopt, "Tap to change server", "Settings", "Version ", "City"},
};

TEST_F(HomeE2e, EachLanguageShowsItsLabelsAndAnyOtherTheLayoutsOwn) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = home_e2e::Args(DataDir(), catalogue.config(), std::string("record"));
    if (row.language) {
      args.insert(args.end(), {"--language", *row.language});
    }
    std::vector<std::string> env;
    if (row.lang) {
      env.push_back("LANG=" + *row.lang);
    }
    Session s(args, env);
    s.ToHome();
    EXPECT_EQ(s.Text("Canvas/Pages/MainView/Server/Hint"), row.hint);
    EXPECT_EQ(s.Tap("MainApp.ShowLocationView"), "MainApp.ShowLocationView");
    s.Advance(0.5);
    EXPECT_EQ(s.Text("Canvas/Pages/LocationView/Details/CityTitle"), row.city);
    s.Back();
    s.Advance(0.5);
    EXPECT_EQ(s.Tap("MainApp.ShowSetUpView"), "MainApp.ShowSetUpView");
    s.Advance(0.5);
    EXPECT_EQ(s.Text("Canvas/Pages/SetUpView/Title"), row.menu);
    EXPECT_EQ(s.Tap("SetUpView.ClickAbout"), "SetUpView.ClickAbout");
    s.Advance(0.5);
    EXPECT_EQ(s.Text("Canvas/Pages/AboutView/Version"), std::string(row.version) + "0.1.0");
  }
}

TEST(LanguageOptionE2e, ABadLanguageEndsTheProgramWithStatusTwo) {
  const e2e::Run run = e2e::run_program({"--language", "German"});
  EXPECT_EQ(run.ending.status, 2);
  EXPECT_EQ(run.err, "vpnui: --language: 'German' is not a locale name (a language such as de, zh_TW or fr_FR.UTF-8, or C)\n");
}

TEST_F(HomeE2e, ShowFpsShowsTheOverlayInTheTopLeftCorner) {
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "--show-fps" : "without --show-fps");
    std::vector<std::string> args = home_e2e::Args(DataDir(), catalogue.config(), std::string("record"));
    if (shown) {
      args.push_back("--show-fps");
    }
    Session s(args);
    s.ToHome();
    // Past the first interval whatever the catalogue's arrival left of the start (a measurement a second).
    s.Advance(1.0);
    const e2e::Answer overlay = s.Get("FrameRate");
    EXPECT_EQ(overlay.flag("visible"), shown);
    if (shown) {
      EXPECT_EQ(overlay.text("text"), "FPS:60.00");
      EXPECT_EQ(home_e2e::Number(overlay.at("rect").at(0)), 10.0);
      EXPECT_EQ(home_e2e::Number(overlay.at("rect").at(1)), 10.0);
    }
  }
}

}  // namespace
