// The stand-alone page framework driven through a small layout of its own: the root's registration, the
// layer rules of showing, loading from a template on first demand, destroying, and the faults that are
// logged and skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/layout/layout.hpp"
#include "engine/layout/templates.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "src/app/register_components.hpp"
#include "src/app/scoped_app_state.hpp"
#include "src/ui/ui_base.hpp"
#include "src/ui/ui_manager.hpp"
#include "src/ui/ui_root.hpp"

// Pages that write what was done to them into one journal, as "Lobby.Show".
namespace Samples {

// One list shared by all sample pages, so the entries keep the order of calls across pages. Being
// static it outlives a test, which is why the fixture clears it before each one.
std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

class JournalPage : public UIBase {
 public:
  // The entry carries the node's name, not the class name: the Shop page on the node "Shop (1)"
  // writes "Shop (1).Show". It is added after the base call, so it appears once the base has
  // returned.
  void Show() override {
    UIBase::Show();
    Journal().push_back(node().name() + ".Show");
  }
  // Unlike Show and Hide, this leaves out the base method and only records the call.
  void Refresh() override { Journal().push_back(node().name() + ".Refresh"); }
  void Hide() override {
    UIBase::Hide();
    Journal().push_back(node().name() + ".Hide");
  }
};

// The bodies are empty because a separate type is all that is needed: the manager keys pages by
// class, so each sample page must be its own class.
class Lobby final : public JournalPage {};
class Shop final : public JournalPage {};
class Banner final : public JournalPage {};
class Dialog final : public JournalPage {};
class Toast final : public JournalPage {};
class Settings final : public JournalPage {};

}  // namespace Samples

namespace {

using Journal = std::vector<std::string>;

const std::filesystem::path kFolder = std::filesystem::path(VPNUI_SOURCE_DIR) / "tests/app/page_framework";
// The log is compared for equality with the class name followed by this text, so the two leading
// spaces and the punctuation count. It says that this UI does not exist and asks the reader to
// look carefully.
constexpr const char* kMissing = "  此UI不存在，请仔细查看。";

// Built on first use and then shared by every test. The app's own components go in first, then the
// sample pages under dotted names such as "Samples.Lobby"; the manager's keys use the C++ form
// "Samples::Lobby" instead.
const engine::ComponentTypes& Types() {
  static const engine::ComponentTypes types = [] {
    engine::ComponentTypes made;
    register_components(made);
    made.add(describe_ui_page(engine::Describe<Samples::Lobby>("Samples.Lobby").done()));
    made.add(describe_ui_page(engine::Describe<Samples::Shop>("Samples.Shop").done()));
    made.add(describe_ui_page(engine::Describe<Samples::Banner>("Samples.Banner").done()));
    made.add(describe_ui_page(engine::Describe<Samples::Dialog>("Samples.Dialog").done()));
    made.add(describe_ui_page(engine::Describe<Samples::Toast>("Samples.Toast").done()));
    made.add(describe_ui_page(engine::Describe<Samples::Settings>("Samples.Settings").done()));
    return made;
  }();
  return types;
}

class PageFrameworkTest : public ::testing::Test {
 private:
  // Declared before the clock, engine and templates, so it is constructed before them and
  // destroyed after them.
  ScopedAppState app_state_;

 protected:
  // The log and the journal outlive a test, so whatever an earlier one left in them is dropped
  // here, before this test's scene exists.
  PageFrameworkTest() : engine(clock) {
    engine::Log::instance().set_echo(false);
    engine::Log::instance().take();
    Samples::Journal().clear();
    engine.tree().register_scene("Pages", [](engine::SceneTree& tree) {
      engine::Layout::read_scene(kFolder / "Pages.json", Types()).build_scene(tree);
    });
  }

  /// Loads the layout, runs its first frame and forgets what that logged.
  void Load(bool with_templates = true) {
    // The manager gets a pointer to a member of the fixture, so it must not load templates through
    // it once the fixture is gone. It is set before the scene loads; with false the manager is
    // left as it was.
    if (with_templates) {
      Manager().m_Templates = &templates;
    }
    engine.tree().load_scene("Pages");
    engine.run_frame();
    // Anything journalled or logged during set-up is lost here. A test that checks the faults of
    // set-up has to load its scene itself, as the one with the "Built" scene does.
    Samples::Journal().clear();
    engine::Log::instance().take();
  }
  static UIManager& Manager() { return UIManager::Instance(); }
  // Throws for an unknown path, so a mistyped one fails the test by name instead of dereferencing
  // null. To check that a node is gone, the tests use find or child, which give null.
  engine::Node& Node(std::string_view path) {
    engine::Node* node = engine.tree().find(path);
    if (node == nullptr) {
      throw std::logic_error("no node " + std::string(path));
    }
    return *node;
  }
  // Hands over the entries and leaves the journal empty, so each check sees just what happened
  // since the previous take.
  static Journal TakeJournal() { return std::exchange(Samples::Journal(), {}); }
  static std::vector<std::string> TakeLog() { return engine::Log::instance().take(); }
  static std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (const auto& [key, page] : Manager().allUIs()) {
      keys.push_back(key);
    }
    return keys;
  }
  static UIBase* Current() { return Manager().currentNormalUI.get(); }
  template <class T>
  static UIBase* Registered() {
    // Looks the page up under the same class key the manager uses; null means that no page of that
    // class is registered.
    const auto it = Manager().allUIs().find(UIClassName<T>());
    return it == Manager().allUIs().end() ? nullptr : it->second.get();
  }

