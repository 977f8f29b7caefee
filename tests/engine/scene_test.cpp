/*
 * Builds small scenes on a manual clock, runs them frame by frame and compares the order of
 * component events with an expected list. Probes write into a vector owned by the fixture and
 * reached through a global pointer, and take() empties it, so a comparison covers what happened
 * since the last take. Warm-up frames are therefore followed by a take() whose result is dropped.
 * The log is read the same way. The component lookup test at the end needs neither engine nor
 * fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"

namespace {

// Not owned. Points at the running fixture's events from SetUp to TearDown and is null outside
// that span, where probes record nothing.
std::vector<std::string>* g_events = nullptr;

// Records every event it receives as "name:event".
class Probe : public engine::Component {
 public:
  explicit Probe(std::string name) : name_(std::move(name)) {}
  void awake() override { note("awake"); }
  void start() override { note("start"); }
  void update() override {
    note("update");
    if (on_update) {
      on_update();
    }
  }
  void on_destroy() override { note("destroy"); }
  // Answering false is what makes the engine log the message as unknown to the object, so a probe
  // must refuse everything but "Ping".
  bool receive_message(std::string_view message, std::string_view payload) override {
    if (message != "Ping") {
      return false;
    }
    note("ping " + std::string(payload));
    return true;
  }
  std::function<void()> on_update;

 private:
  void note(const std::string& what) {
    // Probes also exist without a fixture, and the fixture's engine is destroyed after TearDown
    // has cleared the pointer, so null is a normal state here.
    if (g_events != nullptr) {
      g_events->push_back(name_ + ":" + what);
    }
  }
  std::string name_;
};

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events = &events;
    engine::Log::instance().set_echo(false);
    // The log is shared by the whole process: lines left by an earlier test are dropped, since
    // tests compare the full list of lines.
    engine::Log::instance().take();
  }
  void TearDown() override { g_events = nullptr; }
  std::vector<std::string> take() { return std::exchange(events, {}); }

  std::vector<std::string> events;
  engine::ManualClock clock{60};
  // Declared after the clock it is built on, so it is also destroyed before it.
  engine::Engine engine{clock};
};

TEST_F(SceneTest, AwakeOnLoadStartBeforeFirstStepThenStepsInTreeOrder) {
  engine.tree().register_scene("S", [](engine::SceneTree& tree) {
    auto& root = tree.add_root("Root");
    root.add_component<Probe>("root");
    root.add_child("A").add_component<Probe>("a");
    auto& hidden = root.add_child("Hidden");
    // Hidden before the probe is added, so that adding it does not awake it. The first take below
    // has no "hidden:awake".
    hidden.set_active(false);
    hidden.add_component<Probe>("hidden");
  });
  engine.tree().load_scene("S");
  EXPECT_EQ(take(), (std::vector<std::string>{"root:awake", "a:awake"}));
  engine.run_frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"root:start", "a:start", "root:update", "a:update"}));
  // A page shown for the first time is awoken at once and starts before its first step.
  engine.tree().find("Root/Hidden")->set_active(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"hidden:awake"}));
  engine.run_frame();
  // The late start comes ahead of all steps of the frame, even root's, while its step keeps its
  // place in tree order, last.
  EXPECT_EQ(take(), (std::vector<std::string>{"hidden:start", "root:update", "a:update", "hidden:update"}));
}

TEST_F(SceneTest, HiddenInAStepSkipsThatNodesStepInTheSameFrame) {
  auto& root = engine.tree().add_root("Root");
  auto& first = root.add_child("First").add_component<Probe>("first");
  auto& second_node = root.add_child("Second");
  second_node.add_component<Probe>("second");
  engine.run_frame();
  take();
  // First is stepped before Second, so this hides a node whose turn is still to come in the same
  // frame. Whether a node is active must be asked at its turn, not once at the start of the frame.
  first.on_update = [&] { second_node.set_active(false); };
  engine.run_frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"first:update"}));
}

TEST_F(SceneTest, DestroyTakesEffectAtTheEndOfTheFrame) {
  auto& root = engine.tree().add_root("Root");
  auto& doomed = root.add_child("Doomed");
  doomed.add_component<Probe>("doomed");
  root.add_child("Kept");
  engine.run_frame();
  take();
  doomed.destroy();
  // The node is still listed until the frame ends, yet it takes no step in that frame:
  // "doomed:destroy" is the one event that follows.
  EXPECT_EQ(root.children().size(), 2U);
  engine.run_frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"doomed:destroy"}));
  ASSERT_EQ(root.children().size(), 1U);
  EXPECT_EQ(root.children()[0]->name(), "Kept");
}

TEST_F(SceneTest, SiblingOrderChanges) {
  auto& parent = engine.tree().add_root("Pages");
  for (const char* name : {"Home", "A", "B", "C"}) {
    parent.add_child(name);
  }
  const auto names = [&] {
    std::string out;
    for (const auto& c : parent.children()) {
      out += c->name();
    }
    return out;
  };
  parent.child("A")->set_as_last_sibling();
  EXPECT_EQ(names(), "HomeBCA");
  // The index counts with the node itself taken out: 4 - 2 = 2 puts A after Home and B, giving
  // Home, B, A, C. Indices beyond either end are clamped, so 99 means last and -5 means first.
  parent.child("A")->set_sibling_index(static_cast<int>(parent.children().size()) - 2);
  EXPECT_EQ(names(), "HomeBAC");
  parent.child("C")->set_sibling_index(99);
  EXPECT_EQ(names(), "HomeBAC");
  parent.child("C")->set_sibling_index(-5);
  EXPECT_EQ(names(), "CHomeBA");
  // No child is called "2", so the path is read as an index: in C, Home, B, A that is B.
  EXPECT_EQ(parent.find("2")->name(), "B");
  EXPECT_EQ(engine.tree().find("Pages/A")->sibling_index(), 3);
}

// An idle loop sleeps until next_due: a scene loaded (or a page shown) at the end of a frame must still get the
// frame that starts it, or it stands as laid out until something else wakes the loop.
TEST_F(SceneTest, AComponentWaitingForItsStartMakesAFrameDue) {
  engine.tree().register_scene("S", [](engine::SceneTree& tree) {
    auto& root = tree.add_root("Root");
    root.add_component<Probe>("root");
    auto& hidden = root.add_child("Hidden");
    hidden.set_active(false);
    hidden.add_component<Probe>("hidden");
  });
  engine.tree().load_scene("S");
  EXPECT_TRUE(engine.tree().wants_frames());
  // Due at the current time means at once, with no sleep before the next frame.
  EXPECT_EQ(engine.next_due(), engine.time());
  engine.run_frame();
  EXPECT_FALSE(engine.tree().wants_frames()) << "started, and the hidden page waits for nothing";
  engine.tree().find("Root/Hidden")->set_active(true);
  EXPECT_TRUE(engine.tree().wants_frames());
  engine.run_frame();
  EXPECT_FALSE(engine.tree().wants_frames());
}

TEST_F(SceneTest, SceneLoadedDuringAFrameReplacesTheSceneAtItsEndAndKeptObjectsSurvive) {
  engine.tree().register_scene("Splash", [](engine::SceneTree& tree) {
    tree.add_root("Logo").add_component<Probe>("logo");
    auto& receiver = tree.add_root("Receiver");
    receiver.add_component<Probe>("receiver");
    tree.keep_across_scenes(receiver);
  });
  engine.tree().register_scene("Main", [](engine::SceneTree& tree) { tree.add_root("App").add_component<Probe>("app"); });
  engine.tree().load_scene("Splash");
  engine.run_frame();
  take();
  // 0.1 s is six frames at 60 a second. The five frames below leave the old scene standing, and
  // the sixth runs the callback in the middle of a frame.
  engine.tweens().sequence().append_interval(0.1).append_callback([&] { engine.tree().load_scene("Main"); });
  for (int i = 0; i < 5; ++i) {
    engine.run_frame();
  }
  EXPECT_NE(engine.tree().find_root("Logo"), nullptr);
  take();
  engine.run_frame();
  // Both old roots still step in the frame that asks for the new scene. At its end the old scene
  // is destroyed before the new one awakes. The receiver is neither destroyed nor awoken again,
  // and "app:start" waits for the next frame.
  EXPECT_EQ(take(), (std::vector<std::string>{"logo:update", "receiver:update", "logo:destroy", "app:awake"}));
  EXPECT_EQ(engine.tree().scene_name(), "Main");
  EXPECT_EQ(engine.tree().find_root("Logo"), nullptr);
  EXPECT_NE(engine.tree().find_root("Receiver"), nullptr);
  EXPECT_THROW(engine.tree().load_scene("Nope"), std::invalid_argument);
}

TEST_F(SceneTest, HostMessagesGoToTheNamedObjectAndUnknownOnesAreLogged) {
  engine.tree().add_root("AndroidHelper").add_component<Probe>("helper");
  engine.run_frame();
  take();
  engine.queue_message({"AndroidHelper", "Ping", "{\"tp\":1}"});
  engine.queue_message({"AndroidHelper", "Pong", ""});
  engine.queue_message({"Nobody", "Ping", ""});
  engine.run_frame();
  // Messages are delivered before the steps of the same frame, and a refused or undeliverable one
  // does not hold up the rest.
  EXPECT_EQ(take(), (std::vector<std::string>{"helper:ping {\"tp\":1}", "helper:update"}));
  const auto lines = engine::Log::instance().take();
  EXPECT_EQ(lines, (std::vector<std::string>{"host message Pong unknown to object AndroidHelper",
                                             "host message Ping for unknown object Nobody"}));
}

TEST_F(SceneTest, AThrowingHandlerIsLoggedAsOneLineAndTheFrameGoesOn) {
  auto& root = engine.tree().add_root("Root");
  auto& bad = root.add_child("Bad").add_component<Probe>("bad");
  root.add_child("Good").add_component<Probe>("good");
  bool stepped = false;
  // The first callback throws, and the same sequence must still go on through its interval to the
  // last callback, 0.05 s or three frames later.
  engine.tweens().sequence().append_callback([] { throw std::runtime_error("step broke"); }).append_interval(0.05).append_callback([&] { stepped = true; });
  engine.run_frame();
  take();
  bad.on_update = [] { throw std::runtime_error("boom"); };
  for (int i = 0; i < 5; ++i) {
    engine.run_frame();
  }
  EXPECT_TRUE(stepped);
  const auto lines = engine::Log::instance().take();
  // The bad probe throws in all five frames, so there are more lines than the two checked. The
  // assertion guards the indexing.
  ASSERT_GE(lines.size(), 2U);
  // Per-frame steps run before tweens within a frame.
  EXPECT_EQ(lines[0], "update failed: boom");
  EXPECT_EQ(lines[1], "tween step failed: step broke");
  // Good comes after Bad in the tree, so it would miss its step if a throw ended the walk over the
  // components.
  EXPECT_EQ(std::count(events.begin(), events.end(), "good:update"), 5);
}

// A class found by a compare of kinds (a final one) and by a cast (one others derive from) alike.
class LoudProbe final : public Probe {
 public:
  using Probe::Probe;
};
// Unrelated to Probe, so a lookup for a Probe has to pass over it although it is added first.
class Marker final : public engine::Component {};

TEST(GetComponent, FindsTheFirstOfItsClassOrOfAClassDerivedFromItAndNothingElse) {
  const auto node = engine::Node::create("Mixed");
  Marker& marker = node->add_component<Marker>();
  LoudProbe& loud = node->add_component<LoudProbe>("loud");
  Probe& plain = node->add_component<Probe>("plain");
  EXPECT_EQ(node->get_component<Marker>(), &marker);
  EXPECT_EQ(node->get_component<LoudProbe>(), &loud);
  EXPECT_EQ(node->get_component<Probe>(), &loud) << "a derived class is one of its base";
  EXPECT_EQ(node->get_component<engine::Component>(), &marker);
  EXPECT_EQ(engine::component_cast<const Probe>(static_cast<const engine::Component*>(&plain)), &plain);
  // The cast looks at the object's real class: a plain Probe is not a LoudProbe, though the
  // reverse holds above.
  EXPECT_EQ(engine::component_cast<LoudProbe>(&plain), nullptr);

  const auto probes = engine::Node::create("Probes");
  probes->add_component<Probe>("only");
  EXPECT_EQ(probes->get_component<LoudProbe>(), nullptr);
  EXPECT_EQ(probes->get_component<Marker>(), nullptr);
}

}  // namespace
