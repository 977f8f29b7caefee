// Shared fixture of the app tests: a real engine on a manual clock with a recording host that can be told
// to refuse a method, a save store in memory and the real hit test, so that a test taps a control as a
// finger does and reads what the widgets show. The app's single-instance state is fresh for every test.
//
// The main scene is either the real layout (assets/layouts/Main.json, `Start`) or a bare one (`StartBare`):
// the page stack, controller and receiver with only the children the components bind, every field bound
// through the components' registered descriptions as a layout binds them, and parts a test may leave out.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/host/host_channel.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/layout/layout.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/store/save_store.hpp"
#include "engine/ui/map_view.hpp"
#include "engine/ui/widgets.hpp"
#include "platform/automation/scene_query.hpp"
#include "platform/host/record_host.hpp"
#include "platform/http/curl_http_client.hpp"
#include "src/app/main_app.hpp"
#include "src/app/main_scene.hpp"
#include "src/app/scoped_app_state.hpp"
#include "src/bridge/android_helper.hpp"
#include "src/i18n/text_language.hpp"
#include "src/pages/connect_success_view.hpp"
#include "src/pages/feedback_view.hpp"
#include "src/pages/information_pages.hpp"
#include "src/pages/location_view.hpp"
#include "src/pages/main_view.hpp"
#include "src/pages/progress_ad_view.hpp"
#include "src/pages/set_up_view.hpp"
#include "src/pages/speed_test_view.hpp"
#include "src/pages/term_view.hpp"
#include "src/pages/vpn_node_view.hpp"
#include "tests/support/app_component_types.hpp"
#include "tests/support/http_engine_rig.hpp"

namespace app_test {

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

/// Records calls like the record host; a call of `refused` (or any call, with `refuse_all`) throws
/// HostCallError instead, and `on_call` sees every call before it is taken or refused.
class TestHost final : public engine::HostChannel {
 public:
  explicit TestHost(const engine::Clock& clock) : record_(clock) {}
  void call(std::string_view method, std::span<const engine::HostArg> args) override {
    if (on_call) {
      on_call(method);
    }
    if (refuse_all || method == refused) {
      throw engine::HostCallError("host refused " + std::string(method));
    }
    record_.call(method, args);
  }
  void poll(double now, std::vector<engine::HostMessage>& out) override { record_.poll(now, out); }

  platform::RecordHost& record() { return record_; }

  std::string refused;
  bool refuse_all = false;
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
      engine::Layout::read_scene(std::filesystem::path(VPNUI_SOURCE_DIR) / "assets/layouts/Main.json",
                                 test_support::AppComponentTypes());
  return layout;
}

/// Sets a registered field of `component` as a layout does.
inline void Bind(engine::Component& component, std::string_view field, engine::LayoutValue value) {
  const engine::ComponentType* type = test_support::AppComponentTypes().find(component);
  if (type == nullptr || type->field(field) == nullptr) {
    throw std::logic_error("no registered field " + std::string(field));
  }
  type->field(field)->set(component, value);
}

/// What the bare main scene holds; a test may leave parts out.
struct SceneParts {
  bool controller = true;
  bool home_page = true;
  bool receiver = true;
};

struct Options {
  int fps = 60;
  /// "Term" stored before the start (the terms pop-up stays closed).
  bool terms_accepted = true;
};

class AppTest : public ::testing::Test {
 private:
  // First, so that it outlives the engine.
  ScopedAppState app_state_;

 protected:
  explicit AppTest(Options options = {}) : options_(options), clock(options.fps), host(clock), engine(clock) {
    engine::Log::instance().set_echo(false);
    engine::Log::instance().take();
    engine.set_host(&host);
    engine.set_store(&store);
    engine.tree().register_scene("Main", [this](engine::SceneTree& tree) {
      if (bare_parts_) {
        BuildBareMain(tree, *bare_parts_);
      } else {
        main_scene_builder(MainLayout(), catalogue, templates, location)(tree);
      }
    });
    engine.tree().register_scene("Splash", [](engine::SceneTree& tree) {
      tree.add_root("Splash");
      tree.add_root("AndroidHelper").add_component<AndroidHelper>();
    });
  }

