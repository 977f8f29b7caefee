/*
 * Turns taps on the home page into host requests and paints the connection state that comes back.
 * A tap on the connect control only sends "connectVpn" or "disconnectVpn"; the picture, texts,
 * ring and glow change when RefreshState receives the reported state. Country and rates are read
 * from MainApp at each refresh, so its records must be up to date before RefreshView or
 * RefreshSpeed is called. m_IsProgress and m_RingSteps drive the ring frame by frame, while
 * m_AttemptOpen and m_Attempts decide which notices an attempt may still raise. Delays and the
 * glow run as tween sequences on the page's and the effect's nodes.
 */
#include "src/pages/main_view.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/widgets.hpp"
#include "src/ads/ad_control.hpp"
#include "src/app/main_app.hpp"
#include "src/app/register_components.hpp"
#include "src/bridge/android_control.hpp"
#include "src/i18n/country_names.hpp"
#include "src/net/catalogue.hpp"
#include "src/pages/connection_timer.hpp"
#include "src/pages/notice_strip.hpp"
#include "src/pages/rate_text.hpp"

namespace {

constexpr engine::Color kSelectedTab{0.24705882F, 0.47843137F, 1.0F, 1.0F};
constexpr engine::Color kOtherTab{0.19607843F, 0.19607843F, 0.19607843F, 1.0F};

// One step per update: 200 steps of 0.005 make a full turn of 1.0, so a change to one constant
// needs a matching change to the other.
constexpr float kRingStep = 0.005F;
constexpr int kRingStepsPerTurn = 200;
constexpr double kRingRestSeconds = 0.2;

constexpr float kPulseScale = 1.5F;
constexpr double kPulseSeconds = 1.5;
// The soft glow looks the same moved 30 times a second as 60, at half the drawing while connected.
constexpr double kPulseFrameStep = 1.0 / 30.0;

constexpr double kSwitchAdDelaySeconds = 1.5;

/// The interstitial that follows a mode switch, by tab index; tab 0 and unknown tabs have none.
std::optional<std::string> SwitchPlacement(std::int32_t index) {
  static constexpr std::array<std::string_view, 4> kPlacements{"", "switch_udp", "switch_tcp", "switch_ikev2"};
  // Tested while still signed: a negative index cast to size_t would become huge. Index 2 gives
  // "switch_tcp"; 0 and 4 give nothing, so the empty first entry is never returned.
  if (index <= 0 || index >= static_cast<std::int32_t>(kPlacements.size())) {
    return std::nullopt;
  }
  return std::string(kPlacements[static_cast<std::size_t>(index)]);
}

void Show(engine::Component& widget, bool shown) { widget.node().set_active(shown); }

}  // namespace

engine::ComponentType describe_main_view() {
  // References marked optional may stay null, and the code here tests them before use; the
  // required ones are dereferenced without a test.
  return engine::Describe<MainView>("MainView")
      .ref("m_txtVpnState", &MainView::m_txtVpnState)
      .ref("m_imgVpnState", &MainView::m_imgVpnState)
      .ref("m_Country", &MainView::m_Country)
      .ref("m_CountryIcon", &MainView::m_CountryIcon)
      .ref("m_CountryName", &MainView::m_CountryName, engine::Presence::optional)
      .ref("m_Timer", &MainView::m_Timer, engine::Presence::optional)
      .ref("m_Hint", &MainView::m_Hint, engine::Presence::optional)
      .ref("m_CatalogueRetry", &MainView::m_CatalogueRetry, engine::Presence::optional)
      .ref("m_Download", &MainView::m_Download)
      .ref("m_Upload", &MainView::m_Upload)
      .ref("m_Progress", &MainView::m_Progress)
      .ref("m_Effect", &MainView::m_Effect)
      .refs("m_ModeText", &MainView::m_ModeText)
      .value("m_ConnectState", &MainView::m_ConnectState)
      .readout<std::int32_t>("m_Index", [](const MainView& page) { return page.Index(); })
      .readout<bool>("m_IsProgress", [](const MainView& page) { return page.IsProgress(); })
      .op("ClickConnect", &MainView::ClickConnect)
      .op("ClickVpnNode", &MainView::ClickVpnNode)
      .op("ClickTab", &MainView::ClickTab)
      .done();
}