  // Must stay above the engine, which takes the clock in its constructor: members are initialised
  // in the order of declaration.
  engine::ManualClock clock;
  engine::Engine engine;
  engine::Templates templates{kFolder / "prefabs", Types()};
};

TEST_F(PageFrameworkTest, TheRootRegistersItsPagesByClassHidesThemAndHandsOverTheLayers) {
  Load();
  // Toast and Settings are missing because the layout has no page for them; later tests bring them
  // in from templates.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Samples::Banner", "Samples::Dialog", "Samples::Lobby", "Samples::Shop"}));
  for (const char* page : {"UI/Normal/Lobby", "UI/Normal/Shop (1)", "UI/Fixed/Banner", "UI/PopUp/Dialog"}) {
    EXPECT_FALSE(Node(page).active_self()) << page;
  }
  // A node named with parentheses is keyed by its class all the same.
  EXPECT_EQ(&Registered<Samples::Shop>()->node(), &Node("UI/Normal/Shop (1)"));
  EXPECT_EQ(Manager().root, &Node("UI"));
  EXPECT_EQ(Manager().normalRoot, &Node("UI/Normal"));
  EXPECT_EQ(Manager().fixedRoot, &Node("UI/Fixed"));
  EXPECT_EQ(Manager().popupRoot, &Node("UI/PopUp"));
  EXPECT_EQ(Manager().uiCamera, &Node("UICamera"));
  EXPECT_EQ(Current(), nullptr);
}

TEST_F(PageFrameworkTest, ANormalPageHidesTheNormalPageBeforeItWhileFixedAndPopUpPagesHideNothing) {
  Load();
  Manager().Show<Samples::Lobby>();
  EXPECT_EQ(TakeJournal(), (Journal{"Lobby.Show", "Lobby.Refresh"}));
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"ShowLobby"});

  Manager().Show<Samples::Banner>();
  Manager().Show<Samples::Dialog>();
  EXPECT_EQ(TakeJournal(), (Journal{"Banner.Show", "Banner.Refresh", "Dialog.Show", "Dialog.Refresh"}));
  EXPECT_TRUE(Node("UI/Normal/Lobby").active_self());
  // Showing a fixed or pop-up page leaves the current page alone, as only the normal layer has
  // one.
  EXPECT_EQ(Current(), Registered<Samples::Lobby>());

  Manager().Show<Samples::Shop>();
  // The old page is hidden before the new one is shown, and the order of the journal entries pins
  // that down.
  EXPECT_EQ(TakeJournal(), (Journal{"Lobby.Hide", "Shop (1).Show", "Shop (1).Refresh"}));
  EXPECT_FALSE(Node("UI/Normal/Lobby").active_self());
  EXPECT_TRUE(Node("UI/Normal/Shop (1)").active_self());
  EXPECT_TRUE(Node("UI/Fixed/Banner").active_self());
  EXPECT_TRUE(Node("UI/PopUp/Dialog").active_self());
  EXPECT_EQ(Current(), Registered<Samples::Shop>());

  // The current page shown again is hidden and shown again.
  Manager().Show<Samples::Shop>();
  EXPECT_EQ(TakeJournal(), (Journal{"Shop (1).Hide", "Shop (1).Show", "Shop (1).Refresh"}));
  EXPECT_TRUE(Node("UI/Normal/Shop (1)").active_self());
}

TEST_F(PageFrameworkTest, AClassWithoutAPageIsReportedAndChangesNothing) {
  Load();
  Manager().Show<Samples::Lobby>();
  TakeJournal();
  TakeLog();
  Manager().Show<Samples::Toast>();
  Manager().Refresh<Samples::Toast>();
  Manager().Destroy<Samples::Toast>();
  // Three calls give one line: Show reports the missing class, while Refresh and Destroy pass over
  // it silently.
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"Samples::Toast" + std::string(kMissing)});
  EXPECT_TRUE(TakeJournal().empty());
  // The failed Show did not hide Lobby first, so the user would still have a page in front of
  // them.
  EXPECT_EQ(Current(), Registered<Samples::Lobby>());
  EXPECT_EQ(Keys().size(), 4U);
}