  /// Loads the real main scene and runs its first frame (time 0), after which the start steps have run.
  void Start() {
    bare_parts_.reset();
    Load();
  }
  /// Loads the bare main scene, runs its first frame (time 0) and forgets what the controller's start-up
  /// asked for (its adverts) and logged (that no catalogue endpoint is set).
  void StartBare(SceneParts parts = {}) {
    bare_parts_ = parts;
    Load();
    Calls();
    TakeLog();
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
  /// Sends a host message through the host channel; it is delivered in the next frame, which this runs.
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
    const engine::Vec2 at = platform::design_centre(button->node());
    engine.queue_input({engine::InputEvent::Kind::pointer_down, at});
    engine.queue_input({engine::InputEvent::Kind::pointer_up, at});
    engine.run_frame();
    std::optional<engine::Click> click = engine.ui().take_last_click();
    return click ? std::optional(click->binding) : std::nullopt;
  }
  void Back() {
    engine.queue_input({engine::InputEvent::Kind::back_up, {}});
    engine.run_frame();
  }
  /// The host calls made since the last take, as host protocol lines ({"call":..,"args":[..]}).
  std::vector<std::string> Calls() {
    std::vector<std::string> lines;
    for (const auto& c : host.record().take_calls()) {
      lines.push_back(engine::host_call_line(c.method, c.args));
    }
    return lines;
  }
  static std::vector<std::string> TakeLog() { return engine::Log::instance().take(); }

  engine::Node& Node(std::string_view path) {
    engine::Node* node = engine.tree().find(path);
    if (node == nullptr) {
      throw std::logic_error("no node " + std::string(path));
    }
    return *node;
  }
  engine::Node& Page(std::string_view name) { return Node("Canvas/Pages/" + std::string(name)); }
  template <class Component>
  Component& PageOf(std::string_view name) {
    return *Page(name).get_component<Component>();
  }
  engine::Label& LabelAt(std::string_view path) { return *Node(path).get_component<engine::Label>(); }
  engine::Image& ImageAt(std::string_view path) { return *Node(path).get_component<engine::Image>(); }
  static std::string Text(engine::Node& node, std::string_view child) {
    return node.find(child)->get_component<engine::Label>()->text();
  }
  /// The controller of the scene's "MainApp" object (not the published one, which a test may check).
  MainApp& App() {
    MainApp* app = Node("MainApp").get_component<MainApp>();
    if (app == nullptr) {
      throw std::logic_error("no controller on MainApp");
    }
    return *app;
  }
  MainView& Home() { return PageOf<MainView>("MainView"); }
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

  Options options_;
  /// Where the real main scene's controller asks for the catalogue; none unless a test sets one.
  CatalogueEndpoint catalogue;
  /// Where the real main scene's IP location page asks; none unless a test sets one.
  LocationSettings location;
  /// The rows' templates of the real layout folder.
  engine::Templates templates{std::filesystem::path(VPNUI_SOURCE_DIR) / "assets/layouts/prefabs", test_support::AppComponentTypes()};
  engine::ManualClock clock;
  TestHost host;
  engine::MemorySaveStore store;
  std::unique_ptr<platform::CurlHttpClient> http;
  engine::Engine engine;

 private:
  void Load() {
    if (options_.terms_accepted) {
      engine.store().set_bool("Term", true);
    }
    engine.tree().load_scene("Main");
    engine.run_frame();
  }

  template <class Page>
  static engine::Node& AddPage(engine::Node& pages, const std::string& name, bool active) {
    engine::Node& node = pages.add_child(name);
    node.set_active(active);
    node.add_component<Page>();
    return node;
  }
  // A widget child bound to `field` of the page's component.
  template <class Widget>
  static Widget& AddWidget(engine::Node& page, const std::string& name, std::string_view field) {
    return AddWidget<Widget>(page, name, field, page);
  }
  // A widget child of `parent` bound to `field` of the page's component.
  template <class Widget>
  static Widget& AddWidget(engine::Node& parent, const std::string& name, std::string_view field, engine::Node& page) {
    engine::Node& child = parent.add_child(name);
    Widget& widget = child.add_component<Widget>();
    Bind(*page.components().front(), field, &child);
    return widget;
  }
  static void AddReadouts(engine::Node& page) {
    auto& component = *page.components().front();
    auto& download = page.add_child("Download");
    download.add_component<engine::Label>().set_text("0kb/s");
    auto& upload = page.add_child("Upload");
    upload.add_component<engine::Label>().set_text("0kb/s");
    Bind(component, "m_Download", &download);
    Bind(component, "m_Upload", &upload);
  }

