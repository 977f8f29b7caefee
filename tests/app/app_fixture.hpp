// Shared fixture of the app tests: a real engine on a manual clock with a recording host that can be told
// to refuse a method, and a main scene laid out like the real one (page stack, controller, receiver),
// with every field bound through the components' registered descriptions as a layout binds them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/host/host_channel.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/store/save_store.hpp"
#include "engine/ui/widgets.hpp"
#include "platform/host/record_host.hpp"
#include "src/ads/ad_control.hpp"
#include "src/app/main_app.hpp"
#include "src/bridge/android_control.hpp"
#include "src/bridge/android_helper.hpp"
#include "src/pages/about_view.hpp"
#include "src/pages/account_view.hpp"
#include "src/pages/connect_success_view.hpp"
#include "src/pages/faq_view.hpp"
#include "src/pages/feedback_view.hpp"
#include "src/pages/location_view.hpp"
#include "src/pages/main_view.hpp"
#include "src/pages/progress_ad_view.hpp"
#include "src/pages/set_up_view.hpp"
#include "src/pages/speed_test_view.hpp"
#include "src/pages/term_view.hpp"
#include "src/pages/vpn_node_view.hpp"

namespace app_test {

/// Records calls like the record host; a call of `refused` throws HostCallError instead, and `on_call` sees
/// every call before it is taken or refused.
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
  /// The calls made so far as host protocol lines ({"call":..,"args":[..]}), then forgets them.
  std::vector<std::string> take_lines() {
    std::vector<std::string> lines;
    for (const auto& c : record_.take_calls()) {
      lines.push_back(engine::host_call_line(c.method, c.args));
    }
    return lines;
  }

  std::string refused;
  bool refuse_all = false;
  std::function<void(std::string_view)> on_call;

 private:
  platform::RecordHost record_;
};

/// Sets a registered field of `component` as a layout does.
inline void Bind(engine::Component& component, std::string_view field, engine::LayoutValue value) {
  const engine::ComponentType* type = engine::ComponentTypes::instance().find(component);
  if (type == nullptr || type->field(field) == nullptr) {
    throw std::logic_error("no registered field " + std::string(field));
  }
  type->field(field)->set(component, value);
}

/// What the main scene holds; a test may leave parts out.
struct SceneParts {
  bool controller = true;
  bool home_page = true;
  bool receiver = true;
};

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    engine::Log::instance().set_echo(false);
    engine::Log::instance().take();
    AndroidControl::Depose();
    AdControl::Depose();
    AndroidControl::SetPlatform(RunningPlatform::android);
    engine.set_host(&host);
    engine.set_store(&store);
    store.set_bool("Term", true);
    engine.tree().register_scene("Main", [this](engine::SceneTree& tree) { BuildMain(tree); });
    engine.tree().register_scene("Splash", [](engine::SceneTree& tree) {
      tree.add_root("Splash");
      tree.add_root("AndroidHelper").add_component<AndroidHelper>();
    });
  }
  ~AppTest() override {
    AndroidControl::Depose();
    AdControl::Depose();
    AndroidControl::SetPlatform(RunningPlatform::android);
  }

  /// Loads the main scene and runs its first frame (time 0).
  void StartMain(SceneParts parts = {}) {
    parts_ = parts;
    engine.tree().load_scene("Main");
    engine.run_frame();
    // The controller's start-up asks for its adverts and logs that no catalogue endpoint is set.
    host.take_lines();
    engine::Log::instance().take();
  }
  void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      engine.run_frame();
    }
  }
  /// Sends a host message through the host channel; it is delivered in the next frame, which this runs.
  void Send(std::string message, std::string payload = {}) {
    host.record().inject({"AndroidHelper", std::move(message), std::move(payload)});
    engine.run_frame();
  }
  static std::vector<std::string> TakeLog() { return engine::Log::instance().take(); }

  engine::Node& PageNode(std::string_view name) { return *engine.tree().find("Canvas/Pages/" + std::string(name)); }
  template <class Page>
  Page& PageOf(std::string_view name) {
    return *PageNode(name).get_component<Page>();
  }
  MainApp& App() { return *engine.tree().find_root("MainApp")->get_component<MainApp>(); }
  static std::string Text(engine::Node& node, std::string_view child) {
    return node.find(child)->get_component<engine::Label>()->text();
  }

  engine::ManualClock clock{60};
  TestHost host{clock};
  engine::MemorySaveStore store;
  engine::Engine engine{clock};

 private:
  template <class Page>
  engine::Node& AddPage(engine::Node& pages, const std::string& name, bool active) {
    engine::Node& node = pages.add_child(name);
    node.set_active(active);
    node.add_component<Page>();
    return node;
  }
  // A widget child bound to `field` of the page's component.
  template <class Widget>
  static Widget& AddWidget(engine::Node& page, const std::string& name, std::string_view field) {
    engine::Node& child = page.add_child(name);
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

  void BuildMain(engine::SceneTree& tree) {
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
    page(std::type_identity<LocationView>{}, "LocationView");
    engine::Node* terms = page(std::type_identity<TermView>{}, "TermView");
    terms->add_component<engine::Image>();
    terms->add_child("Dialog");
    page(std::type_identity<FeedbackView>{}, "FeedbackView");
    page(std::type_identity<AboutView>{}, "AboutView");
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
    auto& fill = overlay->add_child("Fill");
    fill.add_component<engine::Image>().set_fill_amount(0.7F);
    auto& content = overlay->add_child("Content");
    content.add_component<engine::Label>();
    Bind(*overlay->get_component<ProgressAdView>(), "m_Fill", &fill);
    Bind(*overlay->get_component<ProgressAdView>(), "m_Content", &content);

    if (parts_.controller) {
      auto& app = tree.add_root("MainApp").add_component<MainApp>();
      for (const auto& [field, node] : refs) {
        if (field != "m_MainView" || parts_.home_page) {
          Bind(app, field, node);
        }
      }
    }
    if (parts_.receiver) {
      tree.add_root("AndroidHelper").add_component<AndroidHelper>();
    }
  }

  SceneParts parts_;
};

}  // namespace app_test