TEST_F(PageFrameworkTest, RefreshReachesOnlyThePageAndDestroyForgetsIt) {
  Load();
  // Dialog has not been shown yet, so a refresh reaches a hidden page too and does not show it.
  Manager().Refresh<Samples::Dialog>();
  EXPECT_EQ(TakeJournal(), Journal{"Dialog.Refresh"});

  Manager().Show<Samples::Lobby>();
  Manager().Destroy<Samples::Lobby>();
  engine.run_frame();
  EXPECT_EQ(engine.tree().find("UI/Normal/Lobby"), nullptr);
  EXPECT_EQ(Registered<Samples::Lobby>(), nullptr);
  TakeJournal();
  TakeLog();

  // The destroyed page was current: the next normal page does not try to hide it.
  Manager().Show<Samples::Shop>();
  EXPECT_EQ(TakeJournal(), (Journal{"Shop (1).Show", "Shop (1).Refresh"}));
  Manager().Show<Samples::Lobby>();
  // The log was last emptied before Shop was shown, so it holds both calls: the success with the
  // node's name, the failure with the class name.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"ShowShop (1)", "Samples::Lobby" + std::string(kMissing)}));
}

TEST_F(PageFrameworkTest, ATemplateIsLoadedOnceIntoItsLayerKeepingItsOwnPlacement) {
  struct Row {
    UIType type;
    const char* layer;
  };
  // The rows share one scene, so each must destroy its Toast before the next can load it afresh.
  // The type None puts the page directly under the UI node.
  const Row rows[] = {
      {UIType::PopUp, "UI/PopUp"}, {UIType::Normal, "UI/Normal"}, {UIType::Fixed, "UI/Fixed"}, {UIType::None, "UI"}};
  Load();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.layer);
    Manager().Show<Samples::Toast>("Prefab/Toast", row.type);
    engine::Node* toast = Node(row.layer).child("Toast");
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->active_self());
    // Position, scale and size are the template's own values; attaching the page to its layer must
    // not reset them.
    EXPECT_EQ(toast->position(), (engine::Vec3{120.0F, -340.0F, 5.0F}));
    EXPECT_EQ(toast->scale(), (engine::Vec3{1.5F, 0.75F, 1.0F}));
    EXPECT_EQ(toast->size(), (engine::Vec2{600.0F, 140.0F}));
    EXPECT_EQ(&Registered<Samples::Toast>()->node(), toast);
    EXPECT_EQ(TakeJournal(), (Journal{"Toast.Show", "Toast.Refresh"}));

    // Registered now: the arguments are not used and nothing is loaded again.
    const std::size_t children = Node(row.layer).children().size();
    // Deliberately different arguments: if they were used, the journal would name Settings instead
    // of Toast.
    Manager().Show<Samples::Toast>("Prefab/Settings", UIType::None);
    EXPECT_EQ(Node(row.layer).children().size(), children);
    EXPECT_EQ(TakeJournal(), (Journal{"Toast.Show", "Toast.Refresh"}));

    Manager().Destroy<Samples::Toast>();
    engine.run_frame();
    EXPECT_EQ(Node(row.layer).child("Toast"), nullptr);
  }
}

TEST_F(PageFrameworkTest, ANormalPageLoadedFromATemplateLeavesThePageBeforeItShownAndCurrent) {
  Load();
  Manager().Show<Samples::Lobby>();
  TakeJournal();
  Manager().Show<Samples::Settings>("Prefab/Settings", UIType::Normal);
  // There is no "Lobby.Hide" here: the first show from a template skips the rule of the normal
  // layer, so two normal pages are active at once.
  EXPECT_EQ(TakeJournal(), (Journal{"Settings.Show", "Settings.Refresh"}));
  EXPECT_TRUE(Node("UI/Normal/Lobby").active_self());
  EXPECT_EQ(Current(), Registered<Samples::Lobby>());
  // Once registered, the plain form follows the layer rule.
  Manager().Show<Samples::Settings>();
  // Settings was already active but not current, so Lobby is the page that gets hidden and
  // Settings has no Hide entry.
  EXPECT_EQ(TakeJournal(), (Journal{"Lobby.Hide", "Settings.Show", "Settings.Refresh"}));
}

