/*
 * Plays the splash scene frame by frame on a manual clock and checks what it shows at set times,
 * up to the moment it hands over to another scene. The fixture registers the splash from its real
 * layout file and a bare "Main" holding one root, so the switch can be seen without building the
 * real page. Time moves only through run_frames, so the frame counts in the timing test add up
 * from one step to the next. Both tests load the scene first and then fetch the view from the live
 * tree.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/layout/layout.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/ui/widgets.hpp"
#include "src/app/load_view.hpp"
#include "tests/support/app_component_types.hpp"

namespace {

// The real splash layout and a stand-in "Main", on a 60 fps manual clock: frame N runs at N / 60 s.
class LoadViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::instance().set_echo(false);
    // The log is one shared instance, so lines left by an earlier test are dropped here. Without
    // this the closing check that the log is empty could fail for something this test did not do.
    engine::Log::instance().take();
    engine.tree().register_scene("Splash", [](engine::SceneTree& tree) {
      engine::load_layout(std::string(VPNUI_SOURCE_DIR) + "/assets/layouts/Splash.json", test_support::AppComponentTypes(), tree);
    });
    engine.tree().register_scene("Main", [](engine::SceneTree& tree) { tree.add_root("MainStandIn"); });
  }
  void run_frames(int count) {
    for (int i = 0; i < count; ++i) {
      engine.run_frame();
    }
  }
  // Looks at the root nodes themselves, not their descendants, and throws when none carries the
  // component, so callers get a usable reference. Call it after load_scene.
  LoadView& view() {
    for (engine::Node* root : engine.tree().roots()) {
      if (auto* v = root->get_component<LoadView>()) {
        return *v;
      }
    }
    throw std::logic_error("no LoadView in the scene");
  }

  // The clock must stay declared before the engine, which is constructed from it and is destroyed
  // first.
  engine::ManualClock clock{60};
  engine::Engine engine{clock};
};

TEST_F(LoadViewTest, SplashLayoutBindsTheIconAndTheName) {
  engine.tree().load_scene("Splash");
  LoadView& v = view();
  ASSERT_NE(v.m_AppName, nullptr);
  ASSERT_NE(v.m_Icon, nullptr);
  EXPECT_EQ(v.m_AppName->text(), "vpnui");
  const auto* icon = v.m_Icon->get_component<engine::Image>();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->picture(), "Texture/UI/app_icon");
  bool has_background = false;
  engine.tree().find_root("Canvas")->walk([&](engine::Node& n) {
    if (const auto* image = n.get_component<engine::Image>(); image != nullptr && image->picture() == "Texture/UI/bg_splash") {
      has_background = true;
    }
  });
  EXPECT_TRUE(has_background);
}

TEST_F(LoadViewTest, IconRisesThenNameFadesInThenMainLoadsAtFiveSeconds) {
  engine.tree().load_scene("Splash");
  LoadView& v = view();
  const engine::Vec3 start = v.m_Icon->position();
  ASSERT_NE(start.y, 400.0F) << "the icon must start somewhere else to show that it moves";

  run_frames(1);  // frame 0, t = 0: the splash starts
  EXPECT_EQ(v.m_AppName->alpha(), 0.0F);
  EXPECT_EQ(v.m_Icon->position(), start);

  run_frames(30);  // frame 30, t = 0.5 s
  EXPECT_GT(v.m_Icon->position().y, start.y);
  EXPECT_LT(v.m_Icon->position().y, 400.0F);
  EXPECT_EQ(v.m_AppName->alpha(), 0.0F);

  run_frames(30);  // frame 60, t = 1 s: the icon has arrived, x and z unchanged
  EXPECT_EQ(v.m_Icon->position(), (engine::Vec3{start.x, 400.0F, start.z}));
  EXPECT_EQ(v.m_AppName->alpha(), 0.0F);

  run_frames(30);  // frame 90, t = 1.5 s
  EXPECT_GT(v.m_AppName->alpha(), 0.0F);
  EXPECT_LT(v.m_AppName->alpha(), 1.0F);

  run_frames(30);  // frame 120, t = 2 s
  EXPECT_EQ(v.m_AppName->alpha(), 1.0F);
  EXPECT_EQ(v.m_Icon->position().y, 400.0F);

  // 1 + 30 + 30 + 30 + 30 frames have run, ending on frame 120, so 179 more end on frame 299, the
  // last one before five seconds.
  run_frames(179);  // frames 121 to 299: still the splash
  EXPECT_EQ(engine.tree().scene_name(), "Splash");
  EXPECT_EQ(clock.frame(), 299);

  run_frames(1);  // frame 300, t = 5 s
  EXPECT_EQ(engine.tree().scene_name(), "Main");
  EXPECT_NE(engine.tree().find_root("MainStandIn"), nullptr);
  EXPECT_EQ(engine.tree().find_root("Canvas"), nullptr);
  EXPECT_TRUE(engine::Log::instance().take().empty());
}

}  // namespace
