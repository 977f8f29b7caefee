/*
 * Routes named host messages into the app. receive_message looks the name up in a constant table
 * and runs the matching method; that method either reads a JSON payload and updates the controller
 * and its home page, or forwards to AndroidControl, whose relay runs the callback stored there
 * earlier. ControllerFor guards the paths that need the controller, so an early report is dropped
 * with a log line. The receiver holds no data of its own between messages.
 */
#include "src/bridge/android_helper.hpp"

#include <array>
#include <functional>
#include <string>

#include "engine/core/log.hpp"
#include "engine/json/json_reader.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "src/ads/ad_control.hpp"
#include "src/app/main_app.hpp"
#include "src/app/register_components.hpp"
#include "src/bridge/android_control.hpp"
#include "src/bridge/host_records.hpp"
#include "src/pages/main_view.hpp"

namespace {

// Exactly 1/1024 in single precision: bytes to kilobytes.
constexpr float kBytesToKilobytes = 0.0009765625F;
constexpr double kLoadingAdDelaySeconds = 1.0;

// The function is a plain pointer, which lambdas without captures convert to, so the whole table
// can be a compile-time constant.
struct Handler {
  std::string_view message;
  void (*run)(AndroidHelper&, std::string_view payload);
};

// Names are compared exactly, case included. A new host callback needs a row here as well as its
// method, or receive_message answers false for it.
constexpr std::array kHandlers{
    Handler{"ConnectCallback", [](AndroidHelper& h, std::string_view p) { h.ConnectCallback(p); }},
    Handler{"SpeedCallback", [](AndroidHelper& h, std::string_view p) { h.SpeedCallback(p); }},
    Handler{"LocationCallback", [](AndroidHelper& h, std::string_view p) { h.LocationCallback(p); }},
    Handler{"GetSdkInfo", [](AndroidHelper& h, std::string_view p) { h.GetSdkInfo(p); }},
    Handler{"AdCompleteCallback", [](AndroidHelper& h, std::string_view) { h.AdCompleteCallback(); }},
    Handler{"AdSkipCallback", [](AndroidHelper& h, std::string_view) { h.AdSkipCallback(); }},
    Handler{"AdErrorCallback", [](AndroidHelper& h, std::string_view) { h.AdErrorCallback(); }},
    Handler{"AdCloseCallback", [](AndroidHelper& h, std::string_view) { h.AdCloseCallback(); }},
    Handler{"AdReadyCallback", [](AndroidHelper& h, std::string_view) { h.AdReadyCallback(); }},
    Handler{"ProgressAdCallback", [](AndroidHelper& h, std::string_view) { h.ProgressAdCallback(); }},
};

// The controller with its home page, or nullptr (logged) while the main scene has not made them.
MainApp* ControllerFor(std::string_view message) {
  MainApp* app = MainApp::m_this;
  // The home page is checked along with the controller because ConnectCallback dereferences it;
  // callers must return on nullptr.
  if (app == nullptr || app->m_MainView == nullptr) {
    engine::log_warning("AndroidHelper: " + std::string(message) + " ignored, there is no controller or home page yet");
    return nullptr;
  }
  return app;
}

}  // namespace

engine::ComponentType describe_android_helper() { return engine::Describe<AndroidHelper>("AndroidHelper").done(); }

void AndroidHelper::awake() {
  if (node().parent() != nullptr) {
    // The host addresses root objects only, so messages could never reach this one.
    engine::log_warning("AndroidHelper on " + node().path() + ": the receiver must sit on a root object");
    return;
  }
  engine::Engine::current().tree().keep_across_scenes(node());
}

bool AndroidHelper::receive_message(std::string_view message, std::string_view payload) {
  for (const Handler& handler : kHandlers) {
    if (handler.message == message) {
      handler.run(*this, payload);
      // True means only that the name is known: a handler that dropped its report for lack of a
      // controller still counts as run.
      return true;
    }
  }
  return false;
}

void AndroidHelper::ConnectCallback(std::string_view payload) {
  // Logged before parsing, so that a payload the reader refuses still shows up in the log.
  engine::log_line(engine::excerpt(payload));
  // value() throws when the reader refused the payload, so RefreshState is never reached with a
  // default or half-read record.
  const ConnectType record = engine::read_json<ConnectType>(payload).value();
  MainApp* app = ControllerFor("ConnectCallback");
  if (app == nullptr) {
    return;
  }
  app->m_MainView->RefreshState(record.tp);
  engine::log_line("ConnectType");
}

void AndroidHelper::SpeedCallback(std::string_view payload) {
  const SpeedInfo record = engine::read_json<SpeedInfo>(payload).value();
  MainApp* app = ControllerFor("SpeedCallback");
  if (app == nullptr) {
    return;
  }
  engine::log_line("SpeedInfo");
  // For example, a diffIn of 2048 is stored as 2048 * 0.0009765625 = 2.0. Both fields are written
  // before RefreshSpeed, so that it finds the two figures of one report.
  app->m_Download = record.diffIn * kBytesToKilobytes;
  app->m_Upload = record.diffOut * kBytesToKilobytes;
  app->RefreshSpeed();
}

void AndroidHelper::LocationCallback(std::string_view) {}

void AndroidHelper::GetSdkInfo(std::string_view payload) {
  AndroidControl::Instance().GetSdkInfoCallback(std::string(payload));
}

void AndroidHelper::AdCompleteCallback() { AndroidControl::Instance().CompleteCallback(); }

void AndroidHelper::AdSkipCallback() { AndroidControl::Instance().SkipCallback(); }

void AndroidHelper::AdErrorCallback() { AndroidControl::Instance().ErrorCallback(); }

void AndroidHelper::AdCloseCallback() { AndroidControl::Instance().CloseCallback(); }

void AndroidHelper::AdReadyCallback() { AndroidControl::Instance().ReadyCallback(); }

void AndroidHelper::ProgressAdCallback() {
  MainApp* app = ControllerFor("ProgressAdCallback");
  if (app == nullptr) {
    return;
  }
  // The overlay opens at once and only the advert request waits. The delayed lambda captures
  // nothing and looks AdControl up when it runs, so it does not depend on the controller pointer
  // fetched here still being valid.
  app->ShowProgressAd(0);
  engine::Engine::current()
      .tweens()
      .sequence(node())
      .append_interval(kLoadingAdDelaySeconds)
      .append_callback([] { AdControl::Instance().ShowIntAd("loading"); });
}
