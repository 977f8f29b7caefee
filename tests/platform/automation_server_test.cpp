// The automation server in process: every command against a scene built in code, through the real hit test
// and frame loop, on the manual clock and on the real clock's deferred answers.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/store/save_store.hpp"
#include "engine/ui/widgets.hpp"
#include "platform/automation/automation_server.hpp"
#include "platform/host/record_host.hpp"

namespace {

/// A page component with the kinds of fields automation reads: a reference, a list of references, values.
class AutomationTestPage : public engine::Component {
 public:
  // Set by build() to a label that belongs to the scene tree, so the page neither creates nor
  // frees it.
  engine::Label* m_Title = nullptr;
  std::vector<engine::Node*> m_Star;
  std::int32_t m_Count = 7;
  std::string m_Name = "page";
  // Left out of the type description, so no command can read it. The button actions append to it,
  // a star's index or -1 for Connect, and the tests compare it to see which control took a click
  // and in what order.
  std::vector<int> clicks;
};

// Describes the page's fields in the kinds automation tells apart. The ref and refs entries lead
// to nodes, which get can follow, while the value entries are what field writes out. Asking either
// command for the wrong kind is an error that the path test checks.
engine::ComponentTypes test_page_types() {
  engine::ComponentTypes types;
  types.add(engine::Describe<AutomationTestPage>("AutomationTestPage")
                .ref("m_Title", &AutomationTestPage::m_Title)
                .refs("m_Star", &AutomationTestPage::m_Star)
                .value("m_Count", &AutomationTestPage::m_Count)
                .value("m_Name", &AutomationTestPage::m_Name)
                .done());
  return types;
}

// Stands in for the connection and holds everything in memory. A test fills incoming and sets the
// flags, the server picks them up in its next poll(), and the answers pile up in sent until
// exchange() or the test clears them.
class FakeTransport final : public platform::AutomationTransport {
 public:
  std::vector<int> wait_fds() const override { return {}; }
  platform::Received receive() override {
    // Braced initialisation runs left to right and reads new_client before the reset below, so a
    // new client is reported together with the lines that arrived with it.
    platform::Received got{std::move(incoming), new_client};
    // A moved-from vector has no guaranteed contents, so it is cleared here to keep the next poll
    // from receiving the same requests again.
    incoming.clear();
    // The flag works once: the next receive() reports the same client as before unless a test sets
    // it again.
    new_client = false;
    return got;
  }
  void send(std::string_view line) override { sent.emplace_back(line); }
  bool sending() const override { return false; }
  bool finished() const override { return ended; }

  // Each entry is an optional string. An entry without a value stands for a line that was too long
  // and was dropped, and it still gets an answer.
  std::vector<platform::RequestLine> incoming;
  bool new_client = false;
  bool ended = false;
  std::vector<std::string> sent;
};

/// One answer, parsed; members are looked up by name.
struct Parsed {
  // Keeps a copy of the line so that failure messages can show the whole answer. The parsed object
  // refers to data held by the parser next to it, so elements taken from an answer are valid only
  // while this Parsed lives and stays where it is.
  explicit Parsed(const std::string& line) : text(line) {
    simdjson::dom::element root;
    EXPECT_EQ(parser.parse(text).get(root), simdjson::SUCCESS) << text;
    EXPECT_EQ(root.get_object().get(object), simdjson::SUCCESS) << text;
  }
  // A missing member is recorded as a test failure along with the full answer, which shows what
  // the server sent instead.
  simdjson::dom::element operator[](std::string_view name) const {
    simdjson::dom::element e;
    if (object[name].get(e)) {
      ADD_FAILURE() << "no " << name << " in " << text;
    }
    return e;
  }
  bool has(std::string_view name) const {
    simdjson::dom::element e;
    return object[name].get(e) == simdjson::SUCCESS;
  }
  bool ok() const { return bool((*this)["ok"]); }
  std::string error() const { return std::string(std::string_view((*this)["error"])); }
  std::string text;
  simdjson::dom::parser parser;
  simdjson::dom::object object;
};

// Gives a marker text for null or another type instead of throwing, so a comparison fails with a
// readable difference and the test goes on.
std::string as_string(simdjson::dom::element e) {
  std::string_view s;
  return e.get_string().get(s) ? std::string("<not a string>") : std::string(s);
}

// The conversion to double also accepts whole numbers in the JSON, so colours such as 255 and
// positions such as 0.25 go through the same helper. An entry that is no number throws and fails
// the test.
std::vector<double> as_numbers(simdjson::dom::element e) {
  std::vector<double> out;
  for (simdjson::dom::element x : e.get_array()) {
    out.push_back(double(x));
  }
  return out;
}

// Position and size are in the parent's units. A parent's scale therefore multiplies both, which
// the stars in build() rely on.
engine::Node& add_sized(engine::Node& parent, std::string name, engine::Vec3 at, engine::Vec2 size) {
  engine::Node& n = parent.add_child(std::move(name));
  n.set_position(at);
  n.set_size(size);
  return n;
}

// Builds a whole engine around the server without a window or socket. The constructor loads the
// scene, starts the server and runs one frame, so each test begins with a frame count of 1 and, on
// the manual clock, a time of 0.
class AutomationServerTest : public ::testing::Test {
 protected:
  // The cast gives both branches of the conditional the common type Clock, since the two clock
  // classes don't convert to each other. The clocks are declared before clock_, host_ and engine_,
  // so they already exist when the reference is bound and passed on.
  explicit AutomationServerTest(bool manual = true)
      : clock_(manual ? static_cast<engine::Clock&>(manual_clock_) : real_clock_), host_(clock_), engine_(clock_) {
    engine_.set_host(&host_);
    engine_.set_store(&store_);
    engine_.tree().register_scene("Test", [this](engine::SceneTree& tree) { build(tree); });
    engine_.tree().load_scene("Test");
    platform::AutomationServices services;
    services.engine = &engine_;
    services.component_types = &types_;
    // This pointer decides how the server treats frames. With a manual clock it runs them itself
    // inside poll(); with null it refuses advance and defers tap, send and key until frame_done().
    services.manual_clock = manual ? &manual_clock_ : nullptr;
    services.run_frame = [this] { engine_.run_frame(); };
    // Reads stop_at_frame_ at each call, so a test can lower the limit after the server has been
    // built.
    services.stopping = [this] { return engine_.frames() >= stop_at_frame_; };
    services.record_host = &host_;
    // Writes no picture. It either returns, which the server answers with ok, or throws, which
    // shows that an exception from a service comes back as the error text.
    services.screenshot = [](const std::string& path) {
      if (path.empty()) {
        throw std::runtime_error("no file named");
      }
    };
    services.readouts.add("Facade.m_Info.Sdk", [](engine::JsonWriter& out) { out.value("sdk 1.2"); });
    // A readout that throws, used to check that its message reaches the driver as an ordinary
    // error answer.
    services.readouts.add("Broken.m_x", [](engine::JsonWriter&) { throw std::runtime_error("not ready"); });
    server_.emplace(std::move(services), transport_);
    engine_.run_frame();
  }

