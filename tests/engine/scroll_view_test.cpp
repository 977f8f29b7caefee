// The scroll view through the engine's frame: pointer events hit-tested like taps, the manual clock, the
// arrangement at the end of each frame, and the drawer's clipping to the viewport.
#include "engine/ui/scroll_view.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/clip.hpp"
#include "engine/ui/draw.hpp"
#include "engine/ui/hit_test.hpp"
#include "engine/ui/widgets.hpp"

namespace {

using engine::InputEvent;
using engine::Node;
using engine::ScreenRect;
using engine::ScrollView;
using engine::Vec2;

// The viewport is 600 high, centred on the page: its top edge at y = 300, its bottom at y = -300. Rows are
// 100 high with 20 between them and 20 above the first, so row k's centre sits at 230 - 120 k + offset.
class ListScene {
 public:
  // Loads the scene and runs one frame before any test reads it, so the rows are already arranged
  // and row_centre() gives real places. The builder captures `this`, so a ListScene has to stay
  // where it was constructed.
  explicit ListScene(int rows) : engine(clock) {
    engine.tree().register_scene("List", [this, rows](engine::SceneTree& tree) { build(tree, rows); });
    engine.tree().load_scene("List");
    engine.run_frame();
  }

  // Nests Content and the Indicator under List, which carries the scroll view, while Header is
  // List's sibling and so lies outside the scrolled content. Fills scroll, content and indicator,
  // which the helpers below dereference without a check.
  void build(engine::SceneTree& tree, int rows) {
    Node& page = tree.add_root("Page");
    page.set_size({1080, 1920});
    page.add_component<engine::Image>().set_picture("Texture/UI/bg_page");
    Node& list = page.add_child("List");
    list.set_size({1000, 600});
    scroll = &list.add_component<ScrollView>();
    content = &list.add_child("Content");
    content->set_size({1000, 600});
    auto& layout = content->add_component<engine::VerticalLayout>();
    layout.set_spacing(20);
    layout.set_padding_top(20);
    for (int k = 0; k < rows; ++k) {
      Node& row = content->add_child("Row" + std::to_string(k));
      row.set_size({900, 100});
      row.add_component<engine::Image>().set_picture("Texture/UI/row");
      auto& button = row.add_component<engine::Button>();
      button.set_pressed_picture("Texture/UI/row_pressed");
      // Each row reports its own index, captured by value, so `taps` shows which rows were hit and
      // in what order.
      button.set_action("List.ClickNode", k, [this, k] { taps.push_back(k); });
    }
    indicator = &list.add_child("Indicator");
    indicator->set_size({12, 240});
    indicator->add_component<engine::Image>().set_picture("Texture/UI/scroll_thumb");
    Node& header = page.add_child("Header");
    // Spans y = 500 to 700, clear of the viewport's top edge at 300. Its tap is recorded as -1,
    // which no row index can be.
    header.set_position({0, 600, 0});
    header.set_size({1000, 200});
    header.add_component<engine::Button>().set_action("Page.ClickHeader", std::nullopt, [this] { taps.push_back(-1); });
  }

