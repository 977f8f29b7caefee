/*
 * Checks how a JSON scene layout becomes a node tree with widgets, bound component fields and
 * button operations. Each test writes layout text to its own temporary folder, then either loads
 * it straight into a tree or reads it first into a form and builds from that, using a registry of
 * small test components. The good layout is checked node by node, through the fields the
 * components received and through the calls that button clicks leave behind. The broken ones run
 * as a table, where each row pairs a faulty text with the exact error expected. Last comes the
 * list of pictures that a layout refers to.
 */
#include <gtest/gtest.h>

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/layout/layout.hpp"
#include "engine/layout/scene_layout.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/ui/widgets.hpp"

namespace {

namespace fs = std::filesystem;

// A component that a reference field can ask for.
class LayoutTarget : public engine::Component {};

// Has a field of every kind and two bindable operations; records what it was given.
class LayoutProbe : public engine::Component {
 public:
  // The pointers start out null and the values at zero, empty or false, so a test can tell a field
  // the layout set from one it left out.
  engine::Label* m_Title = nullptr;
  engine::Image* m_Ring = nullptr;
  engine::Node* m_Panel = nullptr;
  // Filled in the order of the layout's list, not in tree order; the good layout lists Tab1 before
  // Tab0 to show the difference.
  std::vector<engine::Label*> m_Tabs;
  LayoutTarget* m_Target = nullptr;
  std::int32_t m_Count = 0;
  std::string m_Name;
  bool m_Enabled = false;
  float m_Speed = 0.0F;

  // Notes whether the label was already bound when awake ran. Checking m_Title after the load
  // could not show this, because by then it is set whichever came first.
  void awake() override { title_set_at_awake = m_Title != nullptr; }
  void ClickConnect() { calls.push_back("ClickConnect"); }
  // Puts the argument into the record, so that a test sees both which operation ran and what
  // number reached it: an argument of 2 leaves "ClickTab 2".
  void ClickTab(std::int32_t index) { calls.push_back("ClickTab " + std::to_string(index)); }

  // Operations append here in the order they run. The m_Readout entry of the registry reports this
  // list's size.
  std::vector<std::string> calls;
  // Stays empty until awake runs, so a component that never woke differs from one that woke with
  // no title (false).
  std::optional<bool> title_set_at_awake;
};

// Needs a label, a target component and a list; a layout must give all three.
class LayoutNeeds : public engine::Component {
 public:
  // Registered without a presence argument, which makes all three fields required: leaving one out
  // fails the load, as the RequiredReferenceLeftOut row shows for this one.
  engine::Label* m_Title = nullptr;
  LayoutTarget* m_Target = nullptr;
  // Required means that the layout must mention the list, not that the list must hold something:
  // "m_Items": [] is accepted, while no m_Items at all is an error.
  std::vector<engine::Node*> m_Items;
};

// A component class the registry does not know, and one that refers to it.
class LayoutUnnamed : public engine::Component {};
class LayoutWantsUnnamed : public engine::Component {
 public:
  // The layout can name a node for this field, but the loader has no registered name for the class
  // it needs. The error therefore says "no component of the needed kind" where a registered class
  // would be named, as in "has no LayoutTarget".
  LayoutUnnamed* m_Other = nullptr;
};

// LayoutProbe's references are all optional, so that its rows can give one field at a time; LayoutNeeds
// holds the required ones.
engine::ComponentTypes probe_types() {
  // Passed to every reference of LayoutProbe. Without it the rows that set a single field would
  // fail on a missing required reference before reaching the fault they are meant to show.
  constexpr engine::Presence optional = engine::Presence::optional;
  engine::ComponentTypes types;
  types.add(engine::Describe<LayoutTarget>("LayoutTarget").done());
  // The strings are the names layouts use for fields and operations, and the error texts in the
  // table repeat them, so a rename must be made in both places. The readout is known by name but
  // has no member to write to, so a layout that gives it a value is refused. ClickTab takes an int
  // and its button needs "arg"; ClickConnect takes nothing and its button must not have one.
  types.add(engine::Describe<LayoutProbe>("LayoutProbe")
                .ref("m_Title", &LayoutProbe::m_Title, optional)
                .ref("m_Ring", &LayoutProbe::m_Ring, optional)
                .ref("m_Panel", &LayoutProbe::m_Panel, optional)
                .refs("m_Tabs", &LayoutProbe::m_Tabs, optional)
                .ref("m_Target", &LayoutProbe::m_Target, optional)
                .value("m_Count", &LayoutProbe::m_Count)
                .value("m_Name", &LayoutProbe::m_Name)
                .value("m_Enabled", &LayoutProbe::m_Enabled)
                .value("m_Speed", &LayoutProbe::m_Speed)
                .readout<int>("m_Readout", [](const LayoutProbe& p) { return static_cast<int>(p.calls.size()); })
                .op("ClickConnect", &LayoutProbe::ClickConnect)
                .op("ClickTab", &LayoutProbe::ClickTab)
                .done());
  types.add(engine::Describe<LayoutNeeds>("LayoutNeeds")
                .ref("m_Title", &LayoutNeeds::m_Title)
                .ref("m_Target", &LayoutNeeds::m_Target)
                .refs("m_Items", &LayoutNeeds::m_Items)
                .done());
  // LayoutUnnamed must stay out of the registry: the ReferenceToUnregisteredComponent row depends
  // on this field's class having no name there.
  types.add(engine::Describe<LayoutWantsUnnamed>("LayoutWantsUnnamed").ref("m_Other", &LayoutWantsUnnamed::m_Other).done());
  return types;
}

// A folder of its own for each test's layout files.
class LayoutFiles {
 public:
  // Names the folder after the running test, so it must be constructed while a test runs:
  // googletest gives no current test info at other times. As a fixture member it meets that
  // condition.
  LayoutFiles() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterized tests have slashes in their names, which would make nested folders.
    // "Faults/BrokenLayoutTest" with a test ending in "/MissingFile" becomes one name that starts
    // with "Faults_BrokenLayoutTest_" and ends in "_MissingFile".
    std::replace(name.begin(), name.end(), '/', '_');
    // The process id keeps test programs that run at the same time out of each other's folders;
    // the test name does the same for tests within one program.
    dir_ = fs::temp_directory_path() / ("vpnui_layout_" + std::to_string(::getpid())) / name;
    fs::create_directories(dir_);
  }
  // Removes the folder with whatever is left in it, so a test may delete some of its files itself
  // beforehand.
  ~LayoutFiles() { fs::remove_all(dir_); }
  // The destructor deletes the folder, so a copy going out of scope would take the files away from
  // the object that is still in use.
  LayoutFiles(const LayoutFiles&) = delete;
  LayoutFiles& operator=(const LayoutFiles&) = delete;