// "de" gives "Texture/UI/DE". An empty code gives an empty path rather than the bare folder.
std::string flag_picture(std::string_view code) {
  if (code.empty()) {
    return {};
  }
  std::string path = "Texture/UI/";
  // ASCII only, whatever the user's locale.
  for (const char ch : code) {
    path += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  return path;
}

void MainView::start() {
  InitView();
  StartPulse();
}

void MainView::InitView() {
  m_ConnectState = ConnectState::NO_CONNECT;
  // front() on an empty vector is undefined, hence the test. The other tabs keep their laid-out
  // colour until PaintTabs first runs.
  if (!m_ModeText.empty()) {
    m_ModeText.front()->set_color(kSelectedTab);
  }
}

// Both loops run for the whole run on the hidden effect; they show only while it is shown (connected).
void MainView::StartPulse() {
  engine::Image& effect = *m_Effect;
  engine::Node& node = effect.node();
  auto& tweens = engine::Engine::current().tweens();
  // Growing and fading are two sequences because steps appended to one sequence run one after the
  // other. Each ends with a zero-length step back to 1, so the glow grows to 1.5 while vanishing
  // over 1.5 s, then jumps back to full strength at its own size.
  tweens.sequence(node)
      .append(engine::tween::scale_to(node, engine::Vec3::all(kPulseScale), kPulseSeconds, engine::Ease::linear))
      .append(engine::tween::scale_to(node, engine::Vec3::all(1.0F), 0.0))
      .set_ease(engine::Ease::linear)
      .set_loops(-1)
      .set_frame_step(kPulseFrameStep);
  tweens.sequence(node)
      .append(engine::tween::fade(effect, 0.0F, kPulseSeconds, engine::Ease::linear))
      .append(engine::tween::fade(effect, 1.0F, 0.0))
      .set_ease(engine::Ease::linear)
      .set_loops(-1)
      .set_frame_step(kPulseFrameStep);

  Show(effect, false);
}

// The same condition as in update; change the two together, or the ring's steps and the frames
// asked for no longer match.
bool MainView::wants_frames() const { return m_ConnectState == ConnectState::CONNECTING && m_IsProgress; }

void MainView::update() {
  // The state is tested as well as the flag because the callback that ends a rest sets
  // m_IsProgress even if the connecting spell ended meanwhile.
  if (m_ConnectState == ConnectState::CONNECTING && m_IsProgress) {
    AdvanceRing();
  }
}

void MainView::AdvanceRing() {
  engine::Image& ring = *m_Progress;
  ++m_RingSteps;
  // Step 199 draws 0.995; step 200 goes past this branch and empties the ring instead of drawing
  // 1.0. The amount is computed from the step count, so rounding errors do not add up.
  if (m_RingSteps < kRingStepsPerTurn) {
    ring.set_fill_amount(static_cast<float>(m_RingSteps) * kRingStep);
    return;
  }
  // Full: the ring empties at once and rests for 0.2 s before it fills again.
  m_IsProgress = false;
  m_RingSteps = 0;
  ring.set_fill_amount(0.0F);
  engine::Engine::current()
      .tweens()
      .sequence(node())
      .append_interval(kRingRestSeconds)
      .append_callback([this] { m_IsProgress = true; });
}

void MainView::RefreshView() {
  engine::Label& country = *m_Country;
  const std::string code = MainApp::Current().m_VpnData.c.value_or(std::string());
  // The label's own text is the record of what was last painted: an unchanged code skips the flag
  // and the name too. Code that writes this label elsewhere would therefore keep them from
  // following.
  if (country.text() == code) {
    return;
  }
  country.set_text(code);
  m_CountryIcon->set_picture(flag_picture(code));
  if (m_CountryName != nullptr) {
    m_CountryName->set_text(std::string(localised_country_name(code)));
  }
}

void MainView::ClickVpnNode() { MainApp::Current().ShowVpnNodeView(); }

void MainView::ClickConnect() {
  switch (m_ConnectState) {
    case ConnectState::NO_CONNECT:
      AndroidControl::Instance().CallVpnAndroidFunc("connectVpn", WriteVpnData(MainApp::Current().m_VpnData), [] {});
      // Set after the call, so a request that throws leaves no attempt open.
      m_AttemptOpen = true;
      return;
    case ConnectState::CONNECTING:
    case ConnectState::CONNECTED:
      // Cleared before the request, so the not-connected report that follows a disconnection the
      // user asked for raises no notice.
      m_AttemptOpen = false;
      AndroidControl::Instance().CallAndroidFunc("disconnectVpn");
      return;
  }
}

void MainView::RefreshState(std::int32_t state) {
  const ConnectState before = m_ConnectState;
  m_ConnectState = static_cast<ConnectState>(state);
  switch (m_ConnectState) {
    case ConnectState::CONNECTED:
      m_AttemptOpen = false;
      m_IsProgress = false;
      m_txtVpnState->set_text("status: connected");
      Show(*m_Progress, false);
      m_imgVpnState->set_picture("Texture/UI/jieshu_button");
      MainApp::Current().ShowConnectSuccessView();
      Show(*m_Effect, true);
      // The start is given in engine time, the clock ConnectionTimer subtracts it from.
      MainApp::Current().ShowConnectionTime(engine::Engine::current().time());
      return;
    case ConnectState::CONNECTING: {
      engine::Image& ring = *m_Progress;
      m_RingSteps = 0;
      ring.set_fill_amount(0.0F);
      Show(ring, true);
      m_IsProgress = true;
      m_txtVpnState->set_text("status: connecting");
      m_imgVpnState->set_picture("Texture/UI/wait_");
      m_Download->set_text(rate_text(0.0F));
      m_Upload->set_text(rate_text(0.0F));
      Show(*m_Effect, false);
      MainApp::Current().ShowConnectionTime(std::nullopt);
      // A repeated connecting report restarts the ring but belongs to the same spell: it adds no
      // second check and does not reopen an attempt the user has just cancelled.
      if (before != ConnectState::CONNECTING) {
        WatchAttempt();
      }
      return;
    }
    case ConnectState::NO_CONNECT:
      m_IsProgress = false;
      Show(*m_Progress, false);
      m_txtVpnState->set_text("status: not connect");
      m_imgVpnState->set_picture("Texture/UI/weikaishi_button");
      Show(*m_Effect, false);
      MainApp::Current().ShowConnectionTime(std::nullopt);
      // Still open here means the attempt ended without a connection or a cancelling tap. The flag
      // is cleared first, so a second not-connected report gives no second notice.
      if (m_AttemptOpen) {
        m_AttemptOpen = false;
        MainApp::Current().ShowNotice(Notice::not_connected, MainApp::Current().m_VpnData.c.value_or(std::string()));
      }
      return;
  }
}

// A connecting report that the host did not precede with a tap is an attempt as well (the host may start
// one itself); one check per spell, which a spell that has ended or been followed by another ignores.
void MainView::WatchAttempt() {
  m_AttemptOpen = true;
  // Each check keeps its spell's number. If spell 1 ends and spell 2 begins before the delay is
  // over, the first check finds 1 against 2 and stays silent.
  const int attempt = ++m_Attempts;
  engine::Engine::current()
      .tweens()
      .sequence(node())
      .append_interval(MainApp::Current().m_StillConnectingSeconds)
      .append_callback([this, attempt] {
        if (attempt == m_Attempts && m_ConnectState == ConnectState::CONNECTING) {
          MainApp::Current().ShowNotice(Notice::still_connecting);
        }
      });
}

void MainView::RefreshSpeed() {
  const MainApp& app = MainApp::Current();
  animate_rate(*m_Download, app.m_Download);
  animate_rate(*m_Upload, app.m_Upload);
}

void MainView::ClickTab(std::int32_t index) {
  if (index == m_Index) {
    return;
  }
  if (m_ConnectState == ConnectState::CONNECTED) {
    MainApp::Current().ShowProgressAd(1);
    engine::Engine::current()
        .tweens()
        .sequence(node())
        .append_interval(kSwitchAdDelaySeconds)
        .append_callback([this] {
          // m_Index is read when the delay ends, by which time it holds the newly chosen tab:
          // choosing tab 3 asks for "switch_ikev2", choosing tab 0 asks for nothing.
          if (const std::optional<std::string> placement = SwitchPlacement(m_Index)) {
            AdControl::Instance().ShowIntAd(*placement);
          }
        });
  } else {
    ClickConnect();
  }
  // Assigned after the branch, so if the request in ClickConnect throws, the old tab stays
  // selected and painted.
  m_Index = index;
  PaintTabs();
}

void MainView::ShowCatalogueRetry(bool shown) {
  if (m_CatalogueRetry == nullptr) {
    return;
  }
  m_CatalogueRetry->set_active(shown);
  // The hint and the retry control take turns: showing one hides the other. On a layout without
  // the retry control the hint is left alone.
  if (m_Hint != nullptr) {
    m_Hint->set_active(!shown);
  }
}

void MainView::PaintTabs() {
  for (std::size_t i = 0; i < m_ModeText.size(); ++i) {
    // Repaints the whole row from m_Index, so the previous tab needs no remembering; an index
    // beyond the row leaves every tab in the unselected colour.
    m_ModeText[i]->set_color(static_cast<std::int32_t>(i) == m_Index ? kSelectedTab : kOtherTab);
  }
}