  // Events passed together are queued in order and handled within one engine frame; with no events
  // it just lets a frame of time pass.
  void frame(std::vector<InputEvent> events = {}) {
    for (const InputEvent& e : events) {
      engine.queue_input(e);
    }
    engine.run_frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      frame();
    }
  }
  // A press at `from`, one move a frame in `moves` even steps to `to`, the release in the last move's frame.
  void drag(Vec2 from, Vec2 to, int moves) {
    // Takes moves + 1 frames. `moves` must be at least 1, since the release is queued in the loop
    // and the pointer would otherwise stay down.
    frame({{InputEvent::Kind::pointer_down, from}});
    for (int i = 1; i <= moves; ++i) {
      const float k = static_cast<float>(i) / static_cast<float>(moves);
      std::vector<InputEvent> events{{InputEvent::Kind::pointer_move, {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k}}};
      // The release follows the last move within the same frame, so no still frame comes between
      // them to change the speed the list is let go with.
      if (i == moves) {
        events.push_back({InputEvent::Kind::pointer_up, to});
      }
      frame(events);
    }
  }
  void tap(Vec2 at) { frame({{InputEvent::Kind::pointer_down, at}, {InputEvent::Kind::pointer_up, at}}); }
  void wheel(Vec2 at, float notches) {
    // The braces give only the kind and the place, so the notches are set apart. A positive count
    // raises the offset, 150 units a notch: 2 notches give the 300 that the layout test expects.
    InputEvent e{InputEvent::Kind::wheel, at};
    e.notches = notches;
    frame({e});
  }
  // Stops when the list rests or after 600 frames, 10 seconds at 60 a second, so a coast that
  // never ended could not hang the test. Reaching the limit reports nothing here; the caller's own
  // expectations have to notice it.
  void settle() {
    for (int i = 0; i < 600 && scroll->physics().coasting(); ++i) {
      frame();
    }
  }
  // Content holds nothing but rows, added in order, so child k is row k; at() throws for an index
  // past the end.
  Node& row(int k) { return *content->children().at(static_cast<std::size_t>(k)); }
  float row_centre(int k) { return engine::world_rect(row(k)).centre.y; }
  float max_offset() const { return scroll->physics().max_offset(); }

  // Must stay above `engine`, which is constructed from it: members are initialised in the order
  // they are declared.
  engine::ManualClock clock{60};
  engine::Engine engine;
  ScrollView* scroll = nullptr;
  Node* content = nullptr;
  Node* indicator = nullptr;
  std::vector<int> taps;
};

TEST(ScrollViewLayout, RowsStartAtTheViewportsTopAndMoveUpByTheOffset) {
  ListScene s(36);
  // The top edge at 300, less 20 of padding and half a row, gives 230; the next row is one pitch
  // of 120 lower.
  EXPECT_FLOAT_EQ(s.row_centre(0), 230.0F);
  EXPECT_FLOAT_EQ(s.row_centre(1), 110.0F);
  // 36 rows of 100, 35 gaps of 20 and 20 above and below: 4340, seen through 600.
  EXPECT_FLOAT_EQ(s.max_offset(), 3740.0F);
  s.wheel({0, 0}, 2.0F);
  EXPECT_FLOAT_EQ(s.scroll->offset(), 2.0F * engine::ScrollPhysics::kWheelStep);
  EXPECT_FLOAT_EQ(s.row_centre(0), 230.0F + 300.0F) << "the frame that took the wheel arranged the new place";
}

TEST(ScrollViewInput, APressWithinTheSlopTapsTheRowAndADragNeverDoes) {
  struct Row {
    const char* name;
    float moved;
    bool tapped;
  };
  // The slop is 20 units and its limit still counts as a tap. The 30-unit drag goes in steps of 5,
  // so it passes the slop only at its fifth move.
  const Row rows[] = {
      {"still", 0.0F, true},
      {"a tremble", 12.0F, true},
      {"just inside the slop", 20.0F, true},
      {"past the slop", 30.0F, false},
      {"a long drag", 250.0F, false},
  };
  for (const Row& row : rows) {
    // A new scene for every case, so neither the offset nor the taps of one reach the next.
    ListScene s(36);
    const Vec2 on_row1{0, s.row_centre(1)};
    s.drag(on_row1, {0, on_row1.y + row.moved}, 6);
    s.settle();
    EXPECT_EQ(s.taps, row.tapped ? std::vector<int>{1} : std::vector<int>{}) << row.name;
    // The engine's own record of the click has to agree with the button's callback.
    EXPECT_EQ(s.engine.ui().take_last_click().has_value(), row.tapped) << row.name;
  }
}

