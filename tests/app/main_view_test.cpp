// The home page on the real main layout: what each reported state shows, what the connect button sends in
// each state, the progress ring's per-frame step and rest, the pulse, the country and flag, the rate
// readouts and the start of the page; and the look of the home page in its three states and of the pages
// it opens, drawn by the real headless renderer and checked by pixel colour at known points.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/resources.hpp"
#include "app_fixture.hpp"
#include "platform/sdl/sdl_display.hpp"
#include "support/png_fixture.hpp"

namespace {

using app_test::Bytes;
using app_test::kBanner;
using app_test::kOtherTab;
using app_test::kSelectedTab;
using app_test::AppTest;

// Paths into the real layout. A node renamed or moved there makes `Node` throw `std::logic_error`
// with the path, so these must change together with Main.json.
constexpr const char* kState = "Canvas/Pages/MainView/State";
constexpr const char* kButton = "Canvas/Pages/MainView/Connect/Button";
constexpr const char* kRing = "Canvas/Pages/MainView/Connect/Ring";
constexpr const char* kEffect = "Canvas/Pages/MainView/Connect/Effect";
constexpr const char* kCountry = "Canvas/Pages/MainView/Server/Country";
constexpr const char* kFlag = "Canvas/Pages/MainView/Server/CountryIcon";
constexpr const char* kDownload = "Canvas/Pages/MainView/Rates/Download";
constexpr const char* kUpload = "Canvas/Pages/MainView/Rates/Upload";

// The entry travels as a JSON text inside the JSON argument list, hence the escaped quotes. It is
// compared as a whole string, so key order and spacing count, and it must match the entry that
// `SetUp` stores.
const std::string kConnectDe = R"({"call":"connectVpn","args":["{\"c\":\"de\",\"i\":\"10.0.0.1\",\"p\":443}"]})";
const std::string kDisconnect = R"({"call":"disconnectVpn","args":[]})";

class HomePage : public AppTest {
 protected:
  // `Start` comes first because `App()` looks its node up in the loaded scene. `Calls()` then
  // throws away what the start-up asked of the host, so each test sees only the calls it causes
  // itself.
  void SetUp() override {
    Start();
    Calls();
    App().m_VpnData = VpnData{std::string("de"), std::string("10.0.0.1"), 443};
  }
  // Hides the two-argument `Text` of the base fixture: here the argument is a full path from the
  // scene root, not a child of a page.
  std::string Text(const char* path) { return LabelAt(path).text(); }
  std::string Picture(const char* path) { return ImageAt(path).picture(); }
  // Reads the node's own flag only; a hidden parent does not make this false.
  bool Shown(const char* path) { return Node(path).active_self(); }
  float Fill() { return ImageAt(kRing).fill_amount(); }
};

TEST_F(HomePage, StartsNotConnectedWithTheLayoutsTextsAndTabZeroSelected) {
  EXPECT_EQ(Home().m_ConnectState, ConnectState::NO_CONNECT);
  EXPECT_EQ(Text(kState), "status: not connect");
  EXPECT_EQ(Picture(kButton), "Texture/UI/weikaishi_button");
  EXPECT_FALSE(Shown(kRing));
  EXPECT_FALSE(Shown(kEffect));
  // `SetUp` has already stored "de" in the controller, but neither a frame nor `RefreshView` has
  // run since, so storing an entry does not by itself change the label.
  EXPECT_EQ(Text(kCountry), "") << "no catalogue answer yet";
  EXPECT_EQ(Picture(kFlag), "") << "and so no flag";
  EXPECT_EQ(Text(kDownload), "0.00kb/s");
  EXPECT_EQ(Home().Index(), 0);
  const std::vector<std::string> tabs{"Auto", "UDP", "TCP", "IKEv2"};
  ASSERT_EQ(Home().m_ModeText.size(), tabs.size());
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(Home().m_ModeText[i]->text(), tabs[i]);
    EXPECT_EQ(Bytes(Home().m_ModeText[i]->color()), i == 0 ? kSelectedTab : kOtherTab) << tabs[i];
  }
  EXPECT_EQ(TopShownPage(), "MainView") << "every other page starts hidden below it";
}

