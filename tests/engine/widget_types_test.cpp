/*
 * Checks that the widget type table, the layout reader and the scene drawer agree about widget
 * properties. Two tests walk the table's properties and ask other_value for a value unlike the
 * current one. The first of them writes it into a layout file and reads it back from the built
 * widget; the second sets it on a live widget between two draws to see whether it repaints. The
 * last test checks the order in which widgets are attached.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

#include "engine/layout/component_types.hpp"
#include "engine/layout/layout.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/draw.hpp"
#include "engine/ui/widget_types.hpp"

namespace {

namespace fs = std::filesystem;
using engine::PropertyInfo;
using engine::PropertyValue;
using engine::WidgetTypeInfo;

// Draws nothing; the tests take their count from what SceneDrawer::draw returns. Text bounds are
// the rectangle that was asked for, so a label's text counts as fitting.
class CountingCanvas final : public engine::Canvas {
 public:
  void begin_region(const engine::ScreenRect&) override {}
  void end_region() override {}
  void draw_picture(const engine::PictureDraw&) override {}
  void draw_text(const engine::TextDraw&) override {}
  engine::ScreenRect text_bounds(const engine::TextDraw& d) override { return d.rect; }
};

// A value the property accepts that differs from `now`, as a layout writes it and as the row reads it.
std::pair<std::string, PropertyValue> other_value(const PropertyInfo& p, const PropertyValue& now) {
  switch (p.kind) {
    case engine::ValueKind::text:
      return {R"("probe")", std::string("probe")};
    case engine::ValueKind::number: {
      // Both 0.5 and 0.25 are exact in binary and in the six decimals std::to_string writes, so
      // the value read back from the file can be compared for equality.
      const float v = std::get<float>(now) == 0.5F ? 0.25F : 0.5F;
      return {std::to_string(v), v};
    }
    case engine::ValueKind::boolean: {
      const bool v = !std::get<bool>(now);
      return {v ? "true" : "false", v};
    }
    case engine::ValueKind::color:
      // A layout writes colour channels from 0 to 255, while the property holds them from 0 to 1.
      return {"[10, 20, 30, 40]", engine::Color{10 / 255.0F, 20 / 255.0F, 30 / 255.0F, 40 / 255.0F}};
    case engine::ValueKind::choice: {
      // Steps to the next choice and wraps from the last to the first. The list must not be empty,
      // and it takes at least two choices for the result to differ.
      const std::size_t v = (std::get<std::size_t>(now) + 1) % p.choices.size();
      return {"\"" + std::string(p.choices[v]) + "\"", v};
    }
  }
  return {};
}

const engine::Widget* widget_of(const engine::Node& node, const WidgetTypeInfo& type) {
  for (const auto& c : node.components()) {
    // Compares the dynamic type exactly, so a class derived from the wanted one does not match.
    // Null means the node has no such widget.
    if (std::type_index(typeid(*c)) == type.type) {
      return static_cast<const engine::Widget*>(c.get());
    }
  }
  return nullptr;
}

// Gives each test process its own directory, named by process id, so that runs in parallel do not
// overwrite each other's layout. Every write replaces the same file.
class WidgetTypesTest : public ::testing::Test {
 protected:
  WidgetTypesTest() { fs::create_directories(dir); }
  ~WidgetTypesTest() override { fs::remove_all(dir); }
  std::string write(const std::string& text) const {
    const std::string file = (dir / "Layout.json").string();
    std::ofstream(file) << text;
    return file;
  }
  // Widgets need no component classes.
  const engine::ComponentTypes types;
  fs::path dir = fs::temp_directory_path() / ("vpnui_widget_types_" + std::to_string(::getpid()));
};

TEST_F(WidgetTypesTest, EveryPropertyALayoutGivesReachesTheBuiltWidget) {
  for (const WidgetTypeInfo& type : engine::widget_types()) {
    for (const PropertyInfo& p : type.properties) {
      if (!p.set) {
        continue;
      }
      SCOPED_TRACE(std::string(type.name) + "." + std::string(p.name));
      // A separate widget supplies the default, and the layout is given a different value;
      // otherwise a property the reader dropped would still compare equal.
      const auto fresh = engine::Node::create("Fresh");
      const auto [text, expected] = other_value(p, p.get(type.attach(*fresh)));
      const std::string file = write(R"({"roots": [{"name": "X", ")" + std::string(type.name) + R"(": {")" +
                                     std::string(p.name) + R"(": )" + text + "}}]}");
      engine::SceneTree tree;
      engine::Layout::read_scene(file, types).build_scene(tree);
      const engine::Widget* built = widget_of(*tree.find("X"), type);
      ASSERT_NE(built, nullptr);
      EXPECT_EQ(p.get(*built), expected);
    }
  }
}

TEST_F(WidgetTypesTest, AChangeOfAnyPropertyThatDecidesPixelsRepaintsAndOfNoOtherDoesNot) {
  // An image with a picture draws whether or not it is solid, and a text that fits draws whether or not
  // it may shrink; whether an image stops taps is no look at all.
  const std::set<std::pair<std::string_view, std::string_view>> kNoPixels = {
      {"image", "blocks_taps"}, {"image", "solid"}, {"label", "shrink"}};
  for (const WidgetTypeInfo* type : {engine::find_widget_type("label"), engine::find_widget_type("image")}) {
    for (const PropertyInfo& p : type->properties) {
      if (!p.set) {
        continue;
      }
      SCOPED_TRACE(std::string(type->name) + "." + std::string(p.name));
      engine::SceneTree tree;
      engine::Node& node = tree.add_root("Shown");
      node.set_size({200, 100});
      engine::Widget& widget = type->attach(node);
      // The widget needs something visible first, or a change would have no pixels to alter. The
      // half-filled radial image gives the fill properties an effect.
      if (auto* label = dynamic_cast<engine::Label*>(&widget)) {
        label->set_text("Connect");
      } else if (auto* image = dynamic_cast<engine::Image*>(&widget)) {
        image->set_picture("Texture/UI/ring");
        image->set_fill_method(engine::FillMethod::radial);
        image->set_fill_amount(0.5F);
      }
      CountingCanvas canvas;
      engine::SceneDrawer drawer(canvas);
      // The first draw paints the new scene, so that regions in the second draw can come only from
      // the property set between them.
      drawer.draw(tree);
      p.set(widget, other_value(p, p.get(widget)).second);
      const bool repainted = drawer.draw(tree).regions > 0;
      EXPECT_EQ(repainted, !kNoPixels.contains({type->name, p.name}));
    }
  }
}

TEST_F(WidgetTypesTest, ANodesWidgetsAreAttachedInTableOrderWhateverTheFileOrder) {
  const std::string file = write(
      R"({"roots": [{"name": "X", "vertical_layout": {}, "button": {}, "image": {}, "label": {"text": "a"}}]})");
  engine::SceneTree tree;
  engine::Layout::read_scene(file, types).build_scene(tree);
  std::vector<std::string_view> attached;
  // The file names the four widgets in the reverse of the expected order, so following the file
  // would fail.
  for (const auto& c : tree.find("X")->components()) {
    attached.push_back(engine::find_widget_type(typeid(*c))->class_name);
  }
  EXPECT_EQ(attached, (std::vector<std::string_view>{"Label", "Image", "Button", "VerticalLayout"}));
}

}  // namespace
