// Fixture of the home page, summary page, overlay, terms and start-up tests: the real main scene layout
// (assets/layouts/Main.json) built into a real engine on a manual clock, with a recording host, a save
// store in memory and the real hit test, so that a test taps a control as a finger does and reads what
// the widgets show.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/host/host_channel.hpp"
#include "engine/layout/layout.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/store/save_store.hpp"
#include "engine/ui/hit_test.hpp"
#include "engine/ui/widgets.hpp"
#include "platform/automation/scene_query.hpp"
#include "platform/host/record_host.hpp"
#include "platform/http/curl_http_client.hpp"
#include "tests/support/http_engine_rig.hpp"
#include "src/ads/ad_control.hpp"
#include "src/app/main_app.hpp"
#include "src/bridge/android_control.hpp"
#include "src/pages/connect_success_view.hpp"
#include "src/pages/main_view.hpp"
#include "src/pages/progress_ad_view.hpp"
#include "src/pages/term_view.hpp"

namespace home_test {

inline constexpr std::string_view kBanner = R"({"call":"showBannerAd","args":[0]})";
inline std::string IntAd(std::string_view placement) {
  return R"({"call":"showIntAd","args":[")" + std::string(placement) + R"("]})";
}

// 8-bit colours of the mode tab labels.
struct Rgba {
  int r, g, b, a;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};
inline constexpr Rgba kSelectedTab{63, 122, 255, 255};
inline constexpr Rgba kOtherTab{50, 50, 50, 255};
inline Rgba Bytes(engine::Color c) {
  return {engine::Color::to_byte(c.r), engine::Color::to_byte(c.g), engine::Color::to_byte(c.b), engine::Color::to_byte(c.a)};
}

/// The recording host; `on_call` sees each call before it is recorded.
class ObservedHost final : public engine::HostChannel {
 public:
  explicit ObservedHost(const engine::Clock& clock) : record_(clock) {}
  void call(std::string_view method, std::span<const engine::HostArg> args) override {
    if (on_call) {
      on_call(method);
    }
    record_.call(method, args);
  }
  void poll(double now, std::vector<engine::HostMessage>& out) override { record_.poll(now, out); }
  platform::RecordHost& record() { return record_; }
  std::function<void(std::string_view)> on_call;

 private:
  platform::RecordHost record_;
};

/// A store whose writes never reach storage, as on a full disk.
class FailingStore final : public engine::SaveStore {
 protected:
  bool persist(const std::map<std::string, engine::SaveValue>&) override {
    engine::log_line("save store: disk full");
    return false;
  }
};

inline const engine::Layout& MainLayout() {
  static const engine::Layout layout =
      engine::Layout::read_scene(std::filesystem::path(VPNUI_SOURCE_DIR) / "assets/layouts/Main.json");
  return layout;
}

struct Options {
  int fps = 60;
  /// "Term" stored before the start (the terms pop-up stays closed).
  bool terms_accepted = true;
};

class MainScene : public ::testing::Test {
 protected:
  explicit MainScene(Options options = {}) : options_(options), clock(options.fps), host(clock), engine(clock), ui(engine.tree()) {
    engine::Log::instance().set_echo(false);
    engine::Log::instance().take();
    AndroidControl::Depose();
    AdControl::Depose();
    AndroidControl::SetPlatform(RunningPlatform::android);
    MainApp::UseSettings({});
    engine.set_host(&host);
    engine.set_store(&memory);
    engine.set_pointer_handler([this](const engine::InputEvent& event) { ui.handle(event); });
    engine.tree().register_scene("Main", [](engine::SceneTree& tree) { MainLayout().build_scene(tree); });
  }
  ~MainScene() override {
    AndroidControl::Depose();
    AdControl::Depose();
    MainApp::UseSettings({});
  }

  /// Loads the main scene and runs its first frame (time 0), after which the start steps have run.
  void Start() {
    if (options_.terms_accepted) {
      engine.store().set_bool("Term", true);
    }
    engine.tree().load_scene("Main");
    engine.run_frame();
  }
  /// Gives the engine the real HTTP client (it outlives the engine).
  void UseHttp() {
    http = std::make_unique<platform::CurlHttpClient>();
    engine.set_http(http.get());
  }
  /// Runs frames until `condition` holds; false when 10 s of real time passed first.
  bool RunUntil(const std::function<bool()>& condition) { return test_support::run_frames_until(engine, condition); }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      engine.run_frame();
    }
  }
  /// Runs frames until the clock reads `seconds` (frame times are whole frames).
  void RunTo(double seconds) {
    while (clock.frame() < clock.frames_for(seconds)) {
      engine.run_frame();
    }
  }
  /// A host message, delivered in the frame this runs.
  void Send(std::string message, std::string payload = {}) {
    host.record().inject({"AndroidHelper", std::move(message), std::move(payload)});
    engine.run_frame();
  }
  void Report(int tp) { Send("ConnectCallback", R"({"tp":)" + std::to_string(tp) + "}"); }
  /// Taps the topmost shown control bound to `op` (and `arg`) at its centre, press and release in one
  /// frame, through the real hit test. Returns the operation that took the tap, or nothing.
  std::optional<std::string> Tap(std::string_view op, std::optional<int> arg = std::nullopt) {
    const engine::Button* button = platform::find_button(engine.tree(), op, arg);
    if (button == nullptr) {
      throw std::logic_error("no shown control bound to " + std::string(op));
    }
    const engine::Vec2 at = platform::design_centre(engine.tree(), button->node());
    engine.queue_input({engine::InputEvent::Kind::pointer_down, at});
    engine.queue_input({engine::InputEvent::Kind::pointer_up, at});
    engine.run_frame();
    std::optional<engine::Click> click = ui.take_last_click();
    return click ? std::optional(click->binding) : std::nullopt;
  }
  void Back() {
    engine.queue_input({engine::InputEvent::Kind::back_up, {}});
    engine.run_frame();
  }
  /// The host calls made since the last take, as host protocol lines.
  std::vector<std::string> Calls() {
    std::vector<std::string> lines;
    for (const auto& c : host.record().take_calls()) {
      lines.push_back(engine::host_call_line(c.method, c.args));
    }
    return lines;
  }

  engine::Node& Node(std::string_view path) {
    engine::Node* node = engine.tree().find(path);
    if (node == nullptr) {
      throw std::logic_error("no node " + std::string(path));
    }
    return *node;
  }
  engine::Node& Page(std::string_view name) { return Node("Canvas/Pages/" + std::string(name)); }
  engine::Label& LabelAt(std::string_view path) { return *Node(path).get_component<engine::Label>(); }
  engine::Image& ImageAt(std::string_view path) { return *Node(path).get_component<engine::Image>(); }
  MainApp& App() { return MainApp::Current(); }
  MainView& Home() { return *Page("MainView").get_component<MainView>(); }
  /// The topmost page shown (the last active child of the page stack).
  std::string TopShownPage() {
    const auto& pages = Page("MainView").parent()->children();
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
      if ((*it)->active_self()) {
        return (*it)->name();
      }
    }
    return {};
  }
  bool OnTop(std::string_view page) {
    const engine::Node& node = Page(page);
    return node.active_self() && node.sibling_index() + 1 == static_cast<int>(node.parent()->children().size());
  }
  double Time() const { return engine.time(); }
  static std::vector<std::string> TakeLog() { return engine::Log::instance().take(); }

  Options options_;
  engine::ManualClock clock;
  ObservedHost host;
  engine::MemorySaveStore memory;
  std::unique_ptr<platform::CurlHttpClient> http;
  engine::Engine engine;
  engine::UiInput ui;
};

}  // namespace home_test