// Each report from a known state: what the page shows afterwards. Reports outside 0 to 2 are stored and
// change nothing, so they are made from the connecting state, whose look is easy to tell apart.
TEST_F(HomePage, EachReportedStateShowsItsTextPictureRingAndEffect) {
  struct Row {
    const char* name;
    int before;
    int reported;
    const char* text;
    const char* picture;
    bool ring;
    bool effect;
    bool summary_opened;
  };
  const std::vector<Row> rows = {
      {"not_connected", 2, 0, "status: not connect", "Texture/UI/weikaishi_button", false, false, false},
      {"connecting", 0, 1, "status: connecting", "Texture/UI/wait_", true, false, false},
      {"connected", 1, 2, "status: connected", "Texture/UI/jieshu_button", false, true, true},
      {"unknown_7_kept", 1, 7, "status: connecting", "Texture/UI/wait_", true, false, false},
      {"negative_kept", 1, -1, "status: connecting", "Texture/UI/wait_", true, false, false},
      {"three_kept", 2, 3, "status: connected", "Texture/UI/jieshu_button", false, true, false},
  };
  // The rows share one running scene, so each first reports its own `before` state. When that is 2
  // the summary page opens and asks for its adverts; hiding the page and draining the calls leaves
  // only the effects of the second report to be checked.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Report(row.before);
    Frames(30);
    Page("ConnectSuccessView").set_active(false);
    Calls();
    Report(row.reported);
    // The reported number is kept as it came, even when no enumerator has that value, which is why
    // 7 and -1 are compared as integers.
    EXPECT_EQ(static_cast<int>(Home().m_ConnectState), row.reported);
    EXPECT_EQ(Text(kState), row.text);
    EXPECT_EQ(Picture(kButton), row.picture);
    EXPECT_EQ(Shown(kRing), row.ring);
    EXPECT_EQ(Shown(kEffect), row.effect);
    EXPECT_EQ(Page("ConnectSuccessView").active_self(), row.summary_opened);
    // Adverts are expected only when the summary opens, and in this order: the interstitial first,
    // then the banner.
    const std::vector<std::string> expected =
        row.summary_opened ? std::vector<std::string>{app_test::IntAd("connect_success"), std::string(kBanner)}
                           : std::vector<std::string>{};
    EXPECT_EQ(Calls(), expected);
  }
}

TEST_F(HomePage, ConnectingClearsTheReadoutsAndNotConnectedKeepsThem) {
  Report(2);
  Send("SpeedCallback", R"({"diffIn":2048,"diffOut":512})");
  // Lets the one-second animation of the readouts finish. The values are divided by 1024: 2048
  // shows as 2.00 and 512 as 0.50.
  Frames(60);
  EXPECT_EQ(Text(kDownload), "2.00kb/s");
  EXPECT_EQ(Text(kUpload), "0.50kb/s");
  Report(0);
  EXPECT_EQ(Text(kDownload), "2.00kb/s");
  EXPECT_EQ(Text(kUpload), "0.50kb/s");
  Report(1);
  EXPECT_EQ(Text(kDownload), "0.00kb/s");
  EXPECT_EQ(Text(kUpload), "0.00kb/s");
}

