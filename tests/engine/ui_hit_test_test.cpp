/*
 * Drives UI input at three levels over small node trees. First hit_test alone is asked which
 * button a point belongs to, then UiInput receives press, release and focus events against the
 * same scene, and last a whole Engine runs queued taps through its frames. Clicks are observed in
 * two ways that must agree: the button's action runs, and take_last_click hands out the binding
 * once. Positions are measured from the centre of the canvas with y pointing up, and later
 * siblings lie on top of earlier ones.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/runtime/ui_input.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/hit_test.hpp"
#include "engine/ui/widgets.hpp"

namespace {

using engine::Button;
using engine::Image;
using engine::Node;

// A home page with a connect button and two tabs, and a page above it (inactive until a case opens it)
// whose full-screen background blocks taps and which has its own close button.
class HitTestScene {
 public:
  // The order of creation matters. Page is added after Home and so covers it when active, and
  // Connect, Tab0, Tab1 is the order in which the focus tests expect Tab to move.
  HitTestScene() {
    canvas = &tree.add_root("Canvas");
    canvas->set_size({1080, 1920});
    home = &canvas->add_child("Home");
    connect = &add_button(*home, "Connect", {0, 0}, {300, 300}, "MainView.ClickConnect");
    tab0 = &add_button(*home, "Tab0", {-300, -800}, {200, 100}, "MainView.ClickTab", 0);
    tab1 = &add_button(*home, "Tab1", {-100, -800}, {200, 100}, "MainView.ClickTab", 1);
    page = &canvas->add_child("Page");
    page->set_size({1080, 1920});
    page->add_component<Image>().set_picture("Texture/UI/bg_page");
    close = &add_button(*page, "Close", {450, 850}, {120, 120}, "PageView.ClickClose");
    page->set_active(false);
  }

  Node& add_button(Node& parent, const std::string& name, engine::Vec2 at, engine::Vec2 size,
                   const std::string& binding, std::optional<int> argument = std::nullopt) {
    Node& n = parent.add_child(name);
    n.set_position({at.x, at.y, 0});
    n.set_size(size);
    // The action holds a pointer to this scene, so the scene must stay where it was built for as
    // long as its buttons can be clicked. The binding is copied into the action.
    n.add_component<Button>().set_action(binding, argument, [this, binding] { clicks.push_back(binding); });
    return n;
  }

  // Gives the hit as text, such as "MainView.ClickTab/1" when there is an argument. No button
  // gives nullopt, whether the point is empty or something blocks it.
  std::optional<std::string> hit(engine::Vec2 at) const {
    const Button* b = engine::hit_test(tree, at);
    if (b == nullptr) {
      return std::nullopt;
    }
    return b->binding() + (b->argument() ? "/" + std::to_string(*b->argument()) : "");
  }

  engine::SceneTree tree;
  // These pointers are borrowed from the tree. A test that destroys a node and applies the pending
  // changes must not use its pointer afterwards.
  Node* canvas = nullptr;
  Node* home = nullptr;
  Node* connect = nullptr;
  Node* tab0 = nullptr;
  Node* tab1 = nullptr;
  Node* page = nullptr;
  Node* close = nullptr;
  std::vector<std::string> clicks;
};

// An empty arrange leaves the scene as built; an expected nullopt means that no button gets the
// tap.
struct HitCase {
  const char* name;
  std::function<void(HitTestScene&)> arrange;
  engine::Vec2 at;
  std::optional<std::string> expected;
};

TEST(HitTest, TheTopmostTapTargetUnderTheFingerDecides) {
  // Connect is 300 wide around 0 and so spans -150 to 150, with the edge included: 150 hits and
  // 151 misses.
  const std::vector<HitCase> cases = {
      {"button at its centre", {}, {0, 0}, "MainView.ClickConnect"},
      {"button on its edge", {}, {150, -150}, "MainView.ClickConnect"},
      {"just outside the button", {}, {151, 0}, std::nullopt},
      {"tab with its argument", {}, {-100, -800}, "MainView.ClickTab/1"},
      {"nothing under the point", {}, {400, 400}, std::nullopt},
      {"a later sibling covers an earlier one",
       [](HitTestScene& s) {
         // Over spans x from -50 to 250 and Connect from -150 to 150, so x = 50 lies on both and
         // the sibling order has to decide.
         s.add_button(*s.home, "Over", {100, 0}, {300, 300}, "MainView.ClickOver");
       },
       {50, 0},
       "MainView.ClickOver"},
      {"an earlier sibling does not cover a later one",
       [](HitTestScene& s) {
         s.add_button(*s.home, "Under", {100, 0}, {300, 300}, "MainView.ClickUnder");
         // Under was appended after Connect and would win; moving Connect to the end puts it back
         // on top.
         s.connect->set_as_last_sibling();
       },
       {50, 0},
       "MainView.ClickConnect"},
      {"a page background blocks the home page",
       [](HitTestScene& s) { s.page->set_active(true); },
       {0, 0},
       std::nullopt},
      {"the open page's own button",
       [](HitTestScene& s) { s.page->set_active(true); },
       {450, 850},
       "PageView.ClickClose"},
      {"a background that lets taps through",
       [](HitTestScene& s) {
         s.page->set_active(true);
         // Close is still active on this page, but it spans 390 to 510 in x and does not reach the
         // point at 0.
         s.page->get_component<Image>()->set_blocks_taps(false);
       },
       {0, 0},
       "MainView.ClickConnect"},
      {"a closed page takes nothing", {}, {450, 850}, std::nullopt},
      {"a button under an inactive parent", [](HitTestScene& s) { s.home->set_active(false); }, {0, 0}, std::nullopt},
      {"an inactive button", [](HitTestScene& s) { s.connect->set_active(false); }, {0, 0}, std::nullopt},
      {"a scaled parent scales places and sizes",
       [](HitTestScene& s) {
         // Home's scale applies to the child's offset as well as its size: the centre moves to 200
         // and the half width grows to 300. Connect then spans -100 to 500, which takes in 490.
         // The next case uses the same layout with -110, just outside.
         s.home->set_scale({2, 2, 1});
         s.connect->set_position({100, 0, 0});
       },
       {490, 0},
       "MainView.ClickConnect"},
      {"a scaled parent: outside the scaled button",
       [](HitTestScene& s) {
         s.home->set_scale({2, 2, 1});
         s.connect->set_position({100, 0, 0});
       },
       {-110, 0},
       std::nullopt},
      {"a scaled-down button shrinks",
       [](HitTestScene& s) {
         // Half of 300 leaves a span of -75 to 75, so x = 100, a hit at full size, now misses.
         s.connect->set_scale({0.5F, 0.5F, 1});
       },
       {100, 0},
       std::nullopt},
      {"an icon on a button gives the tap to the button",
       [](HitTestScene& s) {
         Node& icon = s.connect->add_child("Icon");
         // The icon is wider than its button: it reaches from -250 to 250 while the button ends at
         // 150. At x = 240 the tap lands on the icon alone and still goes to the button above it
         // in the tree.
         icon.set_size({500, 80});
         icon.add_component<Image>();
       },
       {240, 0},
       "MainView.ClickConnect"},
      {"a label is not a tap target",
       [](HitTestScene& s) {
         // The text is the last child of the canvas and fills it, so it would take the tap if
         // labels counted.
         Node& text = s.canvas->add_child("Text");
         text.set_size({1080, 1920});
         text.add_component<engine::Label>().set_text("over everything");
       },
       {0, 0},
       "MainView.ClickConnect"},
      {"an image without a button stops the tap",
       [](HitTestScene& s) {
         // Unlike the icon, this image has no button among its ancestors, so it swallows the tap
         // instead of passing it on.
         Node& card = s.canvas->add_child("Card");
         card.set_size({400, 400});
         card.add_component<Image>();
       },
       {0, 0},
       std::nullopt},
      {"a child button over its parent button",
       [](HitTestScene& s) {
         s.add_button(*s.connect, "Inner", {0, 0}, {100, 100}, "MainView.ClickInner");
       },
       {0, 0},
       "MainView.ClickInner"},
      {"the last root is on top",
       [](HitTestScene& s) {
         // Roots are ordered like siblings, so a root added after Canvas covers it.
         Node& overlay = s.tree.add_root("Overlay");
         s.add_button(overlay, "Ad", {0, 0}, {100, 100}, "AdControl.ClickAd");
       },
       {0, 0},
       "AdControl.ClickAd"},
      {"a node marked for destruction", [](HitTestScene& s) { s.connect->destroy(); }, {0, 0}, std::nullopt},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scene for each case keeps one arrangement from leaking into the next. The check
    // below is needed because calling an empty std::function throws. In the last case the node is
    // marked but not yet removed, since nothing applies the pending changes here.
    HitTestScene scene;
    if (c.arrange) {
      c.arrange(scene);
    }
    EXPECT_EQ(scene.hit(c.at), c.expected);
  }
}

engine::InputEvent down(engine::Vec2 at) { return {engine::InputEvent::Kind::pointer_down, at}; }
engine::InputEvent up(engine::Vec2 at) { return {engine::InputEvent::Kind::pointer_up, at}; }

TEST(UiInput, PressAndReleaseOnOneButtonClicksItOnce) {
  HitTestScene scene;
  engine::UiInput input(scene.tree);
  input.handle(down({-100, -800}));
  EXPECT_TRUE(scene.clicks.empty()) << "a press alone does not click";
  // The release is 20 left and 10 up from the press but still on Tab1, which spans -200 to 0 and
  // -850 to -750. What has to match is the button, not the point.
  input.handle(up({-120, -790}));
  EXPECT_EQ(scene.clicks, std::vector<std::string>{"MainView.ClickTab"});
  const auto click = input.take_last_click();
  ASSERT_TRUE(click.has_value());
  EXPECT_EQ(click->binding, "MainView.ClickTab");
  EXPECT_EQ(click->argument, 1);
  EXPECT_FALSE(input.take_last_click().has_value()) << "taking the click forgets it";
}

TEST(UiInput, OnlyAReleaseOnThePressedButtonClicks) {
  struct Case {
    const char* name;
    std::vector<engine::InputEvent> events;
    std::size_t clicks;
  };
  // The tabs touch at x = -200: Tab0 spans -400 to -200 and Tab1 spans -200 to 0. The points used
  // here lie at their centres, clear of the shared edge.
  const std::vector<Case> cases = {
      {"press on one button, release on another", {down({-300, -800}), up({-100, -800})}, 0},
      {"press on a button, release on nothing", {down({0, 0}), up({400, 400})}, 0},
      {"press on nothing, release on a button", {down({400, 400}), up({0, 0})}, 0},
      {"a release with no press", {up({0, 0})}, 0},
      {"a second release after the click", {down({0, 0}), up({0, 0}), up({0, 0})}, 1},
      {"a second press replaces the first", {down({-300, -800}), down({0, 0}), up({0, 0})}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HitTestScene scene;
    engine::UiInput input(scene.tree);
    for (const auto& e : c.events) {
      input.handle(e);
    }
    EXPECT_EQ(scene.clicks.size(), c.clicks);
  }
}

TEST(UiInput, AHeldButtonLooksPressedAndAReleaseOffItDoesNothing) {
  HitTestScene scene;
  engine::Image& face = scene.connect->add_component<engine::Image>();
  // Different values per channel and an alpha below 1 show that the shade multiplies the colour
  // and leaves the alpha alone.
  face.set_color({0.5F, 1.0F, 0.25F, 0.8F});
  engine::UiInput input(scene.tree);
  input.handle(down({0, 0}));
  EXPECT_EQ(scene.connect->scale(), engine::Vec3::all(Button::kPressedScale)) << "slightly smaller while held";
  const engine::Color held = face.color();
  EXPECT_FLOAT_EQ(held.r, 0.5F * Button::kPressedShade);
  EXPECT_FLOAT_EQ(held.g, 1.0F * Button::kPressedShade);
  EXPECT_FLOAT_EQ(held.a, 0.8F) << "darker, not more transparent";
  input.handle(up({400, 400}));
  EXPECT_TRUE(scene.clicks.empty()) << "released off the button, as on a phone";
  EXPECT_EQ(scene.connect->scale(), engine::Vec3::all(1.0F));
  EXPECT_EQ(face.color(), (engine::Color{0.5F, 1.0F, 0.25F, 0.8F})) << "the look comes back";

  input.handle(down({0, 0}));
  // Changing the colour during the hold means the release may not simply write back the colour
  // from before the press. The scale is still restored.
  face.set_color({0, 0, 1, 1});
  input.handle(up({0, 0}));
  EXPECT_EQ(scene.clicks, std::vector<std::string>{"MainView.ClickConnect"});
  EXPECT_EQ(face.color(), (engine::Color{0, 0, 1, 1})) << "a colour set while held stays";
  EXPECT_EQ(scene.connect->scale(), engine::Vec3::all(1.0F));
}

TEST(UiInput, AButtonDestroyedBetweenPressAndReleaseIsNotClicked) {
  HitTestScene scene;
  engine::UiInput input(scene.tree);
  input.handle(down({0, 0}));
  // Marking the node is followed by apply_pending, so the pressed button is gone before the
  // release arrives. Its replacement has the same place, size and binding, so neither position nor
  // binding name is enough to recognise the pressed button.
  scene.connect->destroy();
  scene.tree.apply_pending();
  // A new button in the same place is not the one that was pressed.
  scene.add_button(*scene.home, "Connect2", {0, 0}, {300, 300}, "MainView.ClickConnect");
  input.handle(up({0, 0}));
  EXPECT_TRUE(scene.clicks.empty());
  EXPECT_FALSE(input.take_last_click().has_value());
}

TEST(UiInput, AFailingActionStillCountsAsTheClick) {
  HitTestScene scene;
  scene.connect->get_component<Button>()->set_action("MainView.ClickConnect", std::nullopt,
                                                     [] { throw std::runtime_error("boom"); });
  engine::UiInput input(scene.tree);
  input.handle(down({0, 0}));
  // The exception passes through handle to the caller, yet the click must already be recorded by
  // then, since it is read afterwards.
  EXPECT_THROW(input.handle(up({0, 0})), std::runtime_error);
  const auto click = input.take_last_click();
  ASSERT_TRUE(click.has_value());
  EXPECT_EQ(click->binding, "MainView.ClickConnect");
}

// Keyboard events carry no useful position, so the point is left at its default.
engine::InputEvent key(engine::InputEvent::Kind kind) { return {kind, {}}; }

// The binding (and argument) of every control Tab stops at, from no focus, until it comes round again.
std::vector<std::string> tab_round(engine::UiInput& input, engine::InputEvent::Kind direction) {
  std::vector<std::string> seen;
  // The limit ends the walk even if the focus never returns to its first stop.
  for (int i = 0; i < 10; ++i) {
    input.handle(key(direction));
    const Button* focused = input.focused();
    const std::string name = focused == nullptr ? "none"
                                                : focused->binding() +
                                                      (focused->argument() ? "/" + std::to_string(*focused->argument()) : "");
    // With nothing to reach, the first step records "none" and the second matches it, which gives
    // a round of one entry.
    if (!seen.empty() && name == seen.front()) {
      break;
    }
    seen.push_back(name);
  }
  return seen;
}

TEST(KeyboardFocus, TabStepsThroughTheControlsATapCouldReachInDrawOrder) {
  using Kind = engine::InputEvent::Kind;
  struct Case {
    const char* name;
    std::function<void(HitTestScene&)> arrange;
    Kind direction;
    std::vector<std::string> round;
  };
  // Cover is 220 by 120 around the centre of Tab0, which is 200 by 100, so nothing of Tab0 shows.
  // It also overlaps Tab1 by 10 units, from -200 to -190, but Tab1 stays reachable. In the
  // off-screen case x = 2000 lies far beyond the canvas edge at 540.
  const std::vector<Case> cases = {
      {"the home page forwards", {}, Kind::focus_next, {"MainView.ClickConnect", "MainView.ClickTab/0", "MainView.ClickTab/1"}},
      {"the home page backwards", {}, Kind::focus_previous, {"MainView.ClickTab/1", "MainView.ClickTab/0", "MainView.ClickConnect"}},
      {"a hidden control is skipped", [](HitTestScene& s) { s.tab0->set_active(false); }, Kind::focus_next,
       {"MainView.ClickConnect", "MainView.ClickTab/1"}},
      {"a control off the screen is skipped", [](HitTestScene& s) { s.tab1->set_position({2000, 0, 0}); }, Kind::focus_next,
       {"MainView.ClickConnect", "MainView.ClickTab/0"}},
      {"a covered control is skipped",
       [](HitTestScene& s) { s.add_button(*s.canvas, "Cover", {-300, -800}, {220, 120}, "Cover.Click"); }, Kind::focus_next, {"MainView.ClickConnect", "MainView.ClickTab/1", "Cover.Click"}},
      {"only the topmost page's controls", [](HitTestScene& s) { s.page->set_active(true); }, Kind::focus_next,
       {"PageView.ClickClose"}},
      {"nothing to reach", [](HitTestScene& s) { s.canvas->set_active(false); }, Kind::focus_next, {"none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HitTestScene scene;
    if (c.arrange) {
      c.arrange(scene);
    }
    engine::UiInput input(scene.tree);
    EXPECT_EQ(tab_round(input, c.direction), c.round);
    EXPECT_TRUE(scene.clicks.empty()) << "moving the focus presses nothing";
  }
}

TEST(KeyboardFocus, EnterPressesTheFocusedControlAsAFingerWould) {
  using Kind = engine::InputEvent::Kind;
  HitTestScene scene;
  engine::Image& face = scene.connect->add_component<engine::Image>();
  engine::UiInput input(scene.tree);
  input.handle(key(Kind::activate_down));
  input.handle(key(Kind::activate_up));
  EXPECT_TRUE(scene.clicks.empty()) << "without a focus the key presses nothing";

  input.handle(key(Kind::focus_next));
  // Compares addresses, so it must be the very button on Connect and not one with an equal
  // binding.
  ASSERT_EQ(input.focused(), scene.connect->get_component<Button>());
  EXPECT_TRUE(input.focused()->focused());
  input.handle(key(Kind::activate_down));
  EXPECT_EQ(scene.connect->scale(), engine::Vec3::all(Button::kPressedScale)) << "held, it looks pressed";
  EXPECT_FLOAT_EQ(face.color().r, Button::kPressedShade);
  EXPECT_TRUE(scene.clicks.empty()) << "a press alone does not click";
  input.handle(key(Kind::activate_up));
  EXPECT_EQ(scene.clicks, std::vector<std::string>{"MainView.ClickConnect"});
  ASSERT_TRUE(input.take_last_click().has_value());
  EXPECT_EQ(scene.connect->scale(), engine::Vec3::all(1.0F));
  EXPECT_EQ(input.focused(), scene.connect->get_component<Button>()) << "the focus stays for the next press";

  // Connect is held by the key when the focus moves on to Tab0. The release then clicks neither of
  // them, but Connect must still get its normal scale back.
  input.handle(key(Kind::activate_down));
  input.handle(key(Kind::focus_next));
  input.handle(key(Kind::activate_up));
  EXPECT_EQ(scene.clicks.size(), 1U) << "let go after the focus moved on, the held control is not clicked";
  EXPECT_EQ(scene.connect->scale(), engine::Vec3::all(1.0F));

  // The key now holds Tab0, where the focus was left. The pointer press on Connect takes over, so
  // the key's release finds nothing of its own to let go, and the pointer's release makes the
  // second click.
  input.handle(key(Kind::activate_down));
  input.handle(down({0, 0}));
  EXPECT_EQ(input.focused(), nullptr) << "a pointer press drops the focus";
  EXPECT_FALSE(scene.tab0->get_component<Button>()->focused()) << "and its ring";
  input.handle(key(Kind::activate_up));
  EXPECT_EQ(scene.clicks.size(), 1U) << "the key lets go of nothing the pointer holds";
  EXPECT_EQ(scene.connect->scale(), engine::Vec3::all(Button::kPressedScale));
  input.handle(up({0, 0}));
  EXPECT_EQ(scene.clicks.size(), 2U);
}

TEST(KeyboardFocus, AFocusThatCanNoLongerBeReachedIsDropped) {
  using Kind = engine::InputEvent::Kind;
  HitTestScene scene;
  engine::UiInput input(scene.tree);
  input.handle(key(Kind::focus_next));
  // Settling is a separate step from moving the focus. It has to keep a focus that is still
  // reachable and drop one that is not, as the page opened below shows.
  input.settle_focus();
  EXPECT_EQ(input.focused(), scene.connect->get_component<Button>()) << "still reachable, it stays";

  scene.page->set_active(true);
  input.settle_focus();
  // Connect itself is unchanged and active here; being covered by the page's background is enough
  // to lose the focus.
  EXPECT_EQ(input.focused(), nullptr) << "a page opened over it";
  EXPECT_FALSE(scene.connect->get_component<Button>()->focused());
  input.handle(key(Kind::focus_next));
  EXPECT_EQ(input.focused(), scene.close->get_component<Button>()) << "the next Tab starts on the new page";

  scene.close->destroy();
  scene.tree.apply_pending();
  // No settle_focus call comes before this check: once the destruction is applied, focused() must
  // already give null instead of a pointer to the removed button.
  EXPECT_EQ(input.focused(), nullptr) << "a destroyed control is no focus";
  input.handle(key(Kind::activate_down));
  input.handle(key(Kind::activate_up));
  EXPECT_TRUE(scene.clicks.empty());
}

// The engine's frame ends with the arrangement of layouts, after every change the frame made, so that the
// next frame's taps and any read in between see the stacked places.
TEST(EngineInput, TapsHitTheRowsWhereTheLastFrameArrangedThem) {
  engine::ManualClock clock{60};
  engine::Engine engine(clock);
  Node& canvas = engine.tree().add_root("Canvas");
  canvas.set_size({1080, 1920});
  Node& list = canvas.add_child("List");
  list.set_position({0, 500, 0});
  list.set_size({600, 600});
  list.add_component<engine::VerticalLayout>();
  std::vector<int> clicks;
  // Rows get a size but no position, which is left to the layout. The argument is captured by
  // value because it ends with this call, while clicks outlives the rows' use.
  auto add_row = [&](const std::string& name, int argument) -> Node& {
    Node& row = list.add_child(name);
    row.set_size({600, 100});
    row.add_component<Button>().set_action("List.Row", argument, [&clicks, argument] { clicks.push_back(argument); });
    return row;
  };
  Node& row0 = add_row("Row0", 0);
  Node& row1 = add_row("Row1", 1);
  Node& hide = canvas.add_child("Hide");
  hide.set_position({0, -600, 0});
  hide.set_size({200, 100});
  hide.add_component<Button>().set_action("Page.Hide", std::nullopt, [&row0] { row0.set_active(false); });
  // Press and release are queued together and handled in one frame. Taking the click afterwards
  // also clears it, so a tap that hits nothing gives an empty string and not the previous result.
  auto tap = [&engine](engine::Vec2 at) {
    engine.queue_input(down(at));
    engine.queue_input(up(at));
    engine.run_frame();
    const auto click = engine.ui().take_last_click();
    return click ? click->binding + (click->argument ? "/" + std::to_string(*click->argument) : "") : std::string();
  };

  // This frame has to run before the first tap, because the rows have no stacked places until a
  // frame has ended.
  EXPECT_TRUE(engine.run_frame().changed);
  // The list's top is at 800: the first row spans 700..800, the second 600..700.
  EXPECT_EQ(row1.position().y, 150.0F) << "arranged by the end of the frame, before anyone reads it";
  EXPECT_EQ(tap({0, 650}), "List.Row/1");
  // Hiding Row0 happens while this frame handles its input, and the layout at its end closes the
  // gap. Row1's centre goes from 650 to 750 on the canvas, which is 150 to 250 relative to the
  // list's centre at 500.
  EXPECT_EQ(tap({0, -600}), "Page.Hide");
  EXPECT_EQ(row1.position().y, 250.0F) << "the frame that hid the first row moved the second up";
  // This is where Row0 used to be; the tap must reach Row1 at its new place.
  EXPECT_EQ(tap({0, 750}), "List.Row/1");
  EXPECT_EQ(clicks, (std::vector<int>{1, 1}));
  EXPECT_FALSE(engine.run_frame().changed) << "a frame that changed nothing reports so";
}

}  // namespace