  // Replaces a file of the same name, which the rebuild test uses to change a scene on disk.
  // Returns the full path, the same text that errors are expected to start with.
  std::string write(const std::string& name, const std::string& text) const {
    const fs::path file = dir_ / name;
    // The stream is a temporary that closes at the end of this statement, so the whole text is in
    // the file before the path is returned. Binary mode writes the bytes unchanged.
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  // Only forms the path and creates nothing, which is how the missing-file row gets the name of a
  // file that does not exist.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

// Several details here carry a test. The buttons come before the node that holds their component,
// so a binding has to be resolved across the whole scene. "Canvas/List/0" picks a child by its
// index instead of its name. Page refers to a component on itself, and Second holds another
// LayoutProbe with no fields, so that defaults and the choice between two components of one type
// can be seen.
constexpr const char* kGoodLayout = R"({
  "roots": [
    {
      "name": "Canvas", "size": [1080, 1920],
      "children": [
        { "name": "Title", "position": [10, 20], "size": [600, 100],
          "label": { "text": "状态 on", "color": [63, 122, 255, 128], "size": 48, "align": "left", "valign": "top",
                     "wrap": true, "bold": true } },
        { "name": "Ring", "position": [1, 2, 3], "scale": 1.5, "active": false,
          "image": { "picture": "Texture/UI/progress_ring", "color": [255, 0, 0], "fill": "radial", "amount": 0.25,
                     "blocks_taps": false, "solid": true } },
        { "name": "List", "scale": [2, 3], "vertical_layout": { "spacing": 12, "padding": 30 },
          "children": [ { "name": "Tab0", "label": { "text": "Auto" } }, { "name": "Tab1", "label": { "text": "UDP" } } ] },
        { "name": "Connect", "button": { "op": "LayoutProbe.ClickConnect" } },
        { "name": "Tab", "button": { "op": "LayoutProbe.ClickTab", "arg": 2 } },
        { "name": "Page",
          "components": {
            "LayoutTarget": {},
            "LayoutProbe": { "m_Title": "Canvas/Title", "m_Ring": "Canvas/Ring", "m_Panel": "Canvas/List",
                             "m_Tabs": ["Canvas/List/Tab1", "Canvas/List/0"], "m_Target": "Canvas/Page",
                             "m_Count": -3, "m_Name": "home", "m_Enabled": true, "m_Speed": 0.5 } } },
        { "name": "Second", "components": { "LayoutProbe": {} } }
      ]
    },
    { "name": "Overlay" }
  ]
})";

// Keeps the order of the given list, so comparing the result checks the order of the nodes as well
// as which ones are there.
std::vector<std::string> names(const std::vector<engine::Node*>& nodes) {
  std::vector<std::string> out;
  for (const engine::Node* n : nodes) {
    out.push_back(n->name());
  }
  return out;
}

// Looks at direct children only; grandchildren need a call of their own, as the test makes for
// Canvas/List.
std::vector<std::string> child_names(const engine::Node& node) {
  std::vector<std::string> out;
  for (const auto& c : node.children()) {
    out.push_back(c->name());
  }
  return out;
}

class LayoutLoaderTest : public ::testing::Test {
 protected:
  const engine::ComponentTypes types = probe_types();
  LayoutFiles files;
  // Must stand above engine: members are constructed in the order they are declared, and engine is
  // initialized from this clock. Destruction runs the other way, so the clock also outlives the
  // engine.
  engine::ManualClock clock{60};
  engine::Engine engine{clock};
};

