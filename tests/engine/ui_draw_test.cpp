/*
 * Checks what the scene drawer repaints after a change to a scene, along with the region
 * arithmetic and the turned-rectangle bounds it is compared against. A typical drawing test draws
 * a small scene once through a canvas that records requests instead of painting, clears the
 * record, changes the scene and draws again with the same drawer. The drawer remembers the
 * previous draw, so the second record holds just the repaint; without the clear, the full first
 * paint would hide what is being tested. Expectations come in pairs: a lower limit on the place
 * repainted (covers) and an upper limit on its area (total_area). The later tests set a long-lived
 * drawer beside one new to the scene, which has nothing carried over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/draw.hpp"
#include "engine/ui/region.hpp"
#include "engine/ui/widgets.hpp"

namespace {

using engine::Image;
using engine::Label;
using engine::Node;
using engine::ScreenRect;

// Records what the drawer asks for; a text covers exactly its node's rectangle. A shaped region is recorded
// by its bounds and by its rectangles.
class RecordingCanvas final : public engine::Canvas {
 public:
  // Each begin adds one entry to regions, shapes and drawn alike, so the same index means the same
  // region in all three. The draw calls append to drawn.back() and therefore need a begin before
  // them.
  void begin_region(const ScreenRect& region) override {
    regions.push_back(region);
    shapes.emplace_back(region);
    drawn.emplace_back();
  }
  void begin_shape(const engine::Region& shape) override {
    regions.push_back(shape.bounds());
    shapes.push_back(shape);
    drawn.emplace_back();
  }
  void end_region() override {}
  void draw_picture(const engine::PictureDraw& d) override {
    // A picture without a path is noted as "solid", the name by which the tests find plain
    // coloured rectangles such as the sides of the focus ring.
    drawn.back().push_back(d.picture.empty() ? "solid" : std::string(d.picture));
    pictures.push_back(d);
  }
  void draw_text(const engine::TextDraw& d) override {
    drawn.back().push_back("text:" + std::string(d.text));
    engine::TextDraw kept = d;
    // The view is emptied because the text it points to may be gone by the time a test looks.
    // Comparing two kept draws thus says nothing about the wording, which text_contents holds at
    // the same index.
    kept.text = {};
    texts.push_back(kept);
    text_contents.emplace_back(d.text);
  }
  // Measured as its rectangle, or (with a glyph width) as one centred line of that width per character
  // times the size, so that a longer text or a larger size covers more.
  ScreenRect text_bounds(const engine::TextDraw& d) override {
    // Counted before the early return, so measurements are counted with and without a glyph width.
    ++measured;
    if (glyph_width <= 0.0F) {
      return d.rect;
    }
    // For example "Connect" (7 characters) at size 60 with a glyph width of 0.5 is 210 wide, so in
    // a rectangle 200 wide it starts 5 to the left of it. Text can thus reach outside its node.
    const float w = glyph_width * d.font_size * static_cast<float>(d.text.size());
    return {d.rect.x + (d.rect.w - w) / 2, d.rect.y + (d.rect.h - d.font_size) / 2, w, d.font_size};
  }

  // Empties the record between two draws. The glyph width stays, being a setting of the canvas and
  // not part of the record.
  void clear() {
    regions.clear();
    shapes.clear();
    drawn.clear();
    pictures.clear();
    texts.clear();
    text_contents.clear();
    measured = 0;
  }
  // For a shaped region this holds the bounding box, which can be larger than what is repainted;
  // coverage and area are checked on shapes instead.
  std::vector<ScreenRect> regions;
  std::vector<engine::Region> shapes;
  std::vector<std::vector<std::string>> drawn;  // per region, in order
  std::vector<engine::PictureDraw> pictures;
  // The texts drawn, without their views, and what each showed.
  std::vector<engine::TextDraw> texts;
  std::vector<std::string> text_contents;
  float glyph_width = 0.0F;
  int measured = 0;
};

// A page: a full-screen background, a button picture with a label on it, a badge above them.
class DrawScene {
 public:
  // The order of the add calls is the draw order: background, button, the button's caption, badge.
  // The expected lists of names in the tests depend on it, a child being drawn after its parent
  // and before the parent's next sibling.
  DrawScene() {
    Node& root = tree.add_root("Canvas");
    background = add_image(root, "Background", "Texture/UI/bg_home", {0, 0}, {1080, 1920});
    button = add_image(root, "Button", "Texture/UI/button", {0, 0}, {200, 100});
    Node& caption = button->add_child("Caption");
    caption.set_size({200, 100});
    label = &caption.add_component<Label>();
    label->set_text("Connect");
    badge = add_image(root, "Badge", "Texture/UI/success", {400, 800}, {100, 100});
  }
  // Static, so that tests can also add pictures to scenes they build themselves. The picture
  // becomes the last child of its parent and so is drawn over its earlier siblings.
  static Node* add_image(Node& parent, const std::string& name, const std::string& picture, engine::Vec2 at,
                         engine::Vec2 size) {
    Node& n = parent.add_child(name);
    n.set_position({at.x, at.y, 0});
    n.set_size(size);
    n.add_component<Image>().set_picture(picture);
    return &n;
  }
  engine::SceneTree tree;
  Node* background = nullptr;
  Node* button = nullptr;
  Label* label = nullptr;
  Node* badge = nullptr;
};

// Screen rectangles of the scene's nodes (design area 1080 x 1920, centre (540, 960)).
constexpr ScreenRect kButton{440, 910, 200, 100};
// Node positions are centres measured from the middle of the design area with y upward, while
// screen rectangles are top-left corners with y downward. The badge at (400, 800), 100 wide and
// high, gives x = 540 + 400 - 50 = 890 and y = 960 - 800 - 50 = 110.
constexpr ScreenRect kBadge{890, 110, 100, 100};

// Takes every shape away from the rectangle and looks for a remainder. A rectangle covered by
// several regions together counts as covered, which a test against one region at a time would
// miss.
bool covers(const std::vector<engine::Region>& shapes, const ScreenRect& r) {
  engine::Region left(r);
  for (const engine::Region& shape : shapes) {
    left.subtract(shape);
  }
  return left.empty();
}

// Adds the regions up one by one, so a place painted in two regions counts twice and the upper
// limits also catch painting the same place again.
float total_area(const std::vector<engine::Region>& shapes) {
  float a = 0;
  for (const engine::Region& shape : shapes) {
    a += shape.area();
  }
  return a;
}

class DrawTest : public ::testing::Test {
 protected:
  // Gives the drawer a state to compare the next draw with, then drops the record of that full
  // paint. Changes meant to be seen as changes have to come after this call.
  void first_draw() {
    drawer.draw(scene.tree);
    canvas.clear();
  }
  DrawScene scene;
  RecordingCanvas canvas;
  // Declared after canvas because members are initialised in the order of declaration and the
  // drawer is built on the canvas.
  engine::SceneDrawer drawer{canvas};
};

TEST_F(DrawTest, TheFirstDrawPaintsEverythingInDrawOrder) {
  const engine::DrawReport report = drawer.draw(scene.tree);
  EXPECT_EQ(report.regions, 1);
  ASSERT_EQ(canvas.regions.size(), 1U);
  EXPECT_EQ(canvas.regions[0], engine::kDesignArea);
  EXPECT_EQ(canvas.drawn[0], (std::vector<std::string>{"Texture/UI/bg_home", "Texture/UI/button", "text:Connect",
                                                       "Texture/UI/success"}));
}

TEST_F(DrawTest, NothingChangedDrawsNothing) {
  first_draw();
  const engine::DrawReport report = drawer.draw(scene.tree);
  EXPECT_EQ(report.regions, 0);
  EXPECT_TRUE(canvas.regions.empty());
}

TEST_F(DrawTest, AChangeRepaintsOnlyWhereItWasAndWhereItIs) {
  // The repaint has to include each rectangle of must_cover and may not exceed max_area in total.
  // A max_area of zero would leave the upper limit unchecked.
  struct Case {
    const char* name;
    std::function<void(DrawScene&)> change;
    std::vector<ScreenRect> must_cover;
    float max_area;
  };
  // The limits allow a margin of one unit on every side, here 202 x 102 = 20604 for the button.
  const float button_area = (kButton.w + 2) * (kButton.h + 2);
  const std::vector<Case> cases = {
      {"a move far away repaints the old and the new place apart",
       [](DrawScene& s) {
         // The new top is 960 + 600 - 50 = 1510. Two padded rectangles come to 41208, while one
         // box round both places would be 202 x 702 = 141804, so the limit fails a drawer that
         // joins them.
         s.button->set_position({0, -600, 0});
       },
       {kButton, {440, 1510, 200, 100}},
       2 * button_area},
      {"a scale repaints the larger of the two rectangles",
       [](DrawScene& s) {
         // Scaling keeps the centre (540, 960): 300 x 150 starts at (390, 885) and contains the
         // old rectangle, so one padded box of 302 x 152 is enough for both.
         s.button->set_scale({1.5F, 1.5F, 1});
       },
       {{390, 885, 300, 150}},
       302 * 152},
      {"a tint change repaints the picture",
       [](DrawScene& s) {
         s.badge->get_component<Image>()->set_color({1, 0, 0, 1});
       },
       {kBadge},
       102 * 102},
      {"a fill change repaints the picture",
       [](DrawScene& s) {
         auto* image = s.badge->get_component<Image>();
         image->set_fill_method(engine::FillMethod::radial);
         image->set_fill_amount(0.3F);
       },
       {kBadge},
       102 * 102},
      {"a quarter turn repaints the picture's old rectangle and its turned one",
       [](DrawScene& s) { s.button->get_component<Image>()->set_rotation(90.0F); },
       {kButton, {490, 860, 100, 200}},
       202 * 202},
      {"hiding repaints where it was", [](DrawScene& s) { s.badge->set_active(false); }, {kBadge}, 102 * 102},
      {"a new text repaints the label", [](DrawScene& s) { s.label->set_text("Disconnect"); }, {kButton}, button_area},
      {"a label fading out repaints it", [](DrawScene& s) { s.label->set_alpha(0.0F); }, {kButton}, button_area},
      {"a new picture repaints it",
       [](DrawScene& s) { s.badge->get_component<Image>()->set_picture("Texture/UI/wait_"); },
       {kBadge},
       102 * 102},
      {"moving a node in the draw order repaints it",
       [](DrawScene& s) { s.badge->set_sibling_index(0); },
       {kBadge},
       102 * 102},
      {"a destroyed node repaints where it was",
       [](DrawScene& s) {
         // The pending removal is applied before the next draw, so the drawer finds a tree without
         // the badge and has to know its old place from the draw before. The badge pointer must
         // not be used after this.
         s.badge->destroy();
         s.tree.apply_pending();
       },
       {kBadge},
       102 * 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These locals hide the fixture's members, so each case starts from an unchanged scene and a
    // drawer with no past, and no case depends on the ones before it.
    DrawScene scene;
    RecordingCanvas canvas;
    engine::SceneDrawer drawer(canvas);
    drawer.draw(scene.tree);
    canvas.clear();
    c.change(scene);
    const engine::DrawReport report = drawer.draw(scene.tree);
    EXPECT_GE(report.regions, 1);
    for (const ScreenRect& r : c.must_cover) {
      EXPECT_TRUE(covers(canvas.shapes, r)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    if (c.max_area > 0.0F) {
      EXPECT_LE(total_area(canvas.shapes), c.max_area);
    }
    // The reported area has to agree with what the canvas was really asked to repaint, not with an
    // estimate made before regions were joined or cut.
    EXPECT_FLOAT_EQ(report.area, total_area(canvas.shapes));
  }
}

// Turning happens about the rectangle's centre, so the box changes its corner as well as its size.
// The 200 x 100 rectangle at (10, 20) has its centre at (110, 70); after a quarter turn it is 100
// x 200 and starts at (110 - 50, 70 - 100) = (60, -30).
TEST(RotatedBounds, AreTheTurnedRectanglesBoundingBox) {
  // The square of side 100 turned by 45 degrees has a box of side 141.42, starting at 50 - 70.71 =
  // -20.71. The 405 degree row expects the same, being 360 + 45.
  const float diagonal = 100.0F * std::sqrt(2.0F);
  struct Row {
    const char* name;
    ScreenRect rect;
    float degrees;
    ScreenRect bounds;
  } rows[] = {
      {"no turn", {10, 20, 200, 100}, 0, {10, 20, 200, 100}},
      {"a quarter turn swaps width and height about the centre", {10, 20, 200, 100}, 90, {60, -30, 100, 200}},
      {"a half turn", {10, 20, 200, 100}, 180, {10, 20, 200, 100}},
      {"a quarter turn clockwise", {10, 20, 200, 100}, -90, {60, -30, 100, 200}},
      {"an eighth of a turn of a square", {0, 0, 100, 100}, 45, {50 - diagonal / 2, 50 - diagonal / 2, diagonal, diagonal}},
      {"more than a whole turn", {0, 0, 100, 100}, 405, {50 - diagonal / 2, 50 - diagonal / 2, diagonal, diagonal}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScreenRect b = engine::rotated_bounds(row.rect, row.degrees);
    EXPECT_NEAR(b.x, row.bounds.x, 1e-3);
    EXPECT_NEAR(b.y, row.bounds.y, 1e-3);
    EXPECT_NEAR(b.w, row.bounds.w, 1e-3);
    EXPECT_NEAR(b.h, row.bounds.h, 1e-3);
  }
  // Compared without a tolerance, unlike the rows above. In floats the cosine of a quarter turn
  // comes out near -4e-8 instead of 0, so the plain formula could leave the sides very slightly
  // off.
  EXPECT_EQ(engine::rotated_bounds({10, 20, 200, 100}, 90), (ScreenRect{60, -30, 100, 200})) << "exact at right angles";
}

TEST_F(DrawTest, ATurnedPictureIsDrawnUnturnedWithItsAngleAndRepaintsItsOldAndNewBoundingBoxes) {
  auto* badge = scene.badge->get_component<Image>();
  // Turned before the first draw, so that draw already shows the 45 degree badge and its larger
  // box becomes the old place for the next step.
  badge->set_rotation(45.0F);
  drawer.draw(scene.tree);
  ASSERT_FALSE(canvas.pictures.empty());
  // A reference into the recorded pictures, valid only until the record is cleared below.
  const engine::PictureDraw& drawn = canvas.pictures.back();
  EXPECT_EQ(drawn.angle, 45.0F);
  EXPECT_EQ(drawn.rect, kBadge) << "the canvas turns the rectangle itself";
  canvas.clear();

  const ScreenRect turned = engine::rotated_bounds(kBadge, 45.0F);
  badge->set_rotation(90.0F);
  drawer.draw(scene.tree);
  EXPECT_TRUE(covers(canvas.shapes, turned)) << "the corners the eighth turn reached out to";
  // The turned box is about 141.42 on each side and contains the 100 x 100 box of the quarter
  // turn, so repainting the old place is enough. The 2.1 is the margin of one on both sides with a
  // little room for rounding.
  EXPECT_LE(total_area(canvas.shapes), (turned.w + 2.1F) * (turned.h + 2.1F)) << "the eighth turn's box holds the quarter turn's";
  canvas.clear();

  // The box is the same at 90 and at 0 degrees, so a drawer comparing rectangles alone would see
  // no change here; the angle has to take part in the comparison.
  badge->set_rotation(0.0F);
  drawer.draw(scene.tree);
  EXPECT_TRUE(covers(canvas.shapes, kBadge)) << "a square turned a quarter covers the same box but looks different";
  EXPECT_LE(total_area(canvas.shapes), 102.0F * 102.0F);
}

// The badge's padded region runs from (889, 109) to (991, 211), far from the button at (440, 910).
// The background is needed again because the region is painted afresh from the bottom up.
TEST_F(DrawTest, ARegionRedrawsEverythingUnderItInOrderAndNothingElse) {
  first_draw();
  scene.badge->get_component<Image>()->set_color({0, 1, 0, 1});
  drawer.draw(scene.tree);
  ASSERT_EQ(canvas.drawn.size(), 1U);
  EXPECT_EQ(canvas.drawn[0], (std::vector<std::string>{"Texture/UI/bg_home", "Texture/UI/success"}))
      << "the background under the badge is redrawn first, the button far away not at all";
}

TEST_F(DrawTest, WhatIsNotShownIsNotDrawn) {
  struct Case {
    const char* name;
    std::function<void(DrawScene&)> change;
    std::vector<std::string> drawn;
  };
  const std::vector<Case> cases = {
      {"an inactive parent hides its children",
       [](DrawScene& s) { s.button->set_active(false); },
       {"Texture/UI/bg_home", "Texture/UI/success"}},
      {"a transparent picture",
       [](DrawScene& s) { s.badge->get_component<Image>()->set_alpha(0.0F); },
       {"Texture/UI/bg_home", "Texture/UI/button", "text:Connect"}},
      {"an empty fill",
       [](DrawScene& s) {
         auto* image = s.badge->get_component<Image>();
         image->set_fill_method(engine::FillMethod::horizontal);
         image->set_fill_amount(0.0F);
       },
       {"Texture/UI/bg_home", "Texture/UI/button", "text:Connect"}},
      {"an empty text",
       [](DrawScene& s) { s.label->set_text(""); },
       {"Texture/UI/bg_home", "Texture/UI/button", "Texture/UI/success"}},
      {"an image with no picture that is not solid",
       [](DrawScene& s) { s.badge->get_component<Image>()->set_picture(""); },
       {"Texture/UI/bg_home", "Texture/UI/button", "text:Connect"}},
      {"a solid image with no picture draws its colour",
       [](DrawScene& s) {
         auto* image = s.badge->get_component<Image>();
         image->set_picture("");
         image->set_solid(true);
       },
       {"Texture/UI/bg_home", "Texture/UI/button", "text:Connect", "solid"}},
      {"a node of no size",
       [](DrawScene& s) {
         s.badge->set_size({0, 0});
       },
       {"Texture/UI/bg_home", "Texture/UI/button", "text:Connect"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawScene scene;
    RecordingCanvas canvas;
    engine::SceneDrawer drawer(canvas);
    // The change comes before the first draw, which paints the whole design area as one region, so
    // the one list of names holds everything shown in the scene.
    c.change(scene);
    drawer.draw(scene.tree);
    ASSERT_EQ(canvas.drawn.size(), 1U);
    EXPECT_EQ(canvas.drawn[0], c.drawn);
  }
}

TEST_F(DrawTest, ScaledNodesDrawScaledRectanglesAndText) {
  scene.button->set_scale({2, 0.5F, 1});
  drawer.draw(scene.tree);
  ASSERT_GE(canvas.pictures.size(), 2U);
  // Index 1 is the button, drawn after the background. Its 200 x 100 becomes 400 x 50 about the
  // centre (540, 960), hence the corner (540 - 200, 960 - 25) = (340, 935).
  EXPECT_EQ(canvas.pictures[1].rect, (ScreenRect{340, 935, 400, 50}));
}

TEST_F(DrawTest, InvalidateRepaintsTheWholeArea) {
  first_draw();
  // The scene itself has not changed, and a draw would otherwise open no region, so the full
  // repaint comes from this call alone.
  drawer.invalidate();
  drawer.draw(scene.tree);
  ASSERT_EQ(canvas.regions.size(), 1U);
  EXPECT_EQ(canvas.regions[0], engine::kDesignArea);
}

TEST_F(DrawTest, ManySmallChangesBecomeOneRegion) {
  Node& root = *scene.tree.find_root("Canvas");
  std::vector<Node*> dots;
  // The dots are 20 wide and their centres 90 apart, from -500 to 490, so gaps of 70 keep the
  // changed places separate from one another.
  for (int i = 0; i < 12; ++i) {
    dots.push_back(DrawScene::add_image(root, "Dot" + std::to_string(i), "Texture/UI/pulse",
                                        {-500.0F + 90.0F * static_cast<float>(i), -900}, {20, 20}));
  }
  first_draw();
  for (Node* d : dots) {
    // Each dot goes up by its own height: from screen rows 1850 to 1870 to rows 1830 to 1850. Old
    // and new place together are the 20 x 40 rectangle checked below.
    d->set_position({d->position().x, -880, 0});
  }
  const engine::DrawReport report = drawer.draw(scene.tree);
  EXPECT_EQ(report.regions, 1);
  for (Node* d : dots) {
    const float x = 540.0F + d->position().x - 10.0F;
    EXPECT_TRUE(covers(canvas.shapes, {x, 1830, 20, 40})) << "old and new place";
  }
}

}  // namespace

namespace {

// The keyboard focus ring: a plain band around the focused control, drawn over everything, repainted where it
// was when the focus goes.
TEST_F(DrawTest, TheFocusedControlIsRingedOverEverythingElse) {
  // Added before the first draw, so that gaining the focus is the only change the second draw
  // sees.
  engine::Button& button = scene.button->add_component<engine::Button>();
  first_draw();
  button.set_focused(true);
  drawer.draw(scene.tree);
  ASSERT_FALSE(canvas.regions.empty());
  ASSERT_GE(canvas.pictures.size(), 4U);
  const std::vector<std::string>& last_region = canvas.drawn.back();
  ASSERT_GE(last_region.size(), 4U);
  EXPECT_EQ(std::vector<std::string>(last_region.end() - 4, last_region.end()),
            std::vector<std::string>(4, "solid")) << "the ring is drawn last";
  // The loop grows this into the box round the four sides. It starts as a default rectangle, which
  // united must leave out: a box stretched to the screen's corner would break the area limit
  // below.
  ScreenRect ring;
  std::vector<ScreenRect> sides;
  // The last four names drawn were just checked to be pictures, not texts, so the last four
  // recorded pictures are those same sides. The rectangles are copied out because the record is
  // cleared before they are used again.
  for (auto it = canvas.pictures.end() - 4; it != canvas.pictures.end(); ++it) {
    ring = ring.united(it->rect);
    sides.push_back(it->rect);
    EXPECT_EQ(it->tint.a, 1.0F);
  }
  EXPECT_LT(ring.x, kButton.x);
  EXPECT_LT(ring.y, kButton.y);
  EXPECT_GT(ring.right(), kButton.right());
  EXPECT_GT(ring.bottom(), kButton.bottom());
  // The limit is 30000 against the button's 20000, which leaves room for a ring reaching about 15
  // units out on each side.
  EXPECT_LT(ring.area(), 1.5F * kButton.area()) << "a ring close around the control, not the page";

  canvas.clear();
  button.set_focused(false);
  drawer.draw(scene.tree);
  for (const ScreenRect& side : sides) {
    EXPECT_TRUE(covers(canvas.shapes, side)) << "the ring's place is repainted without it";
  }
  // The box round the ring contains the whole control, so staying below half of it shows that the
  // four thin sides were repainted separately.
  EXPECT_LT(total_area(canvas.shapes), 0.5F * ring.area()) << "its sides, not the control inside them";
  for (const auto& region : canvas.drawn) {
    // Nothing else in this scene is drawn as "solid", so a single one would be a side of the ring
    // left behind.
    EXPECT_EQ(std::count(region.begin(), region.end(), "solid"), 0);
  }
}

}  // namespace

namespace {

// A 640 x 640 ring at the design area's centre: screen rectangle (220, 640) to (860, 1280).
constexpr ScreenRect kRing{220, 640, 640, 640};

// A rectangle in the ring's unit square, on the screen, with the drawer's edge margin.
ScreenRect in_ring(float u0, float v0, float u1, float v1) {
  // For example (0.5, 0) to (0.57919, 0.5) becomes x = 220 + 320 = 540, y = 640, width 50.68 and
  // height 320; the margin makes it (539, 639) with 52.68 x 322.
  return ScreenRect{kRing.x + u0 * kRing.w, kRing.y + v0 * kRing.h, (u1 - u0) * kRing.w, (v1 - v0) * kRing.h}.padded(1.0F);
}

// Compares the four edges, since a repaint is right or wrong by where it ends. The expected
// borders are rounded to five decimals, an error below 0.01 on a ring of 640, well within the
// tolerance.
void expect_near(const ScreenRect& got, const ScreenRect& want) {
  constexpr float kTolerance = 0.05F;
  EXPECT_NEAR(got.x, want.x, kTolerance);
  EXPECT_NEAR(got.y, want.y, kTolerance);
  EXPECT_NEAR(got.right(), want.right(), kTolerance);
  EXPECT_NEAR(got.bottom(), want.bottom(), kTolerance);
}

}  // namespace

// The fill runs clockwise from the top, and the part that changes is a sector with its tip at the
// centre, so each radial box includes the point (0.5, 0.5). When the amount crosses a multiple of
// a quarter, the whole quarter is repainted as well: from 0.245 to 0.255 the box takes in the full
// top right quarter and the sliver below it.
TEST_F(DrawTest, ARadialFillThatMovesRepaintsOnlyTheSectorBetweenTheTwoAmounts) {
  // The scene is drawn once at from and then at to. Example for the first row: 0.025 of a turn is
  // 9 degrees, whose tangent is 0.15838, so the ray meets the top edge at 0.5 + 0.07919 = 0.57919.
  // Swapping from and to gives the same sector, as the emptying row shows.
  struct Case {
    const char* name;
    engine::FillMethod method;
    float from;
    float to;
    ScreenRect region;
  };
  // Border points worked out by hand: at a turn t the ray from the centre meets the top edge at
  // u = 0.5 + 0.5 tan(2 pi t), the right edge at v = 0.5 - 0.5 / tan(2 pi t), and so on round.
  const std::vector<Case> cases = {
      {"radial, top right: a thin wedge from the centre up to the top edge", engine::FillMethod::radial, 0.020F,
       0.025F, in_ring(0.5F, 0.0F, 0.57919F, 0.5F)},
      {"radial, bottom right: from the centre out to the right edge", engine::FillMethod::radial, 0.300F, 0.305F,
       in_ring(0.5F, 0.5F, 1.0F, 0.68001F)},
      {"radial, bottom left: from the bottom edge in to the centre", engine::FillMethod::radial, 0.600F, 0.605F,
       in_ring(0.11216F, 0.5F, 0.5F, 1.0F)},
      {"radial, top left: from the top edge in to the centre", engine::FillMethod::radial, 0.900F, 0.905F,
       in_ring(0.13673F, 0.0F, 0.5F, 0.5F)},
      {"radial, emptying runs the same sector backwards", engine::FillMethod::radial, 0.605F, 0.600F,
       in_ring(0.11216F, 0.5F, 0.5F, 1.0F)},
      {"radial, past the top-right corner the box reaches it", engine::FillMethod::radial, 0.120F, 0.130F,
       in_ring(0.5F, 0.0F, 1.0F, 0.5F)},
      {"radial, a quarter filling up repaints that whole quarter, which is copied whole from then on",
       engine::FillMethod::radial, 0.245F, 0.255F, in_ring(0.5F, 0.0F, 1.0F, 0.51571F)},
      {"radial, a quarter no longer whole likewise", engine::FillMethod::radial, 0.505F, 0.495F,
       in_ring(0.48429F, 0.5F, 1.0F, 1.0F)},
      {"radial, emptying from whole to a quarter: three quarters stop being whole", engine::FillMethod::radial,
       1.0F, 0.25F, in_ring(0.0F, 0.0F, 1.0F, 1.0F)},
      {"horizontal: the whole picture, its shown part being scaled to where it ends",
       engine::FillMethod::horizontal, 0.30F, 0.35F, kRing.padded(1.0F)},
      {"vertical likewise", engine::FillMethod::vertical, 0.35F, 0.30F, kRing.padded(1.0F)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawScene scene;
    // Added last under the root, so it is drawn over the button, which lies within its rectangle.
    Node* ring = DrawScene::add_image(*scene.tree.roots().front(), "Ring", "Texture/UI/progress_ring", {0, 0}, {640, 640});
    auto* image = ring->get_component<Image>();
    image->set_fill_method(c.method);
    image->set_fill_amount(c.from);
    RecordingCanvas canvas;
    engine::SceneDrawer drawer(canvas);
    drawer.draw(scene.tree);
    canvas.clear();
    image->set_fill_amount(c.to);
    const engine::DrawReport report = drawer.draw(scene.tree);
    ASSERT_EQ(canvas.regions.size(), 1U);
    expect_near(canvas.regions[0], c.region);
    // The area equals that of the bounding box, so the region is one full rectangle and the box
    // compared above is exactly what is repainted.
    EXPECT_FLOAT_EQ(report.area, canvas.regions[0].area());
    // Only the first and last names are checked, because whether the button and its caption come
    // between them depends on which part of the ring the case touches.
    EXPECT_EQ(canvas.drawn[0].front(), "Texture/UI/bg_home") << "the region is painted from the bottom up";
    EXPECT_EQ(canvas.drawn[0].back(), "Texture/UI/progress_ring");
    EXPECT_EQ(canvas.pictures.back().fill, c.to);
  }
}

// Repainting just a sector is right only when the amount is the sole difference between the two
// draws. A tint, for instance, also changes the part of the ring that was already filled.
TEST_F(DrawTest, AFillThatMovesWithAnotherChangeRepaintsTheWholeOldAndNewBounds) {
  struct Case {
    const char* name;
    std::function<void(Image&)> change;
    ScreenRect must_cover;
  };
  const std::vector<Case> cases = {
      {"and a tint", [](Image& i) { i.set_color({1, 0, 0, 1}); }, kRing},
      {"and a move", [](Image& i) { i.node().set_position({0, 100, 0}); }, kRing},
      {"and a turn", [](Image& i) { i.set_rotation(30.0F); }, engine::rotated_bounds(kRing, 30.0F)},
      {"and another picture", [](Image& i) { i.set_picture("Texture/UI/success"); }, kRing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawScene scene;
    Node* ring = DrawScene::add_image(*scene.tree.roots().front(), "Ring", "Texture/UI/progress_ring", {0, 0}, {640, 640});
    auto* image = ring->get_component<Image>();
    image->set_fill_method(engine::FillMethod::radial);
    image->set_fill_amount(0.1F);
    RecordingCanvas canvas;
    engine::SceneDrawer drawer(canvas);
    drawer.draw(scene.tree);
    canvas.clear();
    // This step alone would repaint a thin wedge. Made in the same frame as the case's other
    // change, it must not narrow the repaint to that wedge.
    image->set_fill_amount(0.105F);
    c.change(*image);
    drawer.draw(scene.tree);
    EXPECT_TRUE(covers(canvas.shapes, c.must_cover));
  }
}

// The ring has its 30 degrees before the first draw, so the amount is the only change. A sector
// worked out in the upright square would lie elsewhere on the screen, so the whole turned box is
// expected, with sides of 640 x (0.866 + 0.5), about 874.
TEST_F(DrawTest, ATurnedRingThatFillsFurtherRepaintsItsWholeBounds) {
  Node* ring = DrawScene::add_image(*scene.tree.roots().front(), "Ring", "Texture/UI/progress_ring", {0, 0}, {640, 640});
  auto* image = ring->get_component<Image>();
  image->set_fill_method(engine::FillMethod::radial);
  image->set_fill_amount(0.1F);
  image->set_rotation(30.0F);
  first_draw();
  image->set_fill_amount(0.105F);
  drawer.draw(scene.tree);
  EXPECT_TRUE(covers(canvas.shapes, engine::rotated_bounds(kRing, 30.0F)));
}

namespace {

TEST(Region, SetOperationsKeepDisjointBandedRectangles) {
  using engine::Region;
  const ScreenRect a{0, 0, 100, 100};
  const auto united = [](ScreenRect x, ScreenRect y) {
    Region r(x);
    r.unite(Region(y));
    return r;
  };
  const auto less = [](ScreenRect x, ScreenRect y) {
    Region r(x);
    r.subtract(Region(y));
    return r;
  };
  // The count of rectangles pins down the banded form as well as the area. The L has bands of 100
  // x 50, 150 x 50 and 100 x 50, in all 17500; the frame has a full band above and below the hole
  // and one piece on either side of it, so four.
  struct Row {
    const char* name;
    Region got;
    float area;
    std::size_t rects;
    ScreenRect bounds;
  } rows[] = {
      {"overlapping squares join as an L in three bands", united(a, {50, 50, 100, 100}), 17500, 3, {0, 0, 150, 150}},
      {"a square inside another adds nothing", united(a, {10, 10, 20, 20}), 10000, 1, a},
      {"squares side by side merge into one rectangle", united(a, {100, 0, 50, 100}), 15000, 1, {0, 0, 150, 100}},
      {"a hole leaves a frame", less(a, {25, 25, 50, 50}), 7500, 4, a},
      {"a bite off a corner", less(a, {50, 50, 100, 100}), 7500, 2, a},
      {"a cut that misses takes nothing", less(a, {200, 200, 10, 10}), 10000, 1, a},
      {"a cut over all leaves nothing", less(a, {-1, -1, 200, 200}), 0, 0, {}},
      {"overlapping rectangles given at once",
       Region::of(std::vector<ScreenRect>{a, {50, 50, 100, 100}, {10, 10, 5, 5}}), 17500, 3, {0, 0, 150, 150}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FLOAT_EQ(row.got.area(), row.area);
    EXPECT_EQ(row.got.rects().size(), row.rects);
    EXPECT_EQ(row.got.bounds(), row.bounds);
    // Adding up areas is right only for rectangles that do not overlap, so every pair is checked.
    // Neighbours in a frame share edges, which intersects must not count as meeting.
    for (std::size_t i = 0; i < row.got.rects().size(); ++i) {
      for (std::size_t k = i + 1; k < row.got.rects().size(); ++k) {
        EXPECT_FALSE(row.got.rects()[i].intersects(row.got.rects()[k])) << "rectangles " << i << " and " << k;
      }
    }
  }
  Region frame = less(a, {25, 25, 50, 50});
  frame.unite(Region(ScreenRect{25, 25, 50, 50}));
  // Equality here needs the pieces joined back into a single rectangle; a region of the same area
  // still cut into bands would not be enough.
  EXPECT_EQ(frame, Region(a)) << "filling the hole again gives the square back, rectangle for rectangle";
  Region cut = united(a, {50, 50, 100, 100});
  // The 60 x 60 box lies wholly inside the first square of the L, so all 3600 of it remains.
  cut.intersect({0, 0, 60, 60});
  EXPECT_FLOAT_EQ(cut.area(), 3600);
}

// A canvas that knows the shapes of its pictures: "Texture/UI/disc" paints only a cross through its middle
// (its middle third in rows and in columns) and is opaque in its middle ninth.
class ShapingCanvas final : public engine::Canvas {
 public:
  void begin_region(const ScreenRect& region) override { shapes.emplace_back(region); }
  void begin_shape(const engine::Region& shape) override { shapes.push_back(shape); }
  void end_region() override {}
  void draw_picture(const engine::PictureDraw&) override {}
  void draw_text(const engine::TextDraw&) override {}
  ScreenRect text_bounds(const engine::TextDraw& d) override { return d.rect; }
  // RecordingCanvas does not override this or picture_cover, so there the base class answers. For
  // the disc at (405, 825) with sides of 270, the two bars are (495, 825) with 90 x 270 and (405,
  // 915) with 270 x 90.
  std::vector<ScreenRect> picture_shape(const engine::PictureDraw& d) override {
    if (d.picture != "Texture/UI/disc") {
      return {};
    }
    const ScreenRect& r = d.rect;
    return {{r.x + r.w / 3, r.y, r.w / 3, r.h}, {r.x, r.y + r.h / 3, r.w, r.h / 3}};
  }
  // Where a picture hides what lies under it, which is less than where it paints. For the same
  // disc this is (495, 915) with 90 x 90, the square in which the two bars cross.
  std::vector<ScreenRect> picture_cover(const engine::PictureDraw& d) override {
    if (d.picture != "Texture/UI/disc") {
      return {};
    }
    const ScreenRect& r = d.rect;
    return {{r.x + r.w / 3, r.y + r.h / 3, r.w / 3, r.h / 3}};
  }
  std::vector<engine::Region> shapes;
};

// Damage is expected to follow the painted cross and not the rectangle, and to leave out what an
// unchanged opaque picture above keeps hidden. The background does not change in any case, so its
// shape plays no part in the damage.
TEST(ShapedDamage, AChangeRepaintsWhereItsPicturesPaintLessWhatAStillOpaquePictureOverItHides) {
  struct Case {
    const char* name;
    // A "glow" and over it a "cap", both discs of 270 x 270 in the middle: (405, 825) to (675, 1095).
    std::function<void(Node& glow, Node& cap)> change;
    std::vector<ScreenRect> must_cover;
    std::vector<ScreenRect> must_not_touch;
  };
  constexpr ScreenRect kMiddle{500, 920, 80, 80};  // inside the cap's cover
  // This fits exactly: scaled by 1.2 the glow is 324 wide from (378, 798), its bars start at x =
  // 486 and y = 906, and with a margin of one they reach 485 and 905, the edges of this rectangle.
  constexpr ScreenRect kCorner{405, 825, 80, 80};  // the glow's corner, outside its cross also grown
  constexpr ScreenRect kArm{405, 915, 90, 90};     // the glow's left arm
  const std::vector<Case> cases = {
      {"the glow fading: its cross, not its corners nor under the still cap",
       [](Node& glow, Node&) { glow.get_component<Image>()->set_alpha(0.5F); }, {kArm}, {kCorner, kMiddle}},
      {"the glow growing: the larger cross",
       [](Node& glow, Node&) { glow.set_scale({1.2F, 1.2F, 1}); }, {kArm, {380, 930, 20, 60}}, {kCorner, kMiddle}},
      {"the cap changing too: under it as well",
       [](Node& glow, Node& cap) {
         // At half alpha the cap lets the glow through, and its own look changes too, so its
         // middle no longer shields anything and must be repainted.
         glow.get_component<Image>()->set_alpha(0.5F);
         cap.get_component<Image>()->set_alpha(0.5F);
       },
       {kArm, kMiddle}, {kCorner}},
      {"the cap moving below the glow: under it as well",
       [](Node& glow, Node& cap) {
         glow.get_component<Image>()->set_alpha(0.5F);
         cap.set_sibling_index(0);
       },
       {kArm, kMiddle}, {kCorner}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::SceneTree tree;
    Node& root = tree.add_root("Canvas");
    DrawScene::add_image(root, "Background", "Texture/UI/bg_home", {0, 0}, {1080, 1920});
    Node* glow = DrawScene::add_image(root, "Glow", "Texture/UI/disc", {0, 0}, {270, 270});
    Node* cap = DrawScene::add_image(root, "Cap", "Texture/UI/disc", {0, 0}, {270, 270});
    ShapingCanvas canvas;
    engine::SceneDrawer drawer(canvas);
    drawer.draw(tree);
    canvas.shapes.clear();
    c.change(*glow, *cap);
    const engine::DrawReport report = drawer.draw(tree);
    for (const ScreenRect& r : c.must_cover) {
      EXPECT_TRUE(covers(canvas.shapes, r)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    for (const ScreenRect& r : c.must_not_touch) {
      // Each shape is tested by itself and not by its bounds, since the box round a cross would
      // contain the corner that has to stay untouched.
      for (const engine::Region& shape : canvas.shapes) {
        EXPECT_FALSE(shape.intersects(r)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
      }
    }
    EXPECT_FLOAT_EQ(report.area, total_area(canvas.shapes));
  }
}

}  // namespace

namespace {

// A drawer carries the items of widgets whose draw inputs did not change over to the next draw (their texts
// measured, their shapes found). What it shows must still be what a drawer new to the scene shows, whatever
// changed and back, and whatever widget now lives at a gone widget's address.

// What a drawer new to the scene draws of it (kept alive: the pictures drawn view its items' paths).
struct FreshDraw {
  FreshDraw(const engine::SceneTree& tree, float glyph_width) {
    // Set before the draw, because texts are measured while drawing and the result has to match
    // that of the drawer it is compared with.
    canvas.glyph_width = glyph_width;
    drawer.draw(tree);
  }
  RecordingCanvas canvas;
  engine::SceneDrawer drawer{canvas};
};

// Puts the wording back into a recorded draw, whose view was emptied, and measures it. The call
// adds to the canvas's measured count, so it is made on the fresh canvas and not on one whose
// count is being tested.
ScreenRect measured(RecordingCanvas& canvas, const engine::TextDraw& draw, const std::string& text) {
  engine::TextDraw d = draw;
  d.text = text;
  return canvas.text_bounds(d);
}

TEST(CarriedItems, ALabelIsDrawnAsADrawerNewToTheSceneDrawsItThroughChangesAndBack) {
  // Unlike the case tables, these steps build on one another in one scene with one drawer, so
  // their order matters: "the text back" tests a return to an earlier look, and the size of 60
  // still holds when the long text arrives.
  struct Step {
    const char* name;
    std::function<void(DrawScene&)> change;
    bool repaints;
  };
  const std::vector<Step> steps = {
      {"nothing", [](DrawScene&) {}, false},
      {"a longer text", [](DrawScene& s) { s.label->set_text("Disconnect"); }, true},
      {"the text back", [](DrawScene& s) { s.label->set_text("Connect"); }, true},
      {"the same text again", [](DrawScene& s) { s.label->set_text("Connect"); }, false},
      {"a larger size", [](DrawScene& s) { s.label->set_font_size(60); }, true},
      {"a text too long, shrunk to fit",
       [](DrawScene& s) {
         // These 24 characters at size 60 and a glyph width of 0.5 measure 720 against a rectangle
         // 200 wide, so shrinking makes a clear difference.
         s.label->set_text("Connecting to the server");
         s.label->set_shrink(true);
       },
       true},
      {"no longer shrunk", [](DrawScene& s) { s.label->set_shrink(false); }, true},
      {"shrunk again", [](DrawScene& s) { s.label->set_shrink(true); }, true},
      {"bold", [](DrawScene& s) { s.label->set_bold(true); }, true},
      {"its parent taller, so its text larger", [](DrawScene& s) { s.button->set_scale({1, 1.5F, 1}); }, true},
      {"its parent back", [](DrawScene& s) { s.button->set_scale({1, 1, 1}); }, true},
      {"faded out", [](DrawScene& s) { s.label->set_alpha(0.0F); }, true},
      {"shown again as it was", [](DrawScene& s) { s.label->set_alpha(1.0F); }, true},
      {"a picture far away changed", [](DrawScene& s) { s.badge->get_component<Image>()->set_alpha(0.5F); }, true},
  };
  constexpr float kGlyph = 0.5F;
  // The label as a drawer new to the scene draws it (nothing when it is not shown), and where it covers.
  struct Shown {
    engine::TextDraw draw;
    std::string text;
    ScreenRect bounds;
    // The bounds are left out because they follow from the draw and the text while the glyph width
    // stays the same.
    bool operator==(const Shown& o) const { return draw == o.draw && text == o.text; }
  };
  // The fresh drawer and its canvas end with this call, so the result holds copies. The caption is
  // the scene's only label, so index 0 is the one text there can be.
  const auto shown = [&](const DrawScene& s) -> std::optional<Shown> {
    FreshDraw draw(s.tree, kGlyph);
    RecordingCanvas& fresh = draw.canvas;
    if (fresh.texts.empty()) {
      return std::nullopt;
    }
    return Shown{fresh.texts[0], fresh.text_contents[0], measured(fresh, fresh.texts[0], fresh.text_contents[0])};
  };
  DrawScene scene;
  RecordingCanvas canvas;
  canvas.glyph_width = kGlyph;
  engine::SceneDrawer drawer(canvas);
  drawer.draw(scene.tree);
  std::optional<Shown> was = shown(scene);
  ASSERT_TRUE(was);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    canvas.clear();
    step.change(scene);
    const engine::DrawReport report = drawer.draw(scene.tree);
    const std::optional<Shown> is = shown(scene);
    EXPECT_EQ(report.regions > 0, step.repaints);
    // Separates a change to the label from a repaint elsewhere: the far-away badge step repaints
    // too, but asks nothing of the label.
    if (is != was) {
      // Both places are needed: a text that became shorter leaves its old extent to be cleaned. An
      // empty entry means the label was not shown then and has no place.
      for (const std::optional<Shown>& at : {was, is}) {
        if (at) {
          EXPECT_TRUE(covers(canvas.shapes, at->bounds)) << "where the text was and where it is";
        }
      }
      EXPECT_EQ(canvas.texts.empty(), !is) << "the repaint draws the text when it is shown";
    }
    // Runs for every step, also when the label did not change, so any text drawn from carried
    // items has to match the fresh one in wording and in look.
    for (std::size_t i = 0; i < canvas.texts.size(); ++i) {
      ASSERT_TRUE(is) << "a text not shown is not drawn";
      EXPECT_EQ(canvas.text_contents[i], is->text);
      EXPECT_EQ(canvas.texts[i], is->draw) << "its rectangle, size, colour and style as drawn afresh";
    }
    was = is;
  }
}

TEST(CarriedItems, AWidgetMadeInTheFrameAnotherWentIsDrawnAsItLooksWhereverItsMemoryCameFrom) {
  struct Case {
    const char* name;
    // Makes the new badge; the old one has just been destroyed.
    std::function<void(DrawScene&, Node& root)> make;
  };
  // The allocator commonly hands the destroyed badge's memory to the new one, so its widget has the old
  // one's address.
  const std::vector<Case> cases = {
      {"the same picture in the same place, tinted",
       [](DrawScene&, Node& root) {
         DrawScene::add_image(root, "Badge", "Texture/UI/success", {400, 800}, {100, 100})
             ->get_component<Image>()
             ->set_color({1, 0, 0, 1});
       }},
      {"the same look lower in the draw order",
       [](DrawScene&, Node& root) {
         // The new badge goes below even the background. Its picture and rectangle equal the old
         // one's, so only the place in the draw order tells the two apart.
         DrawScene::add_image(root, "Badge", "Texture/UI/success", {400, 800}, {100, 100})->set_sibling_index(0);
       }},
      {"another picture in the same place",
       [](DrawScene&, Node& root) { DrawScene::add_image(root, "Badge", "Texture/UI/wait_", {400, 800}, {100, 100}); }},
      {"a label in the same place",
       [](DrawScene&, Node& root) {
         Node& n = root.add_child("Badge");
         n.set_position({400, 800, 0});
         n.set_size({100, 100});
         n.add_component<Label>().set_text("New");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawScene scene;
    RecordingCanvas canvas;
    engine::SceneDrawer drawer(canvas);
    drawer.draw(scene.tree);
    canvas.clear();
    // The old badge is removed fully before the new one is made, and no draw happens between, so
    // the drawer meets the new widget while it still holds the items of the old one.
    scene.badge->destroy();
    scene.tree.apply_pending();
    c.make(scene, *scene.tree.find_root("Canvas"));
    drawer.draw(scene.tree);
    EXPECT_TRUE(covers(canvas.shapes, kBadge));
    // A drawer new to the scene, limited to the badge's place, draws what this repaint must.
    FreshDraw draw(scene.tree, 0.0F);
    const RecordingCanvas& fresh = draw.canvas;
    std::vector<std::string> there;
    // The fresh drawer painted the whole screen. Taking out the button and its caption, which lie
    // far from the badge, leaves the background and the new badge in draw order.
    for (const std::string& name : fresh.drawn[0]) {
      if (name != "Texture/UI/button" && name != "text:Connect") {
        there.push_back(name);
      }
    }
    ASSERT_FALSE(canvas.drawn.empty());
    EXPECT_EQ(canvas.drawn[0], there) << "what lies there, in the tree's draw order";
    for (const engine::PictureDraw& p : fresh.pictures) {
      // The rectangle picks out the badge's picture, which is then compared in all its draw
      // values, so a stale tint would show. In the label case no picture has this rectangle and
      // the list of names does the checking.
      if (p.rect == kBadge) {
        EXPECT_NE(std::find(canvas.pictures.begin(), canvas.pictures.end(), p), canvas.pictures.end())
            << "the new badge as it looks: " << p.picture;
      }
    }
  }
}

TEST(CarriedItems, TextsAreMeasuredWhenWhatTheyShowChangedAndAfterAnInvalidate) {
  DrawScene scene;
  RecordingCanvas canvas;
  canvas.glyph_width = 0.5F;
  engine::SceneDrawer drawer(canvas);
  drawer.draw(scene.tree);
  EXPECT_GE(canvas.measured, 1);
  // Returns how many measurements one change causes in the next draw. The clear resets the count
  // first, and calls follow one another on the same scene, so each starts from the state the last
  // one left.
  const auto measures = [&](const std::function<void()>& change) {
    canvas.clear();
    change();
    drawer.draw(scene.tree);
    return canvas.measured;
  };
  EXPECT_EQ(measures([] {}), 0) << "nothing changed";
  EXPECT_EQ(measures([&] { scene.badge->get_component<Image>()->set_color({1, 0, 0, 1}); }), 0)
      << "only a picture changed";
  EXPECT_GE(measures([&] { scene.label->set_text("Disconnect"); }), 1) << "its text changed";
  EXPECT_GE(measures([&] { scene.button->set_position({0, 10, 0}); }), 1) << "its rectangle moved";

  // The canvas measures texts twice as wide from now on, as after a new window scale, which an invalidate
  // announces: a text is measured anew, so a later repaint that touches only its new extent draws it.
  canvas.glyph_width = 1.0F;
  EXPECT_GE(measures([&] { drawer.invalidate(); }), 1) << "after an invalidate";
  // The dot covers (335, 945) to (345, 955), left of the label's rectangle, which starts at x =
  // 440. The label is therefore drawn with it only if the drawer goes by the text's measured
  // extent and not by its node.
  Node& dot = *DrawScene::add_image(*scene.tree.find_root("Canvas"), "Dot", "Texture/UI/pulse", {-200, 10}, {10, 10});
  // Brings the dot into the drawer's state first, so that the following draw repaints it for its
  // colour alone and its small region shows what the drawer believes lies there.
  drawer.draw(scene.tree);
  canvas.clear();
  dot.get_component<Image>()->set_color({0, 0, 1, 1});
  drawer.draw(scene.tree);
  ASSERT_EQ(canvas.drawn.size(), 1U);
  EXPECT_NE(std::find(canvas.drawn[0].begin(), canvas.drawn[0].end(), "text:Disconnect"), canvas.drawn[0].end())
      << "the text reaches out to the dot";
}

}  // namespace
