// The map under a finger and a wheel, through the engine's input dispatch and the manual clock: a drag
// moves the map 1:1 past the slop and never taps what lies under it, a release flings on and the fling
// decays to rest, a press catches a fling, a wheel notch and a double tap zoom about the pointer, two
// taps too far apart in time or place do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/map/web_mercator.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/map_view.hpp"
#include "engine/ui/widgets.hpp"

namespace {

using engine::InputEvent;
using engine::MapView;
using engine::Vec2;
using namespace engine::mercator;

// A 980 x 700 map whose centre is 200 units above the page's centre, with a 60 x 60 button at its centre.
class MapScene : public ::testing::Test {
 protected:
  MapScene() : engine(clock) {
    engine.tree().register_scene("Map", [this](engine::SceneTree& tree) {
      engine::Node& page = tree.add_root("Page");
      page.set_size({1080, 1920});
      page.add_component<engine::Image>().set_picture("Texture/UI/bg_page");
      engine::Node& node = page.add_child("Map");
      node.set_position({0, 200, 0});
      node.set_size({980, 700});
      map = &node.add_component<MapView>();
      engine::Node& pin = node.add_child("Pin");
      pin.set_size({60, 60});
      pin.add_component<engine::Button>().set_action("Map.ClickPin", std::nullopt, [this] { ++pin_taps; });
    });
    engine.tree().load_scene("Map");
    engine.run_frame();
    map->set_zoom(3);
    map->set_center({0, 0});
  }

  void frame(std::vector<InputEvent> events = {}) {
    for (const InputEvent& e : events) {
      engine.queue_input(e);
    }
    engine.run_frame();
  }
  // A press at `from`, `moves` even steps to `to` one a frame, the release in the last step's frame, or
  // `hold` frames later with the finger kept still.
  void drag(Vec2 from, Vec2 to, int moves, int hold = 0) {
    frame({{InputEvent::Kind::pointer_down, from}});
    for (int i = 1; i <= moves + hold; ++i) {
      const float k = static_cast<float>(std::min(i, moves)) / static_cast<float>(moves);
      std::vector<InputEvent> events{
          {InputEvent::Kind::pointer_move, {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k}}};
      if (i == moves + hold) {
        events.push_back({InputEvent::Kind::pointer_up, to});
      }
      frame(events);
    }
  }
  void tap(Vec2 at) { frame({{InputEvent::Kind::pointer_down, at}, {InputEvent::Kind::pointer_up, at}}); }
  void wheel(Vec2 at, float notches) {
    InputEvent e{InputEvent::Kind::wheel, at};
    e.notches = notches;
    frame({e});
  }
  void settle() {
    for (int i = 0; i < 600 && map->coasting(); ++i) {
      frame();
    }
  }
  // Lets enough time pass that the next tap cannot pair with an earlier one.
  void frames_past_double_tap() {
    for (int i = 0; i < 60; ++i) {
      frame();
    }
  }
  // Where the centre lies in pixels of the map's zoom.
  WorldPoint centre_px() const {
    const WorldPoint w = project(map->center());
    const double per = world_per_pixel(map->zoom());
    return {w.x / per, w.y / per};
  }