// A program builds each scene once: a scene layout given its file builds the first time from the form read
// at the start (whatever the file holds by then), lets go of it, and reads the file for a later build, with
// the copies of a builder sharing that; one given only a layout builds from it every time.
TEST_F(LayoutLoaderTest, ASceneLayoutBuildsOnceFromItsFormThenFromItsFileReadAgain) {
  // Gives a scene with a single named root, so the root's name alone tells which version of the
  // file a build came from.
  const auto scene_of = [](const char* root) { return std::string(R"({"roots": [{"name": ")") + root + R"("}]})"; };
  const std::string file = files.write("Scene.json", scene_of("First"));
  const engine::Layout read = engine::Layout::read_scene(file, types);
  const engine::SceneLayout once(read, file, types);
  const engine::SceneLayout kept(read);
  // The file changes after both scene layouts are made but before anything is built. A build that
  // shows "First" can therefore only come from the form in memory, and one that shows "Second"
  // only from the file.
  files.write("Scene.json", scene_of("Second"));

  // The scene is registered with this copy, while the original is kept aside to check later that
  // both share one state.
  const engine::SceneLayout copy = once;
  engine.tree().register_scene("Once", [copy](engine::SceneTree& tree) { copy.build_scene(tree); });
  engine.tree().register_scene("Kept", [kept](engine::SceneTree& tree) { kept.build_scene(tree); });
  // Loads the scene and gives the names of the roots then in the tree. The expected lists have one
  // name each, so this also checks that a load replaces the scene before it.
  const auto shown = [&](const char* scene) {
    engine.tree().load_scene(scene);
    return names(engine.tree().roots());
  };
  // The order of these calls matters: the first build of "Once" uses up its form, and the second
  // has to go to the file. Loading "Kept" in between shows that it is not affected by that.
  EXPECT_EQ(shown("Once"), std::vector<std::string>{"First"}) << "the form read at the start";
  EXPECT_EQ(shown("Kept"), std::vector<std::string>{"First"});
  EXPECT_EQ(shown("Once"), std::vector<std::string>{"Second"}) << "the file read again";
  // The original has not built anything itself up to here. If the copies did not share their state
  // it would still hold its form and show "First".
  engine::SceneTree other;
  once.build_scene(other);
  EXPECT_EQ(names(other.roots()), std::vector<std::string>{"Second"}) << "a copy lets go of the form with the others";
  EXPECT_EQ(shown("Kept"), std::vector<std::string>{"First"}) << "a kept layout builds from its form every time";

  // With the form already gone, the file is the only source left, so the next build has to fail
  // with an error that names it.
  fs::remove(file);
  engine::SceneTree gone;
  try {
    once.build_scene(gone);
    // This does not throw, so it cannot land in the catch below; it only records that the build
    // went through.
    ADD_FAILURE() << "a build from a file that is gone must throw";
  } catch (const engine::LayoutError& e) {
    EXPECT_NE(std::string(e.what()).find("Scene.json"), std::string::npos) << e.what();
  }
}

TEST_F(LayoutLoaderTest, BuildsTheTreeWithWidgetsAndDefaults) {
  const std::string file = files.write("Good.json", kGoodLayout);
  engine.tree().register_scene("Good", [this, file](engine::SceneTree& tree) { engine::load_layout(file, types, tree); });
  engine.tree().load_scene("Good");

  engine::SceneTree& tree = engine.tree();
  EXPECT_EQ(names(tree.roots()), (std::vector<std::string>{"Canvas", "Overlay"}));
  engine::Node& canvas = *tree.find("Canvas");
  EXPECT_EQ(child_names(canvas), (std::vector<std::string>{"Title", "Ring", "List", "Connect", "Tab", "Page", "Second"}));
  EXPECT_EQ(canvas.size(), (engine::Vec2{1080, 1920}));

  const engine::Node& title = *tree.find("Canvas/Title");
  // Two numbers give x and y, and z becomes 0. Ring gives three, so its z is 2 places after its x:
  // [1, 2, 3] is taken as it stands.
  EXPECT_EQ(title.position(), (engine::Vec3{10, 20, 0}));
  EXPECT_EQ(title.scale(), (engine::Vec3{1, 1, 1}));
  const auto* label = title.get_component<engine::Label>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "状态 on");
  // Whole numbers 0-255 become fractions of 1: 63 gives about 0.247, 255 gives 1 and the alpha of
  // 128 gives about 0.502. Ring's colour has only three numbers, and its alpha becomes 1.
  EXPECT_EQ(label->color(), (engine::Color{63 / 255.0F, 122 / 255.0F, 1.0F, 128 / 255.0F}));
  EXPECT_EQ(label->font_size(), 48.0F);
  EXPECT_EQ(label->h_align(), engine::HAlign::left);
  EXPECT_EQ(label->v_align(), engine::VAlign::top);
  EXPECT_TRUE(label->wrap());
  EXPECT_TRUE(label->bold());

  const engine::Node& ring = *tree.find("Canvas/Ring");
  EXPECT_FALSE(ring.active_self());
  EXPECT_EQ(ring.position(), (engine::Vec3{1, 2, 3}));
  // A single number scales all three axes, so 1.5 gives 1.5 three times. List gives [2, 3], which
  // leaves z at 1, not at 0 as for a position.
  EXPECT_EQ(ring.scale(), (engine::Vec3{1.5F, 1.5F, 1.5F}));
  const auto* image = ring.get_component<engine::Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->picture(), "Texture/UI/progress_ring");
  EXPECT_EQ(image->color(), (engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(image->fill_method(), engine::FillMethod::radial);
  EXPECT_EQ(image->fill_amount(), 0.25F);
  EXPECT_FALSE(image->blocks_taps());
  EXPECT_TRUE(image->solid());

  const engine::Node& list = *tree.find("Canvas/List");
  EXPECT_EQ(list.scale(), (engine::Vec3{2, 3, 1}));
  const auto* stack = list.get_component<engine::VerticalLayout>();
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->spacing(), 12.0F);
  EXPECT_EQ(stack->padding_top(), 30.0F);
  EXPECT_EQ(child_names(list), (std::vector<std::string>{"Tab0", "Tab1"}));

  // A node that gives nothing but its name has the node's and widgets' defaults.
  const engine::Node& overlay = *tree.find("Overlay");
  EXPECT_TRUE(overlay.active_self());
  EXPECT_EQ(overlay.position(), (engine::Vec3{0, 0, 0}));
  EXPECT_EQ(overlay.scale(), (engine::Vec3{1, 1, 1}));
  EXPECT_EQ(overlay.size(), (engine::Vec2{0, 0}));
  EXPECT_TRUE(overlay.components().empty());
  const auto* plain = tree.find("Canvas/List/Tab0")->get_component<engine::Label>();
  // Compared with a freshly made label instead of fixed numbers, so the test holds when the
  // widget's defaults change and fails only if the loader writes something the layout did not
  // give.
  EXPECT_EQ(plain->color(), engine::Label{}.color());
  EXPECT_EQ(plain->font_size(), engine::Label{}.font_size());
}