// The connect button acts by the state and changes nothing on the page; the state comes from the host.
TEST_F(HomePage, TheConnectButtonSendsWhatTheStateCallsFor) {
  struct Row {
    const char* name;
    std::optional<int> state;
    std::vector<std::string> sent;
  };
  const std::vector<Row> rows = {
      {"not_connected_connects", 0, {kConnectDe}},
      {"connecting_cancels", 1, {kDisconnect}},
      {"connected_disconnects", 2, {kDisconnect}},
      {"seven_sends_nothing", 7, {}},
      {"minus_one_sends_nothing", -1, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Report(*row.state);
    // A report of 2 opens the summary above the home page. The tap goes through the real hit test,
    // so the page has to be hidden for the button to be reachable, and its advert calls drained
    // before the comparison below.
    Page("ConnectSuccessView").set_active(false);
    Calls();
    const std::string text = Text(kState);
    const std::string picture = Picture(kButton);
    EXPECT_EQ(Tap("MainView.ClickConnect"), std::optional<std::string>("MainView.ClickConnect"));
    EXPECT_EQ(Calls(), row.sent);
    EXPECT_EQ(static_cast<int>(Home().m_ConnectState), *row.state);
    EXPECT_EQ(Text(kState), text);
    EXPECT_EQ(Picture(kButton), picture);
  }
}

// A press leaves the page in the not-connected state until the host reports otherwise, so nothing
// holds back the second press and both requests go out.
TEST_F(HomePage, TwoPressesBeforeTheHostAnswersSendTheSameEntryTwice) {
  Tap("MainView.ClickConnect");
  Tap("MainView.ClickConnect");
  EXPECT_EQ(Calls(), (std::vector<std::string>{kConnectDe, kConnectDe}));
  EXPECT_EQ(Home().m_ConnectState, ConnectState::NO_CONNECT);
}

TEST_F(HomePage, BeforeAnyCatalogueTheConnectRequestCarriesTheLayoutsEntry) {
  // Replaces the filled entry from `SetUp`; the button sends whatever entry the controller holds
  // at the moment of the press.
  App().m_VpnData = VpnData{std::string(), std::string(), 0};
  Tap("MainView.ClickConnect");
  EXPECT_EQ(Calls(), std::vector<std::string>{R"({"call":"connectVpn","args":["{\"c\":\"\",\"i\":\"\",\"p\":0}"]})"});
}

TEST_F(HomePage, TheServerCardOpensTheServerList) {
  EXPECT_EQ(Tap("MainView.ClickVpnNode"), std::optional<std::string>("MainView.ClickVpnNode"));
  EXPECT_TRUE(OnTop("VpnNodeView"));
  EXPECT_EQ(Calls(), std::vector<std::string>{std::string(kBanner)});
}

// Rows: frames per second, frames until the ring has made one turn and rested, and back to the first step.
TEST_F(HomePage, TheRingFillsByAFixedStepPerFrameAndRestsAFifthOfASecond) {
  Report(1);
  EXPECT_FLOAT_EQ(Fill(), 0.005F) << "the frame of the report already takes the first step";
  EXPECT_TRUE(Home().wants_frames());
  // `Report` ran the first step, so 98 more frames make 99 steps: 99 x 0.005 = 0.495. After
  // another 100 it is step 199, and step 200 empties the ring. With the 12 frames of rest, the
  // first step of the next turn comes 212 frames after the first step of this one.
  Frames(98);
  EXPECT_FLOAT_EQ(Fill(), 0.495F);
  Frames(100);
  EXPECT_FLOAT_EQ(Fill(), 0.995F) << "step 199";
  Frames(1);
  EXPECT_EQ(Fill(), 0.0F) << "step 200 fills the ring: it empties at once";
  EXPECT_FALSE(Home().IsProgress());
  EXPECT_FALSE(Home().wants_frames()) << "the rest is a timed step, not per-frame work";
  Frames(11);
  EXPECT_EQ(Fill(), 0.0F) << "0.2 s of rest: 12 frames at 60 fps";
  EXPECT_FALSE(Home().IsProgress());
  Frames(1);
  EXPECT_TRUE(Home().IsProgress()) << "the rest ends after this frame's per-frame step";
  EXPECT_EQ(Fill(), 0.0F);
  Frames(1);
  EXPECT_FLOAT_EQ(Fill(), 0.005F);
}

TEST_F(HomePage, ARepeatedConnectingReportRestartsTheRingFromEmpty) {
  Report(1);
  // 121 steps with the report's own frame, a fill of 0.605. Without the restart the second report
  // would show 0.61 instead of 0.005.
  Frames(120);
  EXPECT_GT(Fill(), 0.5F);
  Report(1);
  EXPECT_FLOAT_EQ(Fill(), 0.005F);
}

TEST_F(HomePage, TheRingStandsStillOutsideTheConnectingState) {
  Report(1);
  Frames(50);
  const float fill = Fill();
  // The fill was read before this report, so the equality below also proves that the report's own
  // frame takes no step: the new state is in force before the ring would move. The ring stays
  // visible in state 7 and is hidden only by the later report of 2.
  Report(7);
  Frames(50);
  EXPECT_EQ(Fill(), fill);
  EXPECT_FALSE(Home().wants_frames());
  Report(2);
  EXPECT_FALSE(Shown(kRing));
}

// The pulse runs from the page's start, also while hidden: every 1.5 s the picture grows linearly to 1.5
// times its size while fading out, then jumps back.
// It moves 30 times a second: an odd frame of the 60 a second still shows the frame before it.
TEST_F(HomePage, ThePulseGrowsAndFadesLinearlyOnceEveryOneAndAHalfSecondsIn30StepsASecond) {
  Report(2);
  EXPECT_TRUE(Shown(kEffect));
  struct Row {
    int frame;
    float scale;
    float alpha;
  };
  const Row at_44{44, 1.0F + 0.5F * 44.0F / 90.0F, 1.0F - 44.0F / 90.0F};
  // The rows must be in rising order, since `RunTo` only moves forward. Frames count from the
  // scene's start, not from the report that shows the effect. Frame 44 gives scale 1 + 0.5 x 44/90
  // = 1.244 and alpha 0.511; frame 90 starts the next pulse, so frame 134 = 90 + 44 looks the same
  // as 44.
  for (const Row& row : {at_44, Row{45, at_44.scale, at_44.alpha}, Row{88, 1.0F + 0.5F * 88.0F / 90.0F, 2.0F / 90.0F},
                         Row{89, 1.0F + 0.5F * 88.0F / 90.0F, 2.0F / 90.0F}, Row{90, 1.0F, 1.0F},
                         Row{134, at_44.scale, at_44.alpha}, Row{180, 1.0F, 1.0F}}) {
    SCOPED_TRACE(row.frame);
    RunTo(row.frame / 60.0);
    EXPECT_NEAR(Node(kEffect).scale().x, row.scale, 1e-4);
    EXPECT_NEAR(Node(kEffect).scale().y, row.scale, 1e-4);
    EXPECT_NEAR(ImageAt(kEffect).alpha(), row.alpha, 1e-4);
  }
}

TEST_F(HomePage, RefreshViewShowsTheCountryOnlyWhenTheCodeChanged) {
  struct Row {
    const char* name;
    const char* shown;
    std::optional<std::string> code;
    const char* label;
    const char* picture;
  };
  // A marker that no code maps to: if it is still there after `RefreshView`, the flag was not set
  // at all, which is different from being set again to the same picture.
  const std::string kUntouched = "Texture/UI/untouched";
  const std::vector<Row> rows = {
      {"first_code", "", "de", "de", "Texture/UI/DE"},
      {"same_code_loads_nothing", "de", "de", "de", "Texture/UI/untouched"},
      {"new_code", "de", "us", "us", "Texture/UI/US"},
      {"case_matters", "de", "DE", "DE", "Texture/UI/DE"},
      {"mixed_case_upper_cased_for_the_flag", "", "gB", "gB", "Texture/UI/GB"},
      {"no_code_clears_the_flag", "de", std::nullopt, "", ""},
      {"empty_code_clears_the_flag", "de", "", "", ""},
      {"no_code_on_an_empty_label_is_no_change", "", std::nullopt, "", "Texture/UI/untouched"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The label's own text is what the new code is compared with, so writing it here sets the
    // "previous" country of the row, whatever the row before left behind. The comparison is
    // case-sensitive and the label keeps the code as given; only the flag's name is upper-cased,
    // as "gB" to GB.
    LabelAt(kCountry).set_text(row.shown);
    ImageAt(kFlag).set_picture(kUntouched);
    App().m_VpnData.c = row.code;
    Home().RefreshView();
    EXPECT_EQ(Text(kCountry), row.label);
    EXPECT_EQ(Picture(kFlag), row.picture);
  }
}

TEST_F(HomePage, RatesAnimateToTwoDecimalsOverOneSecondAndTheNewestReportWins) {
  Report(2);
  Send("SpeedCallback", R"({"diffIn":2048,"diffOut":512})");
  Frames(59);
  // Arrives 60 frames after the first report, just as the first animation is due to end. 12800 /
  // 1024 gives the 12.50 expected below. The 29 and 30 frames that follow, with this report's own
  // frame, make up the full second.
  Send("SpeedCallback", R"({"diffIn":12800,"diffOut":0})");
  Frames(29);
  EXPECT_NE(Text(kDownload), "12.50kb/s") << "half-way";
  EXPECT_NE(Text(kDownload), "2.00kb/s");
  Frames(30);
  EXPECT_EQ(Text(kDownload), "12.50kb/s");
  EXPECT_EQ(Text(kUpload), "0.00kb/s");
  // Two more seconds, so that a late write by the older animation would show up here.
  Frames(120);
  EXPECT_EQ(Text(kDownload), "12.50kb/s") << "the older tween has ended and left the newest text";
}

// ---- The look, by pixel colour at known points (design units: origin at the centre, y up).

struct Pixel {
  int r, g, b;
};
std::ostream& operator<<(std::ostream& os, const Pixel& p) { return os << "rgb(" << p.r << "," << p.g << "," << p.b << ")"; }

// A screenshot read back for colour checks. Loading or converting may fail and leave no surface,
// so `ok()` must hold before `at()` is called.
class Picture {
 public:
  explicit Picture(const std::filesystem::path& file) {
    const Surface loaded(test_png::load(file).release(), SDL_FreeSurface);
    if (loaded) {
      // One fixed 32-bit format, whatever the PNG was stored as, is what lets `at()` read a pixel
      // as a single word.
      surface_.reset(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    }
  }
  bool ok() const { return surface_ != nullptr; }
  // One design unit is one pixel, with the centre at (540, 960) and y turned over: the point (0,
  // 170) is column 540, row 790. There is no range check, so x must lie in -540 to 539 and y in
  // -959 to 960.
  Pixel at(float x, float y) const {
    const int px = static_cast<int>(540.0F + x);
    const int py = static_cast<int>(960.0F - y);
    // The pitch is in bytes and may include padding, so the row is found through a byte pointer
    // before it is read as 32-bit pixels.
    const auto* row = static_cast<const Uint8*>(surface_->pixels) + static_cast<std::ptrdiff_t>(py) * surface_->pitch;
    const Uint32 v = reinterpret_cast<const Uint32*>(row)[px];
    // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; alpha is dropped. 0xFF3F7AFF
    // gives 63, 122, 255.
    return {static_cast<int>((v >> 16U) & 0xFFU), static_cast<int>((v >> 8U) & 0xFFU), static_cast<int>(v & 0xFFU)};
  }

 private:
  using Surface = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;
  // The deleter is a plain function pointer, so it has to be named even for an empty surface.
  Surface surface_{nullptr, SDL_FreeSurface};
};

// Colour families of the art, loose enough for antialiasing and font updates.
bool Light(const Pixel& p) { return p.r > 225 && p.g > 225 && p.b > 225; }
bool Blue(const Pixel& p) { return p.b > 200 && p.r < 140 && p.g < 190; }
bool Green(const Pixel& p) { return p.g > 140 && p.r < 120 && p.b < 170; }
bool Dark(const Pixel& p) { return p.r + p.g + p.b < 3 * 90; }
// The upper limits lie below those of `Light`, so a white card that is not shaded fails this
// check.
bool Dimmed(const Pixel& p) { return p.r < 215 && p.g < 215 && p.b < 215 && p.r > 150; }

class HomeLook : public AppTest {
 protected:
  // The terms are left unaccepted so that the pop-up is open at the start, which the first row
  // photographs and the second closes.
  HomeLook() : AppTest(app_test::Options{60, false}) {}
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    shots_ = std::filesystem::temp_directory_path() / ("vpnui-home-look-" + std::to_string(getpid()));
    std::filesystem::create_directories(shots_);
    pictures_ = std::make_unique<engine::PictureStore>(std::filesystem::path(VPNUI_BINARY_DIR) / "assets");
    platform::DisplayOptions options;
    options.headless = true;
    display_ = platform::create_display(options, *pictures_);
  }
  void TearDown() override {
    // The display goes before the picture store it was created with; the member order gives the
    // same sequence on destruction. Removing the folder uses the error-code form so that a failed
    // clean-up does not throw.
    display_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(shots_, ignored);
  }
  std::unique_ptr<Picture> Shoot(const std::string& name) {
    const std::filesystem::path file = shots_ / (name + ".png");
    // Draws the tree as the last frame left it and runs no frame itself, so the caller must first
    // run enough frames for the look to settle.
    display_->screenshot(engine.tree(), file);
    return std::make_unique<Picture>(file);
  }

 private:
  std::filesystem::path shots_;
  std::unique_ptr<engine::PictureStore> pictures_;
  std::unique_ptr<platform::Display> display_;
};

// The connect button's face sits at (0, 170); (0, 20) is on the face below the power mark.
TEST_F(HomeLook, EachStateAndPageShowsItsColoursAtKnownPoints) {
  struct Check {
    const char* where;
    float x, y;
    std::function<bool(const Pixel&)> is;
  };
  struct Row {
    const char* name;
    std::function<void()> reach;
    std::vector<Check> checks;
  };
  // The rows are one continuous walk and cannot be reordered or run alone: each `reach` starts
  // from the screen the row before left, for instance `Back` closes the summary opened by the
  // connected report.
  const std::vector<Row> rows = {
      {"terms_first_run",
       [this] { Frames(30); },
       {{"the dimmed page above the dialog", 300, 750, Dark}, {"the dialog panel", -285, 390, Light}}},
      {"not_connected",
       [this] {
         Tap("TermView.ClickBack");
         Frames(30);
       },
       {{"the button face", 0, 20, Light}, {"the server card", 300, 620, Light}}},
      {"connecting",
       [this] {
         Report(1);
         // With the report's own frame this is 101 steps, a fill of 0.505, well before step 200
         // empties the ring.
         Frames(100);
       },
       {{"the button face", 0, 20, Blue}, {"the ring's filled right side", 300, 170, Blue}}},
      {"connected_summary",
       [this] {
         Report(2);
         Frames(30);
       },
       {{"the success mark", 0, 470, Green}, {"the done button, left of its text", -230, -700, Blue}}},
      {"connected_home",
       [this] {
         Back();
         Frames(30);
       },
       {{"the button face", 0, 20, Green}}},
      {"switching_overlay",
       [this] {
         Tap("MainView.ClickTab", 1);
         Frames(30);
       },
       {{"the overlay card", -400, 260, Light}, {"the shaded rates card", 0, -500, Dimmed}}},
  };
  Start();
  Calls();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.reach();
    const auto shot = Shoot(row.name);
    // Stops the test here, because `at()` would otherwise read through a null surface.
    ASSERT_TRUE(shot->ok());
    for (const Check& check : row.checks) {
      EXPECT_TRUE(check.is(shot->at(check.x, check.y))) << check.where << ": " << shot->at(check.x, check.y);
    }
  }
}

}  // namespace