  // Lays out the scene whose names, order and coordinates the tests spell out. Canvas holds Page
  // and the inactive Hidden, and Page holds Title, Stars and Connect in that order. Changing the
  // order alters sibling numbers, tree indices and which control lies on top.
  void build(engine::SceneTree& tree) {
    engine::Node& canvas = tree.add_root("Canvas");
    canvas.set_size({1080, 1920});
    engine::Node& page = add_sized(canvas, "Page", {0, 0, 0}, {1080, 1920});
    page_ = &page.add_component<AutomationTestPage>();
    engine::Node& title = add_sized(page, "Title", {0, 300, 0}, {600, 100});
    page_->m_Title = &title.add_component<engine::Label>();
    page_->m_Title->set_text("Hello");
    page_->m_Title->set_color({1.0F, 0.0F, 0.0F, 0.5F});
    engine::Node& stars = add_sized(page, "Stars", {100, 0, 0}, {0, 0});
    // The scale makes hit positions differ from the stars' own coordinates. Star2 sits at 60
    // inside Stars, so its centre on the canvas is 100 + 2 * 60 = 220, and its 50-unit side covers
    // 100 units.
    stars.set_scale({2, 2, 1});
    for (int i = 0; i < 3; ++i) {
      engine::Node& star = add_sized(stars, "Star" + std::to_string(i), {-60.0F + 60.0F * i, 0, 0}, {50, 50});
      auto& image = star.add_component<engine::Image>();
      image.set_picture(i == 0 ? "Texture/UI/xingxing_pingjia" : "");
      // Gives the stars fills of 0, 0.25 and 0.5. These are exact in binary, so the tests can
      // compare them with plain equality, and they tell the stars apart.
      image.set_fill_amount(0.25F * i);
      // 390 is more than a full turn, so the get test can check that the answer is brought back to
      // 30.
      image.set_rotation(i == 0 ? 390.0F : 0.0F);
      // The index is captured by value because the action runs long after the loop variable is
      // gone. The same index is the binding's argument, which is how tap picks one star among
      // three controls with one action name.
      star.add_component<engine::Button>().set_action("AutomationTestPage.ClickStar", i, [this, i] {
        page_->clicks.push_back(i);
      });
      page_->m_Star.push_back(&star);
    }
    add_sized(page, "Connect", {0, -400, 0}, {200, 100})
        .add_component<engine::Button>()
        .set_action("AutomationTestPage.ClickConnect", std::nullopt, [this] { page_->clicks.push_back(-1); });
    engine::Node& hidden = add_sized(canvas, "Hidden", {0, 0, 0}, {1080, 1920});
    // Turns off the parent and leaves HiddenButton itself active, so the tests can tell a node's
    // own active flag from whether it is shown.
    hidden.set_active(false);
    add_sized(hidden, "HiddenButton", {0, 0, 0}, {100, 100})
        .add_component<engine::Button>()
        .set_action("AutomationTestPage.ClickHidden", std::nullopt, [] {});
  }