TEST_F(LayoutLoaderTest, FieldsAreBoundBeforeComponentsAwake) {
  const std::string file = files.write("Good.json", kGoodLayout);
  engine.tree().register_scene("Good", [this, file](engine::SceneTree& tree) { engine::load_layout(file, types, tree); });
  engine.tree().load_scene("Good");
  engine::SceneTree& tree = engine.tree();

  const auto* probe = tree.find("Canvas/Page")->get_component<LayoutProbe>();
  ASSERT_NE(probe, nullptr);
  // The comparison fails both when awake saw no title and when awake did not run at all, since an
  // empty optional does not equal true.
  EXPECT_EQ(probe->title_set_at_awake, true);
  EXPECT_EQ(probe->m_Title, tree.find("Canvas/Title")->get_component<engine::Label>());
  EXPECT_EQ(probe->m_Ring, tree.find("Canvas/Ring")->get_component<engine::Image>());
  EXPECT_EQ(probe->m_Panel, tree.find("Canvas/List"));
  ASSERT_EQ(probe->m_Tabs.size(), 2U);
  EXPECT_EQ(probe->m_Tabs[0], tree.find("Canvas/List/Tab1")->get_component<engine::Label>());
  // The layout wrote this entry as "Canvas/List/0", the child at index 0, which is Tab0.
  EXPECT_EQ(probe->m_Tabs[1], tree.find("Canvas/List/Tab0")->get_component<engine::Label>());
  EXPECT_EQ(probe->m_Target, tree.find("Canvas/Page")->get_component<LayoutTarget>());
  EXPECT_EQ(probe->m_Count, -3);
  EXPECT_EQ(probe->m_Name, "home");
  EXPECT_TRUE(probe->m_Enabled);
  EXPECT_EQ(probe->m_Speed, 0.5F);

  // Fields the layout leaves out keep the component's own values.
  const auto* second = tree.find("Canvas/Second")->get_component<LayoutProbe>();
  // The layout mentions this component with an empty object, so nothing may have been written to
  // its fields.
  EXPECT_EQ(second->m_Title, nullptr);
  EXPECT_TRUE(second->m_Tabs.empty());
  EXPECT_EQ(second->m_Count, 0);
}

// Page and Second both hold a LayoutProbe, and a binding names only the type. Page comes first in
// the tree, so its component gets the clicks and the other one must record none.
TEST_F(LayoutLoaderTest, ButtonsInvokeTheFirstComponentOfTheirTypeWithTheirArgument) {
  const std::string file = files.write("Good.json", kGoodLayout);
  engine::load_layout(file, types, engine.tree());
  engine::SceneTree& tree = engine.tree();
  auto* first = tree.find("Canvas/Page")->get_component<LayoutProbe>();
  auto* second = tree.find("Canvas/Second")->get_component<LayoutProbe>();

  const auto* tab = tree.find("Canvas/Tab")->get_component<engine::Button>();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->binding(), "LayoutProbe.ClickTab");
  EXPECT_EQ(tab->argument(), 2);
  const auto* connect = tree.find("Canvas/Connect")->get_component<engine::Button>();
  EXPECT_EQ(connect->binding(), "LayoutProbe.ClickConnect");
  // A button without "arg" has no argument at all, which is not the same as an argument of 0.
  EXPECT_EQ(connect->argument(), std::nullopt);

  // The clicks alternate so that the record shows their order and that a button can be clicked
  // again with the same argument.
  tab->click();
  connect->click();
  tab->click();
  EXPECT_EQ(first->calls, (std::vector<std::string>{"ClickTab 2", "ClickConnect", "ClickTab 2"}));
  EXPECT_TRUE(second->calls.empty());
}