TEST_F(PageFrameworkTest, ATemplateThatYieldsNoPageOfTheClassIsLoggedAndNothingIsRegistered) {
  struct Row {
    const char* name;
    const char* path;
    UIType type;
    const char* fault;
  };
  const Row rows[] = {
      {"no such template", "Prefab/Missing", UIType::PopUp, "Missing.json"},
      {"a template without a page", "Prefab/Plain", UIType::PopUp, "the template holds no page of that class"},
      {"a page of another class", "Prefab/Settings", UIType::PopUp, "the template holds no page of that class"},
      {"a layer that does not exist", "Prefab/Toast", static_cast<UIType>(7), "no node for layer 7"},
  };
  Load();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Manager().Show<Samples::Toast>(row.path, row.type);
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1U);
    // With a start position of 0, rfind can match only at the beginning, which makes this a test
    // for a prefix.
    EXPECT_EQ(log[0].rfind("UIManager: page Samples::Toast from " + std::string(row.path) + ": ", 0), 0U) << log[0];
    EXPECT_NE(log[0].find(row.fault), std::string::npos) << log[0];
    EXPECT_EQ(Registered<Samples::Toast>(), nullptr);
    EXPECT_EQ(Keys().size(), 4U);
    EXPECT_TRUE(TakeJournal().empty());
  }
  // Every layer holds only what the layout gave it.
  const std::pair<const char*, std::size_t> layers[] = {{"UI", 3}, {"UI/Normal", 2}, {"UI/Fixed", 1}, {"UI/PopUp", 1}};
  for (const auto& [layer, children] : layers) {
    EXPECT_EQ(Node(layer).children().size(), children) << layer;
  }
}

TEST_F(PageFrameworkTest, WithoutTemplatesAPageCannotBeLoaded) {
  Load(false);
  Manager().Show<Samples::Toast>("Prefab/Toast", UIType::PopUp);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"UIManager: page Samples::Toast from Prefab/Toast: no templates to load it from"});
  EXPECT_EQ(Registered<Samples::Toast>(), nullptr);
}

TEST_F(PageFrameworkTest, AnEmptyOrRepeatedEntryOfTheRootIsLoggedAndSkippedAndTheRestIsSetUp) {
  engine.tree().register_scene("Built", [](engine::SceneTree& tree) {
    engine::Node& ui = tree.add_root("UI");
    engine::Node& lobby = ui.add_child("Lobby");
    engine::Node& copy = ui.add_child("Lobby (1)");
    engine::Node& dialog = ui.add_child("Dialog");
    UIRoot& root = ui.add_component<UIRoot>();
    // The list is handled in order, so of two pages of one class the first keeps the key: "Lobby"
    // is registered and "Lobby (1)" is skipped. The empty entry at index 0 does not stop the rest.
    root.m_AllUIs = {nullptr, &lobby.add_component<Samples::Lobby>(), &copy.add_component<Samples::Lobby>(),
                     &dialog.add_component<Samples::Dialog>()};
    // One node may serve as every layer. The camera is left unset, and the manager's stays null.
    root.root = &ui;
    root.normalRoot = &ui;
    root.fixedRoot = &ui;
    root.popupRoot = &ui;
  });
  engine.tree().load_scene("Built");
  engine.run_frame();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                           "UIRoot: entry 0 of m_AllUIs is empty; skipped",
                           "UIRoot: UI/Lobby (1): a page of class Samples::Lobby is registered already; skipped",
                       }));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Samples::Dialog", "Samples::Lobby"}));
  EXPECT_EQ(&Registered<Samples::Lobby>()->node(), &Node("UI/Lobby"));
  EXPECT_FALSE(Node("UI/Lobby").active_self());
  EXPECT_FALSE(Node("UI/Dialog").active_self());
  // A skipped page is not hidden either, so the duplicate stays visible on the screen.
  EXPECT_TRUE(Node("UI/Lobby (1)").active_self());
  EXPECT_EQ(Manager().popupRoot, &Node("UI"));
  EXPECT_EQ(Manager().uiCamera, nullptr);
}

TEST_F(PageFrameworkTest, ALayoutNamesThePageLayerByName) {
  const engine::FieldInfo* type = Types().find("Samples.Dialog")->field("type");
  ASSERT_NE(type, nullptr);
  // The match is exact: "Popup" differs from PopUp by one capital, and a number is refused both as
  // text and as a value.
  for (const char* refused : {"Popup", "2", ""}) {
    EXPECT_THROW(type->check(engine::LayoutValue{std::string(refused)}), engine::LayoutValueError) << refused;
  }
  EXPECT_THROW(type->check(engine::LayoutValue{2.0}), engine::LayoutValueError);
  Load();
  EXPECT_EQ(Registered<Samples::Dialog>()->type, UIType::PopUp);
  EXPECT_EQ(Registered<Samples::Banner>()->type, UIType::Fixed);
  EXPECT_EQ(Registered<Samples::Lobby>()->type, UIType::Normal);
}

}  // namespace
