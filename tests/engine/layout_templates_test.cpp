/*
 * Writes small JSON layouts into a temporary folder and instantiates them through
 * engine::Templates, checking what comes back. A prefab name such as "Prefab/Row" leads to
 * Row.json in the folder, and the result is a detached subtree that the caller later appends to
 * the scene tree. RowProbe is the observer: the layout fills its reference, the row's button calls
 * its operation, and its counters show which instance was reached. Failures are checked through
 * the exact LayoutError text, so a change of wording breaks these tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/layout/layout.hpp"
#include "engine/layout/templates.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/ui/widgets.hpp"

namespace {

namespace fs = std::filesystem;

// A row component: a reference into its own row and an operation its row's button is bound to.
class RowProbe : public engine::Component {
 public:
  // Filled from the layout's "components" entry; it points at a label inside the same instance and
  // does not own it.
  engine::Label* m_Title = nullptr;
  void awake() override { ++awakes; }
  void ClickRow(std::int32_t index) { clicks.push_back(index); }
  std::vector<std::int32_t> clicks;
  int awakes = 0;
};

// The strings given here are the ones the JSON must use: "RowProbe.ClickRow" in a button's op and
// "m_Title" as a key under the component.
engine::ComponentTypes row_probe_types() {
  engine::ComponentTypes types;
  types.add(engine::Describe<RowProbe>("RowProbe").ref("m_Title", &RowProbe::m_Title).op("ClickRow", &RowProbe::ClickRow).done());
  return types;
}

// The reference path "Row/Title" starts with the template's own root name, while the tests look
// the same node up as "Title" from the root.
constexpr const char* kRow = R"({
  "name": "Row", "size": [1000, 180],
  "button": { "op": "RowProbe.ClickRow", "arg": 7 },
  "components": { "RowProbe": { "m_Title": "Row/Title" } },
  "children": [ { "name": "Title", "label": { "text": "US" } } ]
})";

// The clock is declared before the engine because members are built in declaration order and the
// engine is constructed from it.
class TemplatesTest : public ::testing::Test {
 protected:
  TemplatesTest() {
    // The process id and the test name together keep tests that run in parallel from sharing, or
    // deleting, one another's files.
    dir = fs::temp_directory_path() / ("vpnui_templates_" + std::to_string(::getpid())) /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
  }
  ~TemplatesTest() override { fs::remove_all(dir); }
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete before a template reads it.
  void write(const std::string& name, const std::string& text) const { std::ofstream(dir / name, std::ios::binary) << text; }

  fs::path dir;
  const engine::ComponentTypes types = row_probe_types();
  engine::ManualClock clock{60};
  engine::Engine engine{clock};
};

TEST_F(TemplatesTest, EachInstanceIsAnIndependentSubtreeBoundToItself) {
  write("Row.json", kRow);
  engine::Templates templates(dir, types);
  engine::Node& list = engine.tree().add_root("List");
  const auto a = templates.instantiate("Prefab/Row");
  const auto b = templates.instantiate("Prefab/Row");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->parent(), nullptr);

  // Both probes come from one file, so the checks below compare identity: a reference resolved
  // into the wrong copy would still show the right text.
  auto* probe_a = a->get_component<RowProbe>();
  auto* probe_b = b->get_component<RowProbe>();
  ASSERT_NE(probe_a, nullptr);
  ASSERT_NE(probe_b, nullptr);
  EXPECT_EQ(probe_a->m_Title, a->find("Title")->get_component<engine::Label>());
  EXPECT_EQ(probe_b->m_Title, b->find("Title")->get_component<engine::Label>());
  EXPECT_NE(probe_a->m_Title, probe_b->m_Title);

  // Detached instances wake when the caller appends them, with their fields already set.
  EXPECT_EQ(probe_a->awakes, 0);
  list.add_child(a);
  list.add_child(b);
  EXPECT_EQ(probe_a->awakes, 1);
  EXPECT_EQ(probe_b->awakes, 1);

  // Changing one row's text and position must leave the other at the file's values, which rules
  // out nodes shared between instances.
  probe_a->m_Title->set_text("DE");
  a->set_position({0, 50, 0});
  EXPECT_EQ(probe_b->m_Title->text(), "US");
  EXPECT_EQ(b->position(), (engine::Vec3{0, 0, 0}));

  // The click on b carries the file's arg of 7 and must land in b's probe alone, though a has a
  // component of the same type.
  b->get_component<engine::Button>()->click();
  EXPECT_TRUE(probe_a->clicks.empty());
  EXPECT_EQ(probe_b->clicks, (std::vector<std::int32_t>{7}));
}

TEST_F(TemplatesTest, ReadsEachFileOnceAndKeepsWhatItRead) {
  write("Row.json", kRow);
  engine::Templates templates(dir, types);
  (void)templates.instantiate("Prefab/Row");
  // The new content is no layout, so a second read of the file could not yield the "US" row
  // expected below.
  write("Row.json", "not a layout");
  const auto again = templates.instantiate("Prefab/Row");
  EXPECT_EQ(again->find("Title")->get_component<engine::Label>()->text(), "US");
}

TEST_F(TemplatesTest, RefusesNamesOutsideTheFolderAndReportsMissingFiles) {
  write("Row.json", kRow);
  engine::Templates templates(dir, types);
  // Covers a foreign prefix, an empty name, a step to the parent folder, a nested folder and a
  // missing prefix. Row.json exists, so "Row" is refused for its form and not for want of a file.
  for (const std::string name : {"Texture/UI/app_icon", "Prefab/", "Prefab/../Row", "Prefab/a/Row", "Row"}) {
    SCOPED_TRACE(name);
    try {
      (void)templates.instantiate(name);
      ADD_FAILURE() << "instantiated";
    } catch (const engine::LayoutError& error) {
      EXPECT_EQ(std::string(error.what()), name + R"(: not a template name (expected "Prefab/NAME"))");
    }
  }

  const std::string missing = (dir / "Later.json").string();
  try {
    (void)templates.instantiate("Prefab/Later");
    ADD_FAILURE() << "instantiated";
  } catch (const engine::LayoutError& error) {
    EXPECT_EQ(std::string(error.what()), missing + ": cannot be opened: No such file or directory");
  }
  // A failed read is not kept: the file is read once it is there.
  write("Later.json", kRow);
  EXPECT_NE(templates.instantiate("Prefab/Later"), nullptr);
}

TEST_F(TemplatesTest, BindingsReachOnlyTheTemplatesOwnComponents) {
  write("Loose.json", R"({"name": "Loose", "button": {"op": "RowProbe.ClickRow", "arg": 1}})");
  // Puts a RowProbe into the live tree, so a lookup that strayed outside the template would find
  // one and the expected error would not come.
  engine.tree().add_root("Holder").add_component<RowProbe>();
  engine::Templates templates(dir, types);
  try {
    (void)templates.instantiate("Prefab/Loose");
    ADD_FAILURE() << "instantiated";
  } catch (const engine::LayoutError& error) {
    EXPECT_EQ(std::string(error.what()), (dir / "Loose.json").string() + ": Loose: button: no component RowProbe in the template");
  }
}

TEST_F(TemplatesTest, ListRowTemplateHasItsButtonAndNamedParts) {
  // Loads the shipped prefab from the source tree instead of the temporary folder, so renaming one
  // of these parts in the asset fails here.
  engine::Templates templates(fs::path(VPNUI_SOURCE_DIR) / "assets/layouts/prefabs", types);
  const auto row = templates.instantiate("Prefab/ListItem");
  EXPECT_NE(row->get_component<engine::Button>(), nullptr);
  ASSERT_NE(row->child("Country"), nullptr);
  EXPECT_NE(row->child("Country")->get_component<engine::Label>(), nullptr);
  ASSERT_NE(row->child("CountryIcon"), nullptr);
  EXPECT_NE(row->child("CountryIcon")->get_component<engine::Image>(), nullptr);
  ASSERT_NE(row->child("Select"), nullptr);
  EXPECT_NE(row->child("Select")->get_component<engine::Image>(), nullptr);
  EXPECT_GT(row->size().y, 0.0F);
}

}  // namespace