TEST_F(LayoutLoaderTest, ReadOnceBuildsIndependentScenes) {
  const std::string file = files.write("Good.json", kGoodLayout);
  const engine::Layout layout = engine::Layout::read_scene(file, types);
  // With the file gone, both loads below can only build from the layout that was read.
  fs::remove(file);
  engine.tree().register_scene("Good", [layout](engine::SceneTree& tree) { layout.build_scene(tree); });
  engine.tree().load_scene("Good");
  // Holding a shared pointer keeps the first scene's title alive through the second load.
  // Otherwise the new node could be given the same address, and the comparison of pointers would
  // prove nothing.
  const auto first_title = engine.tree().find("Canvas/Title")->shared_from_this();
  // Changes the built label only. If the change reached the layout's own form, the second scene
  // would show "changed" too.
  first_title->get_component<engine::Label>()->set_text("changed");
  engine.tree().load_scene("Good");
  engine::Node* title = engine.tree().find("Canvas/Title");
  EXPECT_NE(title, first_title.get());
  EXPECT_EQ(title->get_component<engine::Label>()->text(), "状态 on");
  // References are resolved anew for each build: the second probe must point to the second title,
  // not to the one from the first scene.
  EXPECT_EQ(engine.tree().find("Canvas/Page")->get_component<LayoutProbe>()->m_Title, title->get_component<engine::Label>());
}

TEST_F(LayoutLoaderTest, RequiredReferencesGivenBindAndARequiredListMayBeEmpty) {
  const std::string file = files.write(
      "Needs.json", R"({"roots": [{"name": "Canvas", "children": [{"name": "X", "label": {}, "components": {"LayoutTarget": {},
        "LayoutNeeds": {"m_Title": "Canvas/X", "m_Target": "Canvas/X", "m_Items": []}}}]}]})");
  engine::load_layout(file, types, engine.tree());
  engine::Node& x = *engine.tree().find("Canvas/X");
  const auto* needs = x.get_component<LayoutNeeds>();
  ASSERT_NE(needs, nullptr);
  EXPECT_EQ(needs->m_Title, x.get_component<engine::Label>());
  EXPECT_EQ(needs->m_Target, x.get_component<LayoutTarget>());
  EXPECT_TRUE(needs->m_Items.empty());
}

// ---- Broken layouts: each fails with one line naming the file, the node and the fault ----

// A scene whose root "Canvas" holds the given children.
std::string scene(const std::string& children) { return R"({"roots": [{"name": "Canvas", "children": [)" + children + "]}]}"; }

struct BrokenLayout {
  // Becomes the last part of the test's name, so it must be unique in the table and use only
  // letters, digits and underscores, as googletest requires.
  const char* name;
  std::optional<std::string> text;  // no text: the file does not exist
  std::string message;              // after "FILE: "
};

// Googletest finds this by argument lookup, so it must stay in the namespace of BrokenLayout. It
// prints the row's name in place of its raw contents.
void PrintTo(const BrokenLayout& row, std::ostream* out) { *out << row.name; }

// Takes the wording from simdjson, so the expected text follows the library's own message for the
// code.
std::string malformed(simdjson::error_code code) { return std::string("malformed JSON: ") + simdjson::error_message(code); }

// Stops with the node and its components still open. A row adds the field object and then two
// closing braces, so {"m_Count": 2.5}}} ends the fields, the components and the node.
const std::string kProbe = R"({"name": "X", "components": {"LayoutProbe": )";
// A node X with a label and a LayoutTarget, and a LayoutNeeds whose fields follow.
const std::string kNeeds = R"({"name": "X", "label": {}, "components": {"LayoutTarget": {}, "LayoutNeeds": )";