TEST(ScrollViewInput, AHeldRowLooksPressedUntilTheDragTakesOver) {
  ListScene s(36);
  auto* image = s.row(1).get_component<engine::Image>();
  const Vec2 at{0, s.row_centre(1)};
  s.frame({{InputEvent::Kind::pointer_down, at}});
  EXPECT_EQ(image->picture(), "Texture/UI/row_pressed");
  // 10 units is within the slop, so the press still belongs to the row. The move to 60 hands the
  // pointer to the scroll view, and the row gets its normal picture back in that same frame,
  // before the release.
  s.frame({{InputEvent::Kind::pointer_move, {at.x, at.y + 10}}});
  EXPECT_EQ(image->picture(), "Texture/UI/row_pressed");
  s.frame({{InputEvent::Kind::pointer_move, {at.x, at.y + 60}}});
  EXPECT_EQ(image->picture(), "Texture/UI/row") << "a drag lets go of the row";
  s.frame({{InputEvent::Kind::pointer_up, {at.x, at.y + 60}}});
  EXPECT_EQ(image->picture(), "Texture/UI/row");
}

TEST(ScrollViewInput, TheContentFollowsADragAndAFlingEndsInsideTheRange) {
  ListScene s(36);
  const float start = s.row_centre(0);
  s.frame({{InputEvent::Kind::pointer_down, {0, -200}}});
  s.frame({{InputEvent::Kind::pointer_move, {0, -100}}});
  s.frame({{InputEvent::Kind::pointer_move, {0, 0}}});
  // The pointer went 200 up, and the first 20 were used up by the slop.
  EXPECT_FLOAT_EQ(s.scroll->offset(), 180.0F) << "1:1 once past the 20-unit slop";
  EXPECT_FLOAT_EQ(s.row_centre(0), start + 180.0F);
  s.frame({{InputEvent::Kind::pointer_up, {0, 0}}});
  ASSERT_TRUE(s.scroll->physics().coasting()) << "released at 6000 units a second";
  // A coast needs frames although no input arrives, so the tree has to keep asking for them.
  EXPECT_TRUE(s.engine.tree().wants_frames());
  s.settle();
  EXPECT_GT(s.scroll->offset(), 180.0F);
  EXPECT_LE(s.scroll->offset(), s.max_offset());
}

TEST(ScrollViewInput, AFlingPastTheEndSpringsBackToTheLastRow) {
  ListScene s(36);
  // The pointer covers 4 x 560 = 2240 units, short of the 3740 range, so coasting must bring the
  // list the rest of the way to its end.
  for (int i = 0; i < 4; ++i) {
    s.drag({0, -280}, {0, 280}, 3);
  }
  s.settle();
  // Compared exactly: the spring must finish on the limit itself, not close to it.
  EXPECT_EQ(s.scroll->offset(), s.max_offset());
  EXPECT_FLOAT_EQ(engine::world_rect(s.row(35)).bottom(), -300.0F + 20.0F) << "the last row rests above the bottom padding";
}

TEST(ScrollViewInput, RowsOutsideTheViewportAreNotTappableAndNotOnScreen) {
  ListScene s(36);
  // Row 5's centre sits at -370, below the viewport: the point is outside it, and what lies below the
  // viewport there is the page, not the row.
  ASSERT_FLOAT_EQ(s.row_centre(5), -370.0F);
  s.tap({0, -370});
  EXPECT_TRUE(s.taps.empty());
  EXPECT_FALSE(engine::visible_rect(s.row(5)).has_value());
  // Half a notch is 75 units: row 5 now spans -245 down to -345, and the 55 units above the edge
  // at -300 are visible.
  s.wheel({0, 0}, 0.5F);
  ASSERT_TRUE(engine::visible_rect(s.row(5)).has_value()) << "75 units on, row 5 straddles the bottom edge";
  EXPECT_FLOAT_EQ(engine::visible_rect(s.row(5))->size.y, 55.0F);
  // This point is inside row 5's rectangle but below the viewport's edge, so only the clipping
  // keeps the tap from the row.
  s.tap({0, -320});
  EXPECT_TRUE(s.taps.empty()) << "its part below the edge takes no tap";
  // Scrolled by two notches, row 5 comes into view and takes the tap.
  s.wheel({0, 0}, 2.0F);
  // The offset is now 75 + 300, which puts row 5's centre at y = 5.
  s.tap({0, s.row_centre(5)});
  EXPECT_EQ(s.taps, std::vector<int>{5});
}