  /// Sends the lines in one read and returns the answers they gave.
  std::vector<std::string> exchange(std::vector<platform::RequestLine> lines) {
    // Earlier answers are dropped first, so the returned list holds what this one poll produced.
    // On the real clock it can be empty, because deferred answers arrive later through
    // frame_done().
    transport_.sent.clear();
    transport_.incoming = std::move(lines);
    server_->poll();
    return transport_.sent;
  }
  /// Sends one request and returns its only answer.
  std::unique_ptr<Parsed> ask(const std::string& line) {
    const std::vector<std::string> answers = exchange({line});
    EXPECT_EQ(answers.size(), 1u) << line;
    return std::make_unique<Parsed>(answers.empty() ? std::string("{}") : answers.front());
  }

  const engine::ComponentTypes types_ = test_page_types();
  // Steps a sixtieth of a second per frame, which is where the times in the tests come from: 30
  // frames make 0.5 seconds.
  engine::ManualClock manual_clock_{60};
  engine::RealClock real_clock_;
  engine::Clock& clock_;
  platform::RecordHost host_;
  engine::MemorySaveStore store_;
  engine::Engine engine_;
  FakeTransport transport_;
  // Declared after the engine, types, host and transport it points to, so it is destroyed before
  // them. It is optional because the services can only be filled in once the constructor body
  // runs.
  std::optional<platform::AutomationServer> server_;
  /// The frame count at which the program is taken to be asked to stop.
  std::int64_t stop_at_frame_ = std::numeric_limits<std::int64_t>::max();
  AutomationTestPage* page_ = nullptr;
};

TEST_F(AutomationServerTest, AdvanceRunsCeilOfSecondsOverTheFrameAndAnswersTheTime) {
  EXPECT_EQ(engine_.frames(), 1);
  auto a = ask(R"({"id":1,"cmd":"advance","frames":30})");
  EXPECT_TRUE(a->ok());
  EXPECT_EQ(double((*a)["time"]), 0.5);
  // 0.02 seconds is 1.2 frames at 60 per second and is rounded up to 2, so the total goes from 30
  // frames to 32.
  a = ask(R"({"id":2,"cmd":"advance","seconds":0.02})");
  EXPECT_DOUBLE_EQ(double((*a)["time"]), 32.0 / 60.0);
  // 1.5 seconds is exactly 90 frames, which takes the total from 32 to 122. The rounding up must
  // not add a frame here.
  a = ask(R"({"id":3,"cmd":"advance","seconds":1.5})");
  EXPECT_DOUBLE_EQ(double((*a)["time"]), 122.0 / 60.0);
  a = ask(R"({"id":4,"cmd":"advance","frames":0})");
  EXPECT_DOUBLE_EQ(double((*a)["time"]), 122.0 / 60.0);
  // The 122 advanced frames plus the one run by the constructor. Advancing by 0 frames is accepted
  // and runs none.
  EXPECT_EQ(engine_.frames(), 123);
}

TEST_F(AutomationServerTest, AStopSignalEndsALongAdvanceBetweenFrames) {
  // The constructor already ran frame 1, so 100 more frames reach the limit. The request asks for
  // 86400 * 60 = 5184000 frames, which is within the allowed size, so it is the stop that ends it.
  stop_at_frame_ = 101;
  const auto a = ask(R"({"id":1,"cmd":"advance","seconds":86400})");
  EXPECT_EQ(a->text, R"({"id":1,"ok":false,"error":"advance stopped after 100 frames: the program is ending"})");
  EXPECT_EQ(engine_.frames(), 101);
}

TEST_F(AutomationServerTest, TapGoesThroughTheHitTestAtTheControlsCentreAfterOneFrame) {
  const std::int64_t frames = engine_.frames();
  auto a = ask(R"({"id":5,"cmd":"tap","op":"AutomationTestPage.ClickStar","arg":2})");
  ASSERT_TRUE(a->ok()) << a->text;
  EXPECT_EQ(as_string((*a)["hit"]), "AutomationTestPage.ClickStar");
  EXPECT_EQ(int64_t((*a)["id"]), 5);
  EXPECT_EQ(page_->clicks, std::vector<int>{2});
  EXPECT_EQ(engine_.frames(), frames + 1);

  // Without an argument the topmost bound control takes it: the last star.
  a = ask(R"({"id":6,"cmd":"tap","op":"AutomationTestPage.ClickStar"})");
  EXPECT_EQ(page_->clicks, (std::vector<int>{2, 2}));

  // The point is in canvas coordinates. Star1 has offset 0 inside Stars, so its centre is at 100,
  // 0 and it spans 50 to 150 across.
  a = ask(R"({"id":7,"cmd":"tap_at","x":100,"y":0})");
  EXPECT_EQ(as_string((*a)["hit"]), "AutomationTestPage.ClickStar");
  EXPECT_EQ(page_->clicks, (std::vector<int>{2, 2, 1}));

  // This lies on the page but on no control. A click that hits nothing is still a successful
  // request, with a null hit.
  a = ask(R"({"id":8,"cmd":"tap_at","x":-500,"y":900})");
  EXPECT_TRUE(a->ok());
  EXPECT_TRUE((*a)["hit"].is_null());
}

TEST_F(AutomationServerTest, TapReportsWhatTookTheClickWhenTheControlIsCovered) {
  // Added after Page's other children, so it lies on top, and its 400 by 300 area takes in all of
  // Connect, which is 200 by 100 around the same centre.
  engine::Node& cover = add_sized(*engine_.tree().find("Canvas/Page"), "Cover", {0, -400, 0}, {400, 300});
  cover.add_component<engine::Image>();
  auto a = ask(R"({"id":1,"cmd":"tap","op":"AutomationTestPage.ClickConnect"})");
  ASSERT_TRUE(a->ok()) << a->text;
  // The cover has an image but no button, so it takes the click without any action to name. The
  // tap answers ok with a null hit: a driver must read hit, not just ok, to know whether its
  // control was pressed.
  EXPECT_TRUE((*a)["hit"].is_null());
  EXPECT_TRUE(page_->clicks.empty());
  cover.set_active(false);
  a = ask(R"({"id":2,"cmd":"tap","op":"AutomationTestPage.ClickConnect"})");
  EXPECT_EQ(as_string((*a)["hit"]), "AutomationTestPage.ClickConnect");
  EXPECT_EQ(page_->clicks, std::vector<int>{-1});
}

TEST_F(AutomationServerTest, TapRefusesControlsThatAreNotShownOrNotBound) {
  struct Row {
    const char* line;
    const char* error_part;
  } rows[] = {
      {R"({"id":1,"cmd":"tap","op":"AutomationTestPage.ClickHidden"})", "no control on screen is bound to"},
      {R"({"id":2,"cmd":"tap","op":"AutomationTestPage.ClickStar","arg":9})", "with argument 9"},
      {R"({"id":3,"cmd":"tap","op":"AutomationTestPage.ClickStar","arg":4294967296})", "32-bit"},
      {R"({"id":4,"cmd":"tap","arg":1})", "tap needs op"},
  };
  const std::int64_t frames = engine_.frames();
  // The rows cover a button under an inactive parent, an argument no star has, one that is 2 to
  // the power 32 and so too large for a 32-bit integer, and a request without op.
  for (const Row& row : rows) {
    auto a = ask(row.line);
    EXPECT_FALSE(a->ok()) << row.line;
    EXPECT_NE(a->error().find(row.error_part), std::string::npos) << row.line << " -> " << a->text;
  }
  EXPECT_EQ(engine_.frames(), frames) << "a refused tap runs no frame";
}

TEST_F(AutomationServerTest, GetAnswersFromTheLiveWidgets) {
  auto a = ask(R"({"id":1,"cmd":"get","path":"AutomationTestPage.m_Title"})");
  ASSERT_TRUE(a->ok()) << a->text;
  EXPECT_TRUE(bool((*a)["active"]));
  EXPECT_TRUE(bool((*a)["visible"]));
  EXPECT_EQ(as_string((*a)["text"]), "Hello");
  // Colours are written as 0 to 255 per channel. The opacity of 0.5 gives 127.5, which is rounded
  // to 128, while alpha below keeps the fraction.
  EXPECT_EQ(as_numbers((*a)["color"]), (std::vector<double>{255, 0, 0, 128}));
  // Properties the node's widget doesn't have are present as null instead of being left out, so a
  // driver can read the same members for any node.
  EXPECT_TRUE((*a)["picture"].is_null());
  EXPECT_TRUE((*a)["fill"].is_null());
  EXPECT_EQ(double((*a)["alpha"]), 0.5);
  EXPECT_EQ(as_numbers((*a)["position"]), (std::vector<double>{0, 300, 0}));
  EXPECT_EQ(as_numbers((*a)["scale"]), (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(int64_t((*a)["sibling"]), 0);
  EXPECT_EQ(int64_t((*a)["siblings"]), 3);
  EXPECT_EQ(simdjson::dom::array((*a)["children"]).size(), 0u);

  // Changed directly on the widget with no frame in between, so the new text shows that get reads
  // the widget and not a copy taken earlier.
  page_->m_Title->set_text("Bye");
  a = ask(R"({"id":2,"cmd":"get","path":"AutomationTestPage.m_Title"})");
  EXPECT_EQ(as_string((*a)["text"]), "Bye");

  a = ask(R"({"id":3,"cmd":"get","path":"AutomationTestPage.m_Star[1]"})");
  EXPECT_EQ(double((*a)["fill"]), 0.25);
  EXPECT_TRUE((*a)["picture"].is_null()) << "an image given no picture shows none";
  EXPECT_EQ(as_numbers((*a)["color"]), (std::vector<double>{255, 255, 255, 255}));
  EXPECT_EQ(int64_t((*a)["sibling"]), 1);
  EXPECT_EQ(double((*a)["rotation"]), 0.0);
  a = ask(R"({"id":4,"cmd":"get","path":"AutomationTestPage.m_Star[0]"})");
  EXPECT_EQ(as_string((*a)["picture"]), "Texture/UI/xingxing_pingjia");
  EXPECT_EQ(double((*a)["rotation"]), 30.0);

  // A component name alone stands for the node that carries it, here Page, so the children are
  // Page's own in scene order.
  a = ask(R"({"id":5,"cmd":"get","path":"AutomationTestPage"})");
  std::vector<std::string> children;
  for (auto c : simdjson::dom::array((*a)["children"])) {
    children.push_back(as_string(c));
  }
  EXPECT_EQ(children, (std::vector<std::string>{"Title", "Stars", "Connect"}));
  EXPECT_TRUE((*a)["text"].is_null());
  EXPECT_TRUE((*a)["color"].is_null());
  EXPECT_TRUE((*a)["alpha"].is_null());
  EXPECT_TRUE((*a)["rotation"].is_null()) << "a node with no image is turned by nothing";

  // A path step can be a child's index instead of its name: 2 is the third star, whose fill is
  // 0.25 * 2 = 0.5.
  a = ask(R"({"id":6,"cmd":"get","path":"AutomationTestPage/Stars/2"})");
  EXPECT_EQ(double((*a)["fill"]), 0.5);
  a = ask(R"({"id":7,"cmd":"get","path":"Canvas/Hidden/HiddenButton"})");
  // The button's own flag is on, but its parent is inactive, so active and visible differ.
  EXPECT_TRUE(bool((*a)["active"]));
  EXPECT_FALSE(bool((*a)["visible"]));
  a = ask(R"({"id":8,"cmd":"get","path":"Canvas"})");
  EXPECT_EQ(int64_t((*a)["siblings"]), 1);
  a = ask(R"({"id":9,"cmd":"get","path":"Canvas/Page/Stars"})");
  EXPECT_EQ(as_numbers((*a)["scale"]), (std::vector<double>{2, 2, 1}));
}

TEST_F(AutomationServerTest, GetAndFieldOnPathsThatNameNothingAnswerWhy) {
  struct Row {
    const char* line;
    const char* error_part;
  } rows[] = {
      {R"({"id":1,"cmd":"get","path":"MainView.m_txtVpnState"})", "unknown component MainView"},
      {R"({"id":2,"cmd":"get","path":"AutomationTestPage.m_Nothing"})", "has no field m_Nothing"},
      {R"({"id":3,"cmd":"get","path":"AutomationTestPage.m_Star[3]"})", "m_Star[3] names no node"},
      {R"({"id":4,"cmd":"get","path":"AutomationTestPage.m_Star[x]"})", "bad index"},
      {R"({"id":5,"cmd":"get","path":"AutomationTestPage.m_Count"})", "is a value"},
      {R"({"id":6,"cmd":"get","path":"AutomationTestPage.m_Title/Nope"})", "no child \"Nope\" under Canvas/Page/Title"},
      {R"({"id":7,"cmd":"get","path":"NoSuchRoot/x"})", "no component or root node named NoSuchRoot"},
      {R"({"id":8,"cmd":"get","path":""})", "empty path"},
      {R"({"id":9,"cmd":"field","path":"AutomationTestPage.m_Title"})", "refers to a node"},
      {R"({"id":10,"cmd":"field","path":"AutomationTestPage.m_Other"})", "has no field m_Other"},
      {R"({"id":11,"cmd":"field","path":"AdControl.m_AdInfo.SDKInfo"})", "unknown component AdControl"},
      {R"({"id":12,"cmd":"field","path":"AutomationTestPage"})", "expected Component.m_field"},
  };
  // Compares just the telling part of each message. The rows check both directions of a wrong
  // kind: get refuses a plain value, and field refuses a reference to a node.
  for (const Row& row : rows) {
    auto a = ask(row.line);
    EXPECT_FALSE(a->ok()) << row.line;
    EXPECT_NE(a->error().find(row.error_part), std::string::npos) << row.line << " -> " << a->text;
  }
}

TEST_F(AutomationServerTest, FieldWritesValueFieldsAndRegisteredReadouts) {
  auto a = ask(R"({"id":1,"cmd":"field","path":"AutomationTestPage.m_Count"})");
  EXPECT_EQ(int64_t((*a)["value"]), 7);
  a = ask(R"({"id":2,"cmd":"field","path":"AutomationTestPage.m_Name"})");
  EXPECT_EQ(as_string((*a)["value"]), "page");
  // This full path is registered as a readout, so it is answered although no component named
  // Facade is described. An unregistered path of the same shape fails with an unknown component,
  // as the previous test shows.
  a = ask(R"({"id":3,"cmd":"field","path":"Facade.m_Info.Sdk"})");
  EXPECT_EQ(as_string((*a)["value"]), "sdk 1.2");
  a = ask(R"({"id":4,"cmd":"field","path":"Broken.m_x"})");
  EXPECT_FALSE(a->ok());
  EXPECT_EQ(a->error(), "not ready");
}

TEST_F(AutomationServerTest, TreeListsNodesComponentsAndBindings) {
  auto a = ask(R"({"id":1,"cmd":"tree"})");
  ASSERT_TRUE(a->ok());
  EXPECT_EQ(as_string((*a)["scene"]), "Test");
  // The elements below point into the answer held by a, so a must not be assigned again while they
  // are in use.
  simdjson::dom::element canvas = simdjson::dom::array((*a)["roots"]).at(0);
  EXPECT_EQ(as_string(canvas["name"]), "Canvas");
  simdjson::dom::element page = canvas["children"].at(0);
  EXPECT_EQ(as_string(page["components"].at(0)), "AutomationTestPage");
  // Child 1 of Page is Stars, and its child 2 is Star2, whose binding carries the argument 2.
  simdjson::dom::element star = page["children"].at(1)["children"].at(2);
  EXPECT_EQ(as_string(star["binding"]), "AutomationTestPage.ClickStar");
  EXPECT_EQ(int64_t(star["argument"]), 2);
  // Inactive nodes are listed too, marked by their flag, so a driver can find parts of the scene
  // that aren't shown.
  EXPECT_FALSE(bool(canvas["children"].at(1)["active"]));
}

TEST_F(AutomationServerTest, SendAndKeyAnswerAfterTheFrameThatTookThem) {
  // The log is one shared instance for the whole process, so lines left by earlier tests are
  // removed before this one looks at it.
  engine::Log::instance().take();
  const std::int64_t frames = engine_.frames();
  auto a = ask(R"({"id":1,"cmd":"send","object":"Nobody","message":"Ping","payload":"{}"})");
  EXPECT_TRUE(a->ok()) << a->text;
  EXPECT_EQ(engine_.frames(), frames + 1);
  const std::vector<std::string> lines = engine::Log::instance().lines();
  ASSERT_FALSE(lines.empty());
  // The message is delivered during the frame. An unknown receiver isn't an error for the request:
  // it is answered ok and leaves this line in the log.
  EXPECT_EQ(lines.back(), "host message Ping for unknown object Nobody");

  a = ask(R"({"id":2,"cmd":"key","key":"back"})");
  EXPECT_TRUE(a->ok());
  EXPECT_EQ(engine_.frames(), frames + 2);
  EXPECT_TRUE(engine_.back_released()) << "the frame the key answered after took the Back release";
  a = ask(R"({"id":3,"cmd":"key","key":"home"})");
  EXPECT_FALSE(a->ok());
}

TEST_F(AutomationServerTest, HostCallsAndLogWithClearAnswerWhatWasThereBefore) {
  // Moves the clock to 30 / 60 = 0.5 seconds, so the recorded calls carry a time other than zero.
  ask(R"({"id":1,"cmd":"advance","frames":30})");
  host_.call("showBannerAd", std::vector<engine::HostArg>{std::int32_t{0}});
  host_.call("connectVpn", std::vector<engine::HostArg>{std::string("{\"c\":\"de\"}"), true,
                                                      std::vector<std::int64_t>{1, -2}});
  // With clear, the answer still holds the calls made so far, and the list is emptied for the next
  // request. A driver can thus poll without losing or repeating entries.
  auto a = ask(R"({"id":2,"cmd":"host_calls","clear":true})");
  ASSERT_TRUE(a->ok()) << a->text;
  EXPECT_NE(a->text.find(R"({"method":"showBannerAd","args":[0],"time":0.5})"), std::string::npos) << a->text;
  EXPECT_NE(a->text.find(R"({"method":"connectVpn","args":["{\"c\":\"de\"}",true,[1,-2]],"time":0.5})"),
            std::string::npos)
      << a->text;
  a = ask(R"({"id":3,"cmd":"host_calls"})");
  EXPECT_EQ(simdjson::dom::array((*a)["calls"]).size(), 0u);

  engine::Log::instance().take();
  engine::log_line("first");
  engine::log_line("second");
  a = ask(R"({"id":4,"cmd":"log","clear":true})");
  EXPECT_NE(a->text.find(R"("lines":["first","second"])"), std::string::npos) << a->text;
  a = ask(R"({"id":5,"cmd":"log"})");
  EXPECT_NE(a->text.find(R"("lines":[])"), std::string::npos) << a->text;
}

TEST_F(AutomationServerTest, StoreScreenshotAndQuit) {
  store_.set_int("VpnSelect", 3);
  store_.set_bool("Term", true);
  auto a = ask(R"({"id":1,"cmd":"store"})");
  // Bool and integer values keep their types in the JSON, and Term comes first although VpnSelect
  // was set before it.
  EXPECT_EQ(a->text, R"({"id":1,"ok":true,"values":{"Term":true,"VpnSelect":3}})");
  a = ask(R"({"id":2,"cmd":"screenshot","path":"shot.png"})");
  EXPECT_EQ(a->text, R"({"id":2,"ok":true})");
  a = ask(R"({"id":3,"cmd":"screenshot","path":""})");
  EXPECT_EQ(a->text, R"({"id":3,"ok":false,"error":"no file named"})");
  EXPECT_FALSE(server_->quit_requested());
  // Both lines arrive in one read, yet the tree request gets no answer: requests behind quit are
  // not carried out.
  const auto answers = exchange({R"({"id":4,"cmd":"quit"})", R"({"id":5,"cmd":"tree"})"});
  EXPECT_EQ(answers, std::vector<std::string>{R"({"id":4,"ok":true})"});
  EXPECT_TRUE(server_->quit_requested());
}

// The rows follow the checks a request passes through. Until a valid id has been read the answer
// carries a null id; after that each error repeats the id, including a negative one, so the driver
// can match it to its request.
TEST_F(AutomationServerTest, EveryRequestGetsOneAnswerAndFaultsComeBackAsData) {
  struct Row {
    const char* line;
    const char* answer;
  } rows[] = {
      {"not json", R"({"id":null,"ok":false,"error":"request is not JSON: )"},
      {"[1,2]", R"({"id":null,"ok":false,"error":"request is not a JSON object"})"},
      {R"({"cmd":"tree"})", R"({"id":null,"ok":false,"error":"request has no id"})"},
      {R"({"id":"7","cmd":"tree"})", R"({"id":null,"ok":false,"error":"id: expected a whole number"})"},
      {R"({"id":1.5,"cmd":"tree"})", R"({"id":null,"ok":false,"error":"id: expected a whole number"})"},
      {R"({"id":8})", R"({"id":8,"ok":false,"error":"request has no cmd"})"},
      {R"({"id":9,"cmd":5})", R"({"id":9,"ok":false,"error":"cmd: expected a string"})"},
      {R"({"id":10,"cmd":"fly"})", R"~({"id":10,"ok":false,"error":"unknown command \"fly\" (see help)"})~"},
      {R"({"id":11,"cmd":"tree","depth":1})", R"({"id":11,"ok":false,"error":"tree takes no argument depth"})"},
      {R"({"id":12,"cmd":"get","path":3})", R"({"id":12,"ok":false,"error":"path: expected a string"})"},
      {R"({"id":13,"cmd":"get","path":null})", R"({"id":13,"ok":false,"error":"path: null is not a value here"})"},
      {R"({"id":14,"cmd":"get","path":["a"]})", R"({"id":14,"ok":false,"error":"path: expected a string, a number, a boolean or a pair of numbers"})"},
      {R"({"id":15,"cmd":"advance"})", R"({"id":15,"ok":false,"error":"advance needs either seconds or frames"})"},
      {R"({"id":16,"cmd":"advance","seconds":1,"frames":2})", R"({"id":16,"ok":false,"error":"advance needs either seconds or frames"})"},
      {R"({"id":17,"cmd":"advance","frames":1.5})", R"({"id":17,"ok":false,"error":"frames: expected a whole number"})"},
      {R"({"id":18,"cmd":"advance","seconds":-1})", R"({"id":18,"ok":false,"error":"seconds: expected a number of seconds, 0 or more"})"},
      {R"({"id":19,"cmd":"log","clear":1})", R"({"id":19,"ok":false,"error":"clear: expected true or false"})"},
      {R"({"id":20,"cmd":"get","path":"a","path":"b"})", R"({"id":20,"ok":false,"error":"path given twice"})"},
      {R"({"id":-3,"cmd":"tree","x":1})", R"({"id":-3,"ok":false,"error":"tree takes no argument x"})"},
      {R"({"id":21,"cmd":"advance","seconds":86400.5})", R"({"id":21,"ok":false,"error":"seconds: at most 86400 in one advance"})"},
      {R"({"id":22,"cmd":"advance","seconds":1e18})", R"({"id":22,"ok":false,"error":"seconds: at most 86400 in one advance"})"},
      {R"({"id":23,"cmd":"advance","frames":1000000000000})",
       R"({"id":23,"ok":false,"error":"advance of 1000000000000 frames refused: at most 10000000 frames and 86400 s in one advance"})"},
      {R"({"id":24,"cmd":"advance","frames":5184001})",
       R"({"id":24,"ok":false,"error":"advance of 5184001 frames refused: at most 10000000 frames and 86400 s in one advance"})"},
      {nullptr, R"({"id":null,"ok":false,"error":"request line longer than 1048576 bytes; dropped"})"},
  };
  // All the requests go into a single poll, which shows that a faulty line doesn't stop the ones
  // behind it. The 5184001-frame row is below the limit of 10000000 frames but is one frame over
  // 86400 seconds at 60 per second, so it is refused by time.
  std::vector<platform::RequestLine> lines;
  for (const Row& row : rows) {
    lines.push_back(row.line != nullptr ? platform::RequestLine(row.line) : std::nullopt);
  }
  const std::vector<std::string> answers = exchange(lines);
  // Stops the test on a wrong count, since the loop pairs answers with rows by position.
  ASSERT_EQ(answers.size(), std::size(rows));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // Compares beginnings because the first row leaves out the JSON parser's own wording after the
    // colon.
    EXPECT_TRUE(answers[i].starts_with(rows[i].answer)) << rows[i].line << "\n -> " << answers[i];
  }
}