// Must stay below kProbe and kNeeds: these strings are initialized in order of definition within a
// file. A message starts with the node's path; a node without a usable name is given by its parent
// and index instead, as in "Canvas: children: item 0". Range rows sit past a type's limit: 1e39 is
// above the largest float (about 3.4e38) and 3000000000 is above the int32 maximum of 2147483647.
// Rows built on kNeeds leave out one required field at a time, and the one with no fields expects
// the first registered to be reported.
const BrokenLayout kBrokenLayouts[] = {
    {"MissingFile", std::nullopt, "cannot be opened: No such file or directory"},
    {"MalformedJson", R"({"roots": [{"name": "Canvas",}]})", malformed(simdjson::TAPE_ERROR)},
    {"TruncatedJson", R"({"roots": [)", malformed(simdjson::TAPE_ERROR)},
    {"TopIsNotAnObject", "[]", R"(expected an object with "roots")"},
    {"NoRoots", "{}", R"(expected "roots": a list of nodes)"},
    {"UnknownTopProperty", R"({"roots": [], "nodes": []})", R"(unknown property "nodes")"},
    {"RootIsNotANode", R"({"roots": [3]})", "roots: item 0: expected a node object"},
    {"NodeWithoutName", scene(R"({"size": [1, 1]})"), "Canvas: children: item 0: node has no name"},
    {"NameWithSlash", scene(R"({"name": "A/B"})"), R"(Canvas: children: item 0: name: expected a text without "/")"},
    {"UnknownNodeProperty", scene(R"({"name": "X", "colour": [1, 2, 3]})"), R"(Canvas/X: unknown property "colour")"},
    {"ControlCharactersFromTheFileAreEscaped", scene(R"({"name": "X\nY", "posi\u001btion": [1, 2]})"),
     R"(Canvas/X\nY: unknown property "posi\x1btion")"},
    {"PropertyGivenTwice", scene(R"({"name": "X", "size": [1, 1], "size": [2, 2]})"), R"(Canvas/X: property "size" given twice)"},
    {"ChildrenNotAList", scene(R"({"name": "X", "children": {}})"), "Canvas/X: children: expected a list of nodes"},
    {"ActiveNotBoolean", scene(R"({"name": "X", "active": "yes"})"), "Canvas/X: active: expected true or false"},
    {"PositionTooShort", scene(R"({"name": "X", "position": [1]})"), "Canvas/X: position: expected [x, y] or [x, y, z]"},
    {"PositionOutOfRange", scene(R"({"name": "X", "position": [1e39, 0]})"), "Canvas/X: position: expected [x, y] or [x, y, z]"},
    {"ScaleNotNumbers", scene(R"({"name": "X", "scale": ["2"]})"), "Canvas/X: scale: expected a number, [x, y] or [x, y, z]"},
    {"NegativeSize", scene(R"({"name": "X", "size": [-1, 2]})"), "Canvas/X: size: expected [width, height] of numbers 0 or more"},
    {"UnknownLabelProperty", scene(R"({"name": "X", "label": {"colour": [0, 0, 0]}})"), R"(Canvas/X: label: unknown property "colour")"},
    {"LabelColorOutOfRange", scene(R"({"name": "X", "label": {"color": [256, 0, 0]}})"),
     "Canvas/X: label: color: expected [r, g, b] or [r, g, b, a] of whole numbers 0-255"},
    {"LabelColorFraction", scene(R"({"name": "X", "label": {"color": [0.5, 0, 0, 255]}})"),
     "Canvas/X: label: color: expected [r, g, b] or [r, g, b, a] of whole numbers 0-255"},
    {"LabelSizeZero", scene(R"({"name": "X", "label": {"size": 0}})"), "Canvas/X: label: size: expected a number above 0"},
    {"LabelBadAlign", scene(R"({"name": "X", "label": {"align": "middle"}})"),
     R"(Canvas/X: label: align: expected one of "left", "center", "right")"},
    {"LabelTextNotText", scene(R"({"name": "X", "label": {"text": 5}})"), "Canvas/X: label: text: expected a text"},
    {"LabelBoldNotBoolean", scene(R"({"name": "X", "label": {"bold": "yes"}})"), "Canvas/X: label: bold: expected true or false"},
    {"LabelBadVerticalAlign", scene(R"({"name": "X", "label": {"valign": "center"}})"),
     R"(Canvas/X: label: valign: expected one of "top", "middle", "bottom")"},
    {"LabelAlphaIsNoLayoutProperty", scene(R"({"name": "X", "label": {"alpha": 0.5}})"),
     R"(Canvas/X: label: unknown property "alpha")"},
    {"UnknownImageProperty", scene(R"({"name": "X", "image": {"sprite": "a"}})"), R"(Canvas/X: image: unknown property "sprite")"},
    {"ImageAmountOutOfRange", scene(R"({"name": "X", "image": {"amount": 1.5}})"), "Canvas/X: image: amount: expected a number from 0 to 1"},
    {"ImageBlocksTapsNotBoolean", scene(R"({"name": "X", "image": {"blocks_taps": 0}})"),
     "Canvas/X: image: blocks_taps: expected true or false"},
    {"ImagePictureNotText", scene(R"({"name": "X", "image": {"picture": ["a"]}})"), "Canvas/X: image: picture: expected a text"},
    {"ImageBadFill", scene(R"({"name": "X", "image": {"fill": "spiral"}})"),
     R"(Canvas/X: image: fill: expected one of "none", "horizontal", "vertical", "radial")"},
    {"UnknownButtonProperty", scene(R"({"name": "X", "button": {"action": "LayoutProbe.ClickConnect"}})"),
     R"(Canvas/X: button: unknown property "action")"},
    {"UnknownVerticalLayoutProperty", scene(R"({"name": "X", "vertical_layout": {"gap": 3}})"),
     R"(Canvas/X: vertical_layout: unknown property "gap")"},
    {"VerticalLayoutSpacingNotNumber", scene(R"({"name": "X", "vertical_layout": {"spacing": "wide"}})"),
     "Canvas/X: vertical_layout: spacing: expected a number"},
    {"WidgetNotAnObject", scene(R"({"name": "X", "label": "Connect"})"), "Canvas/X: label: expected an object"},
    {"UnknownComponent", scene(R"({"name": "X", "components": {"Nope": {}}})"), R"(Canvas/X: unknown component "Nope")"},
    {"ComponentGivenTwice", scene(R"({"name": "X", "components": {"LayoutTarget": {}, "LayoutTarget": {}}})"),
     R"(Canvas/X: component "LayoutTarget" given twice)"},
    {"UnknownField", scene(kProbe + R"({"m_Nope": 1}}})"), R"(Canvas/X: component LayoutProbe: unknown field "m_Nope")"},
    {"MissingNodeReference",
     R"({"roots": [{"name": "Canvas", "children": [{"name": "Pages", "children": [{"name": "MainView",
         "components": {"LayoutProbe": {"m_Panel": "Canvas/Pages/MainView/Nope"}}}]}]}]})",
     R"(Canvas/Pages/MainView: component LayoutProbe: field m_Panel: no node at "Canvas/Pages/MainView/Nope")"},
    {"MissingNodeInList", scene(R"({"name": "Tab", "label": {}}, )" + kProbe + R"({"m_Tabs": ["Canvas/Tab", "Canvas/Gone"]}}})"),
     R"(Canvas/X: component LayoutProbe: field m_Tabs: no node at "Canvas/Gone")"},
    {"ReferenceToNodeWithoutLabel", scene(kProbe + R"({"m_Title": "Canvas/X"}}})"),
     "Canvas/X: component LayoutProbe: field m_Title: node Canvas/X has no label"},
    {"ReferenceToNodeWithoutComponent", scene(kProbe + R"({"m_Target": "Canvas/X"}}})"),
     "Canvas/X: component LayoutProbe: field m_Target: node Canvas/X has no LayoutTarget"},
    {"ReferenceToUnregisteredComponent", scene(R"({"name": "X", "components": {"LayoutWantsUnnamed": {"m_Other": "Canvas/X"}}})"),
     "Canvas/X: component LayoutWantsUnnamed: field m_Other: node Canvas/X has no component of the needed kind"},
    {"RequiredReferenceLeftOut", scene(kNeeds + R"({"m_Target": "Canvas/X", "m_Items": []}}})"),
     "Canvas/X: component LayoutNeeds: field m_Title is required"},
    {"RequiredComponentReferenceLeftOut", scene(kNeeds + R"({"m_Title": "Canvas/X", "m_Items": []}}})"),
     "Canvas/X: component LayoutNeeds: field m_Target is required"},
    {"RequiredListLeftOut", scene(kNeeds + R"({"m_Title": "Canvas/X", "m_Target": "Canvas/X"}}})"),
     "Canvas/X: component LayoutNeeds: field m_Items is required"},
    {"RequiredFieldsOfAnEmptyComponent", scene(kNeeds + "{}}}"), "Canvas/X: component LayoutNeeds: field m_Title is required"},
    {"ReferenceNotAPath", scene(kProbe + R"({"m_Panel": 5}}})"), "Canvas/X: component LayoutProbe: field m_Panel: expected a node path"},
    {"ListNotAList", scene(kProbe + R"({"m_Tabs": "Canvas/X"}}})"),
     "Canvas/X: component LayoutProbe: field m_Tabs: expected a list of node paths"},
    {"ListItemNotAPath", scene(kProbe + R"({"m_Tabs": [1]}}})"),
     "Canvas/X: component LayoutProbe: field m_Tabs: item 0: expected a node path"},
    {"IntGivenText", scene(kProbe + R"({"m_Count": "three"}}})"),
     "Canvas/X: component LayoutProbe: field m_Count: expected a whole number in range"},
    {"IntOutOfRange", scene(kProbe + R"({"m_Count": 3000000000}}})"),
     "Canvas/X: component LayoutProbe: field m_Count: expected a whole number in range"},
    {"IntGivenFraction", scene(kProbe + R"({"m_Count": 2.5}}})"),
     "Canvas/X: component LayoutProbe: field m_Count: expected a whole number in range"},
    {"FloatOutOfRange", scene(kProbe + R"({"m_Speed": 1e300}}})"),
     "Canvas/X: component LayoutProbe: field m_Speed: expected a number in range"},
    {"BoolGivenNumber", scene(kProbe + R"({"m_Enabled": 1}}})"), "Canvas/X: component LayoutProbe: field m_Enabled: expected true or false"},
    {"TextGivenNumber", scene(kProbe + R"({"m_Name": 3}}})"), "Canvas/X: component LayoutProbe: field m_Name: expected a text"},
    {"ValueGivenNull", scene(kProbe + R"({"m_Name": null}}})"),
     "Canvas/X: component LayoutProbe: field m_Name: expected a number, a text or true/false"},
    {"ReadoutGivenValue", scene(kProbe + R"({"m_Readout": 1}}})"),
     "Canvas/X: component LayoutProbe: field m_Readout: this field cannot be set by a layout"},
    {"BindingUnknownComponent", scene(R"({"name": "X", "button": {"op": "Nope.Click"}})"), R"(Canvas/X: button: op: unknown component "Nope")"},
    {"BindingUnknownOperation", scene(R"({"name": "X", "button": {"op": "LayoutProbe.Nope"}})"),
     R"(Canvas/X: button: op: component LayoutProbe has no operation "Nope")"},
    {"BindingWithoutOperation", scene(R"({"name": "X", "button": {"op": "ClickConnect"}})"),
     R"(Canvas/X: button: op: expected "Component.Operation")"},
    {"BindingComponentNotInScene", scene(R"({"name": "X", "button": {"op": "LayoutProbe.ClickConnect"}})"),
     "Canvas/X: button: no component LayoutProbe in the scene"},
    {"BindingMissingArgument", scene(R"({"name": "X", "button": {"op": "LayoutProbe.ClickTab"}})"),
     R"(Canvas/X: button: LayoutProbe.ClickTab needs an int argument ("arg"))"},
    {"BindingArgumentNotTaken", scene(R"({"name": "X", "button": {"op": "LayoutProbe.ClickConnect", "arg": 1}})"),
     "Canvas/X: button: arg: LayoutProbe.ClickConnect takes no argument"},
    {"BindingArgumentNotWhole", scene(R"({"name": "X", "button": {"op": "LayoutProbe.ClickTab", "arg": 1.5}})"),
     "Canvas/X: button: arg: expected a whole number in range"},
    {"BindingArgumentWithoutOp", scene(R"({"name": "X", "button": {"arg": 1}})"), R"(Canvas/X: button: "arg" given without "op")"},
};