  engine::ManualClock clock{60};
  engine::Engine engine;
  MapView* map = nullptr;
  int pin_taps = 0;
};

TEST_F(MapScene, ASlowDragMovesTheMapWithTheFingerAndTapsNothing) {
  const WorldPoint start = centre_px();
  // 300 units right and 100 down, then held still: the release does not fling.
  drag({0, 200}, {300, 100}, 30, 10);
  frame();
  EXPECT_FALSE(map->coasting());
  const WorldPoint end = centre_px();
  // Each axis follows 1:1 once past its slop: the world moved with the finger, so the centre went the other way.
  EXPECT_NEAR(end.x - start.x, -(300.0 - engine::ScrollPhysics::kSlop), 0.5);
  EXPECT_NEAR(end.y - start.y, -(100.0 - engine::ScrollPhysics::kSlop), 0.5);
  EXPECT_EQ(pin_taps, 0) << "a drag that starts on a button never taps it";
  tap({0, 200});
  EXPECT_EQ(pin_taps, 1) << "a tap still reaches it";
}

TEST_F(MapScene, AFlickFlingsOnAndComesToRestAndAPressCatchesIt) {
  drag({-200, 200}, {200, 200}, 4);
  const double released_at = centre_px().x;
  ASSERT_TRUE(map->coasting()) << "released at 6000 units a second";
  EXPECT_TRUE(map->wants_frames());
  frame();
  EXPECT_LT(centre_px().x, released_at) << "the fling carries the map on";
  settle();
  EXPECT_FALSE(map->coasting());
  EXPECT_FALSE(map->wants_frames());

  drag({-200, 200}, {200, 200}, 4);
  ASSERT_TRUE(map->coasting());
  frame({{InputEvent::Kind::pointer_down, {0, 200}}});
  EXPECT_FALSE(map->coasting()) << "a press stops the fling";
  const double caught = centre_px().x;
  frame({{InputEvent::Kind::pointer_up, {0, 200}}});
  frame();
  EXPECT_DOUBLE_EQ(centre_px().x, caught);
  EXPECT_EQ(pin_taps, 0) << "the press that catches a fling is no tap";
}

TEST_F(MapScene, WheelNotchesZoomAboutThePointerAndFractionsAddUp) {
  const Vec2 pointer{300, 0};  // 300 right of the map's centre and 200 below it
  const WorldPoint world_before = project(map->center());
  const WorldPoint under{world_before.x + 300 * world_per_pixel(3), world_before.y + 200 * world_per_pixel(3)};
  wheel(pointer, -1.0F);
  EXPECT_EQ(map->zoom(), 4) << "a wheel turned up zooms in";
  const WorldPoint after = project(map->center());
  EXPECT_NEAR(after.x + 300 * world_per_pixel(4), under.x, 1e-9);
  EXPECT_NEAR(after.y + 200 * world_per_pixel(4), under.y, 1e-9);
  wheel(pointer, 0.5F);
  EXPECT_EQ(map->zoom(), 4) << "half a notch is not a step yet";
  wheel(pointer, 0.5F);
  EXPECT_EQ(map->zoom(), 3);
  wheel(pointer, 3.0F);
  EXPECT_EQ(map->zoom(), 0);
  wheel({0, -700}, -1.0F);
  EXPECT_EQ(map->zoom(), 0) << "a wheel outside the map does not zoom it";
}

TEST_F(MapScene, ADoubleTapZoomsInAboutThePointerTwoLoneTapsDoNot) {
  struct Row {
    const char* name;
    Vec2 second;
    int frames_between;
    int zoom_after;
  };
  const Row rows[] = {
      {"a double tap", {100, 250}, 10, 4},
      {"the second tap too late", {100, 250}, 30, 3},
      {"the second tap too far away", {300, 250}, 5, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    map->set_zoom(3);
    map->set_center({0, 0});
    frames_past_double_tap();
    const WorldPoint world_before = project(map->center());
    const WorldPoint under{world_before.x + 100 * world_per_pixel(3), world_before.y - 50 * world_per_pixel(3)};
    tap({100, 250});
    for (int i = 0; i < row.frames_between; ++i) {
      frame();
    }
    tap(row.second);
    EXPECT_EQ(map->zoom(), row.zoom_after);
    if (row.zoom_after == 4) {
      const WorldPoint after = project(map->center());
      EXPECT_NEAR(after.x + 100 * world_per_pixel(4), under.x, 1e-9) << "the tapped place stays under the finger";
      EXPECT_NEAR(after.y - 50 * world_per_pixel(4), under.y, 1e-9);
    }
  }
}

}  // namespace
