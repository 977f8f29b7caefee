/*
 * Runs the page from one flag that tells whether a test is on. While it is set, update() sums
 * frame time and calls RefreshSpeed at each full second, which turns the rates held by MainApp
 * into tweens on the gauge and its number. Opening the page and clicking the control both go
 * through ResetGauge, which must kill those tweens before it writes the empty reading.
 */
#include "src/pages/speed_test_view.hpp"

#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/widgets.hpp"
#include "src/ads/ad_control.hpp"
#include "src/app/main_app.hpp"
#include "src/app/register_components.hpp"
#include "src/pages/main_view.hpp"
#include "src/pages/page_presentation.hpp"
#include "src/pages/rate_text.hpp"

namespace {

constexpr float kRefreshSeconds = 1.0F;
constexpr double kTweenSeconds = 1.0;
/// Download rate, in kilobytes per second, per whole gauge; the gauge never shows quite empty while running.
constexpr float kGaugeScale = 10240.0F;
constexpr float kGaugeFloor = 0.1F;
constexpr const char* kEmptyReading = "00.00";
constexpr const char* kStopPlacement = "speed_test";

}  // namespace

engine::ComponentType describe_speed_test_view() {
  return engine::Describe<SpeedTestView>("SpeedTestView")
      .ref("m_Speed", &SpeedTestView::m_Speed)
      .ref("m_Download", &SpeedTestView::m_Download)
      .ref("m_Upload", &SpeedTestView::m_Upload)
      .ref("m_State", &SpeedTestView::m_State)
      .ref("m_Country", &SpeedTestView::m_Country)
      .ref("m_SpeedFill", &SpeedTestView::m_SpeedFill)
      .ref("m_ChatFill", &SpeedTestView::m_ChatFill)
      .ref("m_WebFill", &SpeedTestView::m_WebFill)
      .ref("m_GameFill", &SpeedTestView::m_GameFill)
      .ref("m_MovieFill", &SpeedTestView::m_MovieFill)
      .ref("m_CountryIcon", &SpeedTestView::m_CountryIcon)
      .readout<bool>("m_IsSpeedTest", [](const SpeedTestView& page) { return page.IsSpeedTest(); })
      .op("ShowView", &SpeedTestView::ShowView)
      .op("ClickSpeedTest", &SpeedTestView::ClickSpeedTest)
      .op("ClickBack", &SpeedTestView::ClickBack)
      .op("ClcikMenu", &SpeedTestView::ClcikMenu)
      .done();
}

void SpeedTestView::ShowView() {
  pages::slide_in(node());
  m_IsSpeedTest = false;
  m_State->set_text("Start");
  ResetGauge();
  RefreshView();
}

void SpeedTestView::RefreshView() {
  const VpnData& server = MainApp::Current().m_VpnData;
  // A server without a code gives an empty caption, and flag_picture is asked with the same empty
  // string.
  const std::string code = server.c.value_or(std::string());
  m_Country->set_text(code);
  m_CountryIcon->set_picture(flag_picture(code));
}

void SpeedTestView::ClickSpeedTest() {
  const bool was_running = m_IsSpeedTest;
  ResetGauge();
  if (was_running) {
    m_IsSpeedTest = false;
    m_State->set_text("Start");
    AdControl::Instance().ShowIntAd(kStopPlacement);
  } else {
    m_IsSpeedTest = true;
    m_State->set_text("Stop");
  }
}

void SpeedTestView::ResetGauge() {
  engine::TweenRunner& tweens = engine::Engine::current().tweens();
  tweens.kill(m_SpeedFill->node());
  tweens.kill(m_Speed->node());
  m_SpeedFill->set_fill_amount(0.0F);
  m_Speed->set_text(kEmptyReading);
}

void SpeedTestView::RefreshSpeed() {
  const MainApp& app = MainApp::Current();
  // update() calls this with the flag set, so the test matters for other callers: with no test on
  // they move the two readouts and leave the gauge alone.
  if (m_IsSpeedTest) {
    const float d = app.m_Download;
    // Bound to their widgets' nodes, so that a reset can end them without touching other tweens.
    engine::TweenRunner& tweens = engine::Engine::current().tweens();
    // A rate of 5120 gives 5120 / 10240 + 0.1 = 0.6. The floor shifts the whole scale, so the
    // target reaches 1.0 at a rate of 9216.
    tweens.sequence(m_SpeedFill->node()).append(engine::tween::fill_to(*m_SpeedFill, d / kGaugeScale + kGaugeFloor, kTweenSeconds));
    tweens.sequence(m_Speed->node()).append(engine::tween::text_to(*m_Speed, f2_text(d), kTweenSeconds));
  }
  animate_rate(*m_Download, app.m_Download);
  animate_rate(*m_Upload, app.m_Upload);
}

// Clearing the flag keeps update() from starting further gauge tweens. Those already started are
// not killed here; the reset in ShowView ends them at the next opening.
void SpeedTestView::ClickBack() {
  m_IsSpeedTest = false;
  pages::slide_out(node());
}

void SpeedTestView::ClcikMenu() { MainApp::Current().ShowSetUpView(); }

void SpeedTestView::update() {
  if (m_IsSpeedTest) {
    m_Time += static_cast<float>(engine::Engine::current().frame_duration());
    if (m_Time >= kRefreshSeconds) {
      // The excess is dropped, not carried over: a sum of 1.02 restarts at 0, so two refreshes of
      // a run lie at least one second of frame time apart.
      m_Time = 0.0F;
      RefreshSpeed();
    }
  }
  if (pages::back_pressed_on_top(*this)) {
    ClickBack();
  }
}