class BrokenLayoutTest : public ::testing::TestWithParam<BrokenLayout> {
 protected:
  const engine::ComponentTypes types = probe_types();
  LayoutFiles files;
  engine::ManualClock clock{60};
  engine::Engine engine{clock};
};

// Loads straight into an empty tree, so the check at the end can tell whether a failed load left
// any node behind.
TEST_P(BrokenLayoutTest, FailsWithOneLineNamingFileNodeAndFault) {
  const BrokenLayout& row = GetParam();
  // A row without text stands for a file that does not exist; its path is formed but nothing is
  // written.
  const std::string file = row.text ? files.write("Broken.json", *row.text) : files.path("Missing.json");
  try {
    engine::load_layout(file, types, engine.tree());
    // Ends the test here, because the message and the empty tree only make sense after a failure.
    FAIL() << "the layout loaded";
  } catch (const engine::LayoutError& error) {
    // Compares the whole message, so a change to any error wording in the loader also needs a
    // change in the table.
    EXPECT_EQ(std::string(error.what()), file + ": " + row.message);
    // Names taken from the file may hold line breaks. The row with "X\nY" expects the break
    // written out as a backslash and n, which keeps the message on one line.
    EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    EXPECT_EQ(error.file(), file);
  }
  // A failed load adds nothing to the scene.
  EXPECT_TRUE(engine.tree().roots().empty());
}

