// The application controller: every opener shows its page and then asks for the banner once, on every
// call; the speed fan-out; the fields and operations a layout and the automation interface see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "engine/json/json_writer.hpp"

namespace {

using app_test::AppTest;
using app_test::Bind;

const std::string kBanner(app_test::kBanner);

struct OpenerRow {
  const char* op;
  const char* page;
  /// A host call the page's own ShowView makes before it opens (the summary page's interstitial).
  const char* own_call = nullptr;
};
// Shared by the opener test and the registration test, so a new opener added here is covered by
// both. Rows without a third value keep own_call null.
const std::vector<OpenerRow> kOpeners = {
    {"ShowVpnNodeView", "VpnNodeView"},   {"ShowConnectSuccessView", "ConnectSuccessView", "showIntAd"},
    {"ShowSetUpView", "SetUpView"},       {"ShowFAQView", "FAQView"},
    {"ShowAccountView", "AccountView"},   {"ShowSpeedTestView", "SpeedTestView"},
    {"ShowLocationView", "LocationView"}, {"ShowTermView", "TermView"},
    {"ShowFeedbackView", "FeedbackView"}, {"ShowAboutView", "AboutView"},
};

// Throws on an unknown name, so callers can use the result without a null check and a missing
// registration is reported by name.
const engine::ComponentType& TypeOf(std::string_view name) {
  const engine::ComponentType* type = test_support::AppComponentTypes().find(name);
  if (type == nullptr) {
    throw std::logic_error("not registered: " + std::string(name));
  }
  return *type;
}

class Controller : public AppTest {
 protected:
  void SetUp() override {
    StartBare();
    // Takes away the host calls made while the scene started, so each test sees just its own.
    Calls();
  }
  // Runs an operation the way a control bound to "MainApp.<op>" does.
  void Invoke(std::string_view op, std::int32_t arg = 0) { TypeOf("MainApp").operation(op)->invoke(App(), arg); }
};

TEST_F(Controller, PublishesItselfWhenTheMainSceneIsBuilt) { EXPECT_EQ(MainApp::m_this, &App()); }

TEST_F(Controller, EachOpenerShowsItsPageThenAsksForTheBannerOnEveryCall) {
  for (const OpenerRow& row : kOpeners) {
    SCOPED_TRACE(row.op);
    engine::Node& page = Page(row.page);
    std::vector<std::string> shown_at_call;
    // The hook looks at the page at the very moment of the host call, which is how the order of
    // opening and asking is proved. The recorded lines alone could not show it. The page's own
    // interstitial call is left out of the samples.
    host.on_call = [&](std::string_view method) {
      if (row.own_call == nullptr || method != row.own_call) {
        shown_at_call.push_back(std::string(method) + (page.active_self() ? " after the page opened" : " before"));
      }
    };
    // The second round runs with the page still open and must ask for the banner again. The order
    // itself is proved by the first round, since in the second the page is active beforehand.
    for (int round = 0; round < 2; ++round) {
      Invoke(row.op);
      EXPECT_TRUE(page.active_self());
      // The page must be the last of its siblings, which puts it on top of the stack: with 12
      // children its index has to be 11.
      EXPECT_EQ(page.sibling_index() + 1, static_cast<int>(page.parent()->children().size()));
    }
    std::vector<std::string> lines = Calls();
    std::erase_if(lines, [](const std::string& line) { return line.find(R"("showIntAd")") != std::string::npos; });
    EXPECT_EQ(lines, (std::vector<std::string>{kBanner, kBanner}));
    EXPECT_EQ(shown_at_call, (std::vector<std::string>{"showBannerAd after the page opened", "showBannerAd after the page opened"}));
    // The hook holds references to variables of this loop pass, while the host lives as long as
    // the fixture, so it must be removed before they go out of scope.
    host.on_call = nullptr;
  }
}

TEST_F(Controller, ProgressOverlayTakesTheModeUnchanged) {
  struct Row {
    std::int32_t mode;
    const char* text;
  };
  // Zero alone reads "Loading". Any other tested value, the negative one included, reads
  // "Switching".
  for (const Row& row : {Row{0, "Loading"}, Row{1, "Switching"}, Row{2, "Switching"}, Row{-1, "Switching"}}) {
    SCOPED_TRACE(row.mode);
    engine::Node& overlay = Page("ProgressAdView");
    // A non-zero fill is set beforehand so that the zero checked below proves that opening the
    // overlay resets it.
    overlay.find("Fill")->get_component<engine::Image>()->set_fill_amount(0.6F);
    Invoke("ShowProgressAd", row.mode);
    EXPECT_TRUE(overlay.active_self());
    EXPECT_EQ(overlay.sibling_index() + 1, static_cast<int>(overlay.parent()->children().size()));
    EXPECT_EQ(Text(overlay, "Content"), row.text);
    EXPECT_EQ(overlay.find("Fill")->get_component<engine::Image>()->fill_amount(), 0.0F);
    EXPECT_EQ(Calls(), std::vector<std::string>{kBanner});
  }
}

TEST_F(Controller, AFailedBannerRequestEndsTheOpenerAfterThePageOpened) {
  // Makes this one host call fail. The page is opened before the call and nothing closes it again,
  // so the exception reaches the caller with the page showing.
  host.refused = "showBannerAd";
  EXPECT_THROW(App().ShowAboutView(), engine::HostCallError);
  EXPECT_TRUE(Page("AboutView").active_self());
}

TEST_F(Controller, SpeedFanOutReachesAllThreeReadouts) {
  App().m_Download = 12.5F;
  App().m_Upload = 0.0F;
  App().RefreshSpeed();
  // The readouts count up to a new value over one second, which is 60 frames, so an earlier check
  // could read a value in between.
  Frames(60);
  for (const char* page : {"MainView", "ConnectSuccessView", "SpeedTestView"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(Text(Page(page), "Download"), "12.50kb/s");
    EXPECT_EQ(Text(Page(page), "Upload"), "0.00kb/s");
  }
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(Controller, LayoutAndAutomationSeeTheFieldsAndOperations) {
  const engine::ComponentType& type = TypeOf("MainApp");
  for (const char* field : {"m_MainView", "m_VpnNodeView", "m_ConnectSuccessView", "m_SetUpView", "m_FAQView",
                            "m_AccountView", "m_SpeedTestView", "m_LocationView", "m_TermView", "m_FeedbackView",
                            "m_AboutView", "m_ProgressAdView"}) {
    SCOPED_TRACE(field);
    ASSERT_NE(type.field(field), nullptr);
    const engine::Node* bound = type.field(field)->node(App(), 0);
    ASSERT_NE(bound, nullptr);
    // Relies on the naming rule that a field is "m_" plus its page node's name: m_FAQView must be
    // bound to the node FAQView. Two page references swapped in the layout would fail here.
    EXPECT_EQ("m_" + bound->name(), field);
  }
  // Serialises one field as the automation interface reads it. Each call uses a fresh writer, so
  // the results do not run together.
  const auto written = [&](const char* field) {
    engine::JsonWriter out;
    type.field(field)->write(App(), out);
    return out.take();
  };
  EXPECT_EQ(written("m_NodeData"), R"("")");
  EXPECT_EQ(written("m_VpnData"), R"({"c":"","i":"","p":0})");
  EXPECT_EQ(written("m_Download"), "0");
  EXPECT_EQ(written("m_Upload"), "0");
  App().m_NodeData = R"({"nodes":[]})";
  // An absent string is written as null, unlike the empty default above, which is written as "".
  // The line break and the quotes test escaping, and the negative port shows that the number is
  // passed on without a range check.
  App().m_VpnData = VpnData{std::nullopt, std::string("10.0.0.1\n\"x\""), -443};
  App().m_Download = 2.0F;
  App().m_Upload = 0.5F;
  EXPECT_EQ(written("m_NodeData"), R"("{\"nodes\":[]}")");
  EXPECT_EQ(written("m_VpnData"), R"({"c":null,"i":"10.0.0.1\n\"x\"","p":-443})");
  EXPECT_EQ(written("m_Download"), "2");
  EXPECT_EQ(written("m_Upload"), "0.5");

  Bind(App(), "m_NodeData", std::string("text"));
  EXPECT_EQ(App().m_NodeData, "text");
  // The entry can be read as JSON but not set from text, and a page field refuses the node of
  // another page. Both end in a layout error.
  EXPECT_THROW(Bind(App(), "m_VpnData", std::string("{}")), engine::LayoutValueError);
  EXPECT_THROW(Bind(App(), "m_AboutView", &Page("FAQView")), engine::LayoutValueError);

  for (const OpenerRow& row : kOpeners) {
    ASSERT_NE(type.operation(row.op), nullptr) << row.op;
    EXPECT_FALSE(type.operation(row.op)->takes_int) << row.op;
  }
  ASSERT_NE(type.operation("ShowProgressAd"), nullptr);
  EXPECT_TRUE(type.operation("ShowProgressAd")->takes_int);
}

TEST_F(Controller, EveryComponentIsRegisteredByItsClassName) {
  engine::Node& scratch = engine.tree().add_root("Scratch");
  // The tag carries a type as a plain value, so the lambda can name T without constructing a
  // component. The cast checks the runtime type of what the registry attached, which catches a
  // class registered under another one's name.
  const auto attaches = [&](const char* name, auto tag) {
    using T = typename decltype(tag)::type;
    engine::Component& made = TypeOf(name).attach(scratch);
    return dynamic_cast<T*>(&made) != nullptr;
  };
  EXPECT_TRUE(attaches("MainApp", std::type_identity<MainApp>{}));
  EXPECT_TRUE(attaches("AndroidHelper", std::type_identity<AndroidHelper>{}));
  EXPECT_TRUE(attaches("MainView", std::type_identity<MainView>{}));
  EXPECT_TRUE(attaches("VpnNodeView", std::type_identity<VpnNodeView>{}));
  EXPECT_TRUE(attaches("ConnectSuccessView", std::type_identity<ConnectSuccessView>{}));
  EXPECT_TRUE(attaches("SetUpView", std::type_identity<SetUpView>{}));
  EXPECT_TRUE(attaches("FAQView", std::type_identity<FAQView>{}));
  EXPECT_TRUE(attaches("AccountView", std::type_identity<AccountView>{}));
  EXPECT_TRUE(attaches("SpeedTestView", std::type_identity<SpeedTestView>{}));
  EXPECT_TRUE(attaches("LocationView", std::type_identity<LocationView>{}));
  EXPECT_TRUE(attaches("TermView", std::type_identity<TermView>{}));
  EXPECT_TRUE(attaches("FeedbackView", std::type_identity<FeedbackView>{}));
  EXPECT_TRUE(attaches("AboutView", std::type_identity<AboutView>{}));
  EXPECT_TRUE(attaches("ProgressAdView", std::type_identity<ProgressAdView>{}));
  // Removes the extra components, a second controller among them, before the fixture is torn down.
  scratch.destroy();
}

// Has no SetUp of its own, so the test decides when the scene starts.
class ControllerScene : public AppTest {};

TEST_F(ControllerScene, TheControllerIsForgottenWithItsScene) {
  StartBare();
  // Needed as a precondition: if nothing had been published, the null check after the scene change
  // would prove nothing.
  ASSERT_NE(MainApp::m_this, nullptr);
  engine.tree().load_scene("Splash");
  engine.run_frame();
  EXPECT_EQ(MainApp::m_this, nullptr);
  // With the scene gone, access through Current must throw and not hand out a reference to a
  // destroyed controller.
  EXPECT_THROW(MainApp::Current(), std::logic_error);
}

}  // namespace