TEST_F(AutomationServerTest, HostCallsNeedTheRecordingHost) {
  // A second server on the same engine with just the two services set. Each command that needs
  // another one must answer with an error and not use the null pointer or empty function.
  platform::AutomationServices services;
  services.engine = &engine_;
  services.component_types = &types_;
  FakeTransport transport;
  platform::AutomationServer server(std::move(services), transport);
  transport.incoming = {R"({"id":1,"cmd":"host_calls"})", R"({"id":2,"cmd":"advance","frames":1})",
                        R"({"id":3,"cmd":"screenshot","path":"x.png"})"};
  server.poll();
  ASSERT_EQ(transport.sent.size(), 3u);
  // The extra ~ in the raw string is needed because the text itself contains a closing bracket
  // followed by a quote, which would end a plain raw string early.
  EXPECT_EQ(transport.sent[0], R"~({"id":1,"ok":false,"error":"host_calls needs the recording host (--host record)"})~");
  EXPECT_EQ(transport.sent[1], R"~({"id":2,"ok":false,"error":"advance needs the manual clock (--clock manual)"})~");
  EXPECT_EQ(transport.sent[2], R"({"id":3,"ok":false,"error":"this run cannot take screenshots"})");
}

/// On the real clock the loop runs the frames: a tap answers once the loop reports the next frame, and the
/// requests behind it wait for that answer, so answers keep the order of the requests.
class RealClockServerTest : public AutomationServerTest {
 protected:
  RealClockServerTest() : AutomationServerTest(false) {}
};