// Uses each row's name in place of a running number, so a single fault can be picked with a test
// filter, for example one ending in "/NoRoots".
INSTANTIATE_TEST_SUITE_P(Faults, BrokenLayoutTest, ::testing::ValuesIn(kBrokenLayouts),
                         [](const ::testing::TestParamInfo<BrokenLayout>& info) { return std::string(info.param.name); });

// Reading alone must already find the bad reference, with no scene being built. The parts carry no
// separators of their own; what() joins file, node path and fault with ": ", as the table's
// messages show.
TEST_F(LayoutLoaderTest, ErrorKeepsFileNodeAndFaultApart) {
  const std::string file = files.write("Broken.json", scene(kProbe + R"({"m_Panel": "Canvas/Nope"}}})"));
  try {
    (void)engine::Layout::read_scene(file, types);
    FAIL() << "the layout was read";
  } catch (const engine::LayoutError& error) {
    EXPECT_EQ(error.file(), file);
    EXPECT_EQ(error.node_path(), "Canvas/X");
    EXPECT_EQ(error.fault(), R"(component LayoutProbe: field m_Panel: no node at "Canvas/Nope")");
  }
}

}  // namespace

namespace {

// A display decodes a scene's pictures ahead from this list, so it must name every image's picture and
// nothing else, in tree order.
TEST_F(LayoutLoaderTest, PicturesNamesEveryImagesPictureInTreeOrder) {
  // Each node covers one case. Bare has an image with no picture and adds no entry, not even an
  // empty one. Name has a label whose text looks like a picture path and must not count. Icon is
  // inactive and two levels down but still counts, and it comes before Later because a node's
  // descendants are listed before its next sibling.
  const std::string file = files.write("Pictures.json", R"({
    "roots": [
      { "name": "Back", "image": { "picture": "Texture/UI/bg_splash" },
        "children": [
          { "name": "Bare", "image": { "color": [1, 2, 3] } },
          { "name": "Name", "label": { "text": "Texture/UI/not_a_picture" } },
          { "name": "Deep", "children": [ { "name": "Icon", "active": false, "image": { "picture": "Texture/UI/app_icon" } } ] }
        ] },
      { "name": "Later", "image": { "picture": "Texture/UI/bg_home" } }
    ]
  })");
  const engine::Layout layout = engine::Layout::read_scene(file, types);
  EXPECT_EQ(layout.pictures(),
            (std::vector<std::string>{"Texture/UI/bg_splash", "Texture/UI/app_icon", "Texture/UI/bg_home"}));
  // The good layout has one picture, on the inactive Ring, among labels, buttons and components
  // that must add nothing.
  EXPECT_TRUE(engine::Layout::read_scene(files.write("Good.json", kGoodLayout), types).pictures() ==
              std::vector<std::string>{"Texture/UI/progress_ring"});
}

}  // namespace