  static void BuildBareMain(engine::SceneTree& tree, SceneParts parts) {
    engine::Node& pages = tree.add_root("Canvas").add_child("Pages");
    std::vector<std::pair<std::string, engine::Node*>> refs;
    const auto page = [&](auto tag, const std::string& name, bool active = false) {
      using Page = typename decltype(tag)::type;
      engine::Node& node = AddPage<Page>(pages, name, active);
      refs.emplace_back("m_" + name, &node);
      return &node;
    };
    engine::Node* home = page(std::type_identity<MainView>{}, "MainView", true);
    page(std::type_identity<VpnNodeView>{}, "VpnNodeView");
    engine::Node* success = page(std::type_identity<ConnectSuccessView>{}, "ConnectSuccessView");
    page(std::type_identity<SetUpView>{}, "SetUpView");
    page(std::type_identity<FAQView>{}, "FAQView");
    page(std::type_identity<AccountView>{}, "AccountView");
    engine::Node* speed = page(std::type_identity<SpeedTestView>{}, "SpeedTestView");
    engine::Node* where = page(std::type_identity<LocationView>{}, "LocationView");
    engine::Node* terms = page(std::type_identity<TermView>{}, "TermView");
    terms->add_component<engine::Image>();
    terms->add_child("Dialog");
    engine::Node* feedback = page(std::type_identity<FeedbackView>{}, "FeedbackView");
    feedback->add_component<engine::Image>();
    engine::Node& feedback_dialog = feedback->add_child("Dialog");
    AddWidget<engine::Label>(feedback_dialog, "Title", "m_Title", *feedback);
    AddWidget<engine::Label>(feedback_dialog, "Praise", "m_PraiseButton", *feedback);
    std::vector<engine::Node*> stars;
    for (int i = 0; i < 5; ++i) {
      stars.push_back(&feedback_dialog.add_child("Star" + std::to_string(i)));
      stars.back()->add_component<engine::Image>();
    }
    Bind(*feedback->get_component<FeedbackView>(), "m_Star", stars);
    engine::Node* about = page(std::type_identity<AboutView>{}, "AboutView");
    engine::Node& version = about->add_child("Version");
    version.add_component<engine::Label>();
    version.add_component<ValueTextLanguage>().m_EnglishTxt = "Version {0}";
    Bind(*about->get_component<AboutView>(), "m_Version", &version);
    engine::Node* overlay = page(std::type_identity<ProgressAdView>{}, "ProgressAdView");
    AddReadouts(*home);
    AddWidget<engine::Label>(*home, "State", "m_txtVpnState");
    AddWidget<engine::Image>(*home, "StateImage", "m_imgVpnState");
    AddWidget<engine::Label>(*home, "Country", "m_Country");
    AddWidget<engine::Image>(*home, "CountryIcon", "m_CountryIcon");
    AddWidget<engine::Image>(*home, "Progress", "m_Progress");
    AddWidget<engine::Image>(*home, "Effect", "m_Effect");
    AddReadouts(*success);
    AddWidget<engine::Label>(*success, "Country", "m_Country");
    AddWidget<engine::Image>(*success, "CountryIcon", "m_CountryIcon");
    AddReadouts(*speed);
    for (const char* field : {"m_Speed", "m_State", "m_Country"}) {
      AddWidget<engine::Label>(*speed, field + 2, field);
    }
    for (const char* field : {"m_SpeedFill", "m_ChatFill", "m_WebFill", "m_GameFill", "m_MovieFill", "m_CountryIcon"}) {
      AddWidget<engine::Image>(*speed, field + 2, field);
    }
    for (const char* field : {"m_ConnectState", "m_Region", "m_City", "m_Country", "m_Timezone", "m_Latitude", "m_Longitude"}) {
      AddWidget<engine::Label>(*where, field + 2, field);
    }
    AddWidget<engine::MapView>(*where, "Map", "m_Map");
    auto& fill = overlay->add_child("Fill");
    fill.add_component<engine::Image>().set_fill_amount(0.7F);
    auto& content = overlay->add_child("Content");
    content.add_component<engine::Label>();
    Bind(*overlay->get_component<ProgressAdView>(), "m_Fill", &fill);
    Bind(*overlay->get_component<ProgressAdView>(), "m_Content", &content);

    if (parts.controller) {
      auto& app = tree.add_root("MainApp").add_component<MainApp>();
      for (const auto& [field, node] : refs) {
        if (field != "m_MainView" || parts.home_page) {
          Bind(app, field, node);
        }
      }
    }
    if (parts.receiver) {
      tree.add_root("AndroidHelper").add_component<AndroidHelper>();
    }
  }

  std::optional<SceneParts> bare_parts_;
};

}  // namespace app_test