TEST_F(RealClockServerTest, DeferredAnswersWaitForTheLoopsNextFrameAndKeepTheirOrder) {
  // The second request could be answered at once, but it stands behind the tap and must wait, so
  // the poll sends nothing.
  const std::vector<std::string> early = exchange({R"({"id":1,"cmd":"tap","op":"AutomationTestPage.ClickStar","arg":0})",
                                                   R"({"id":2,"cmd":"get","path":"AutomationTestPage.m_Title"})"});
  EXPECT_TRUE(early.empty());
  EXPECT_TRUE(server_->waiting_for_frame());
  EXPECT_TRUE(page_->clicks.empty());
  EXPECT_EQ(engine_.next_due(), engine_.time()) << "queued input makes a frame due at once";

  transport_.sent.clear();
  // This is the order the real loop has to keep: run the frame, which handles the queued click,
  // then frame_done(), which sends the tap's answer and carries out the requests held behind it.
  engine_.run_frame();
  server_->frame_done();
  ASSERT_EQ(transport_.sent.size(), 2u);
  EXPECT_EQ(transport_.sent[0], R"({"id":1,"ok":true,"hit":"AutomationTestPage.ClickStar"})");
  EXPECT_TRUE(transport_.sent[1].starts_with(R"({"id":2,"ok":true,"active":true)")) << transport_.sent[1];
  EXPECT_EQ(page_->clicks, std::vector<int>{0});
  EXPECT_FALSE(server_->waiting_for_frame());
}