TEST(ScrollViewInput, ControlsAboveTheViewportStillTakeTaps) {
  ListScene s(36);
  s.wheel({0, 0}, 1.0F);
  s.tap({0, 600});
  EXPECT_EQ(s.taps, std::vector<int>{-1});
  s.wheel({0, 600}, 1.0F);
  EXPECT_FLOAT_EQ(s.scroll->offset(), engine::ScrollPhysics::kWheelStep) << "a wheel outside the viewport scrolls nothing";
}

TEST(ScrollViewIndicator, ShowsWhileMovingAtTheRightEdgeAndFadesOut) {
  ListScene s(36);
  auto* thumb = s.indicator->get_component<engine::Image>();
  EXPECT_EQ(thumb->alpha(), 0.0F);
  s.wheel({0, 0}, 4.0F);
  EXPECT_EQ(thumb->alpha(), 1.0F);
  // Half the list's width, less a gap of 10 and half of the thumb's 12.
  EXPECT_FLOAT_EQ(s.indicator->position().x, 500.0F - 10.0F - 6.0F);
  EXPECT_LT(s.indicator->position().y, 300.0F - s.indicator->size().y / 2.0F) << "moved down from the top";
  s.frames(60);
  EXPECT_EQ(thumb->alpha(), 0.0F);
  // Once the fade is over the tree must stop asking for frames, or an idle page would be run for
  // nothing.
  EXPECT_FALSE(s.engine.tree().wants_frames());
}

TEST(ScrollViewIndicator, ScrollToTopReturnsAtRest) {
  ListScene s(36);
  s.drag({0, -280}, {0, 280}, 3);
  s.frames(3);
  // Has to drop the fling's speed as well as the offset; any speed left would move the list off 0
  // in the frame that follows.
  s.scroll->scroll_to_top();
  s.frame();
  EXPECT_EQ(s.scroll->offset(), 0.0F);
  EXPECT_FALSE(s.scroll->physics().coasting());
  EXPECT_FLOAT_EQ(s.row_centre(0), 230.0F);
}

// Records which pictures each repainted region draws.
class CountingCanvas final : public engine::Canvas {
 public:
  void begin_region(const ScreenRect& region) override { regions.push_back(region); }
  void end_region() override {}
  void draw_picture(const engine::PictureDraw& d) override {
    ++drawn;
    if (d.picture == "Texture/UI/row") {
      rows.push_back(d.rect);
    }
  }
  void draw_text(const engine::TextDraw&) override {}
  ScreenRect text_bounds(const engine::TextDraw& d) override { return d.rect; }
  std::vector<ScreenRect> regions;
  std::vector<ScreenRect> rows;
  int drawn = 0;
};

TEST(ScrollViewDrawing, OnlyRowsMeetingTheViewportAreDrawnAndAScrollRepaintsOnlyTheViewport) {
  // The same limits hold for both lengths, so the drawing work must not grow with the number of
  // rows.
  for (const int count : {36, 250}) {
    SCOPED_TRACE(std::to_string(count) + " rows");
    ListScene s(count);
    CountingCanvas canvas;
    engine::SceneDrawer drawer(canvas);
    drawer.draw(s.engine.tree());
    // Rows 0 to 4 meet the viewport.
    EXPECT_EQ(canvas.rows.size(), 5u);
    // Reset in place, because the drawer was built on this very object.
    canvas = CountingCanvas{};
    s.wheel({0, 0}, 1.0F);
    drawer.draw(s.engine.tree());
    // The viewport in screen coordinates, with the origin at the top left and y downwards: 540 -
    // 500 = 40 and 960 - 300 = 660.
    const ScreenRect viewport{40, 660, 1000, 600};
    ASSERT_FALSE(canvas.regions.empty());
    for (const ScreenRect& region : canvas.regions) {
      // A region equal to its own intersection lies wholly inside; one unit of padding past the
      // edge is allowed.
      EXPECT_TRUE(region.intersected(viewport.padded(1.0F)) == region) << "a region outside the viewport";
    }
    // At offset 150 rows 1 to 6 meet the viewport, and six rows in two pieces each make 12.
    EXPECT_LE(canvas.rows.size(), 12u) << "a row is drawn at most in two pieces, and only when on screen";
  }
}

}  // namespace