TEST_F(RealClockServerTest, ANewClientDropsWhatTheOldOneWasOwed) {
  // Leaves one answer waiting for a frame and one request queued behind it.
  exchange({R"({"id":1,"cmd":"send","object":"A","message":"B"})", R"({"id":2,"cmd":"tree"})"});
  EXPECT_TRUE(server_->waiting_for_frame());
  // The new client also uses id 1. If the old answer were still sent, the client could take it for
  // the answer to its own request.
  transport_.new_client = true;
  const auto answers = exchange({R"({"id":1,"cmd":"log"})"});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].starts_with(R"({"id":1,"ok":true,"lines":)"));
  transport_.sent.clear();
  engine_.run_frame();
  server_->frame_done();
  // The frame that the old send was waiting for has now run, and neither its answer nor the queued
  // tree is sent to the new client.
  EXPECT_TRUE(transport_.sent.empty());
}

TEST_F(RealClockServerTest, TheDriverGoingAwayEndsTheRunOnceItsRequestsAreAnswered) {
  // Set before the poll, so the last request and the end of the input are seen together. The
  // server must finish the deferred key before it asks to quit.
  transport_.ended = true;
  exchange({R"({"id":1,"cmd":"key","key":"back"})"});
  EXPECT_FALSE(server_->quit_requested()) << "the key still waits for its frame";
  engine_.run_frame();
  server_->frame_done();
  EXPECT_TRUE(server_->quit_requested());
}

}  // namespace
