/*
 * Controls the main scene: it opens the pages, requests the catalogue and passes notices, speeds
 * and connection time on to the views. awake publishes the object through m_this, hooks the
 * bridge's NoHostCallback and starts the catalogue request, whose answer arrives later in a
 * handler that updates the main view. start then shows the terms page if they are not yet recorded
 * as accepted. on_destroy withdraws both m_this and the callback, so other code can reach the
 * controller through Current() only between awake and on_destroy.
 */
#include "src/app/main_app.hpp"

#include <stdexcept>
#include <string>

#include "engine/core/log.hpp"
#include "engine/json/json_writer.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/runtime/engine.hpp"
#include "src/ads/ad_control.hpp"
#include "src/app/register_components.hpp"
#include "src/bridge/android_control.hpp"
#include "src/net/catalogue.hpp"
#include "src/net/http_restful.hpp"
#include "src/pages/connect_success_view.hpp"
#include "src/pages/connection_timer.hpp"
#include "src/pages/feedback_view.hpp"
#include "src/pages/information_pages.hpp"
#include "src/pages/location_view.hpp"
#include "src/pages/main_view.hpp"
#include "src/pages/notice_strip.hpp"
#include "src/pages/progress_ad_view.hpp"
#include "src/pages/set_up_view.hpp"
#include "src/pages/vpn_node_view.hpp"
#include "src/pages/speed_test_view.hpp"
#include "src/pages/term_view.hpp"

namespace {

void ShowBanner() { AdControl::Instance().ShowBanner(0); }

}  // namespace

// m_NoticeStrip is the one reference marked optional, which is why ShowNotice tests it for null
// while the page pointers are used without a test.
engine::ComponentType describe_main_app() {
  return engine::Describe<MainApp>("MainApp")
      .ref("m_MainView", &MainApp::m_MainView)
      .ref("m_VpnNodeView", &MainApp::m_VpnNodeView)
      .ref("m_ConnectSuccessView", &MainApp::m_ConnectSuccessView)
      .ref("m_SetUpView", &MainApp::m_SetUpView)
      .ref("m_FAQView", &MainApp::m_FAQView)
      .ref("m_AccountView", &MainApp::m_AccountView)
      .ref("m_SpeedTestView", &MainApp::m_SpeedTestView)
      .ref("m_LocationView", &MainApp::m_LocationView)
      .ref("m_TermView", &MainApp::m_TermView)
      .ref("m_FeedbackView", &MainApp::m_FeedbackView)
      .ref("m_AboutView", &MainApp::m_AboutView)
      .ref("m_ProgressAdView", &MainApp::m_ProgressAdView)
      .ref("m_NoticeStrip", &MainApp::m_NoticeStrip, engine::Presence::optional)
      .value("m_NodeData", &MainApp::m_NodeData)
      .value<VpnData>("m_VpnData", &MainApp::m_VpnData,
                      [](const VpnData& entry, engine::JsonWriter& out) { write_vpn_data(out, entry); })
      .value("m_Download", &MainApp::m_Download)
      .value("m_Upload", &MainApp::m_Upload)
      .op("ShowProgressAd", &MainApp::ShowProgressAd)
      .op("ShowVpnNodeView", &MainApp::ShowVpnNodeView)
      .op("ShowConnectSuccessView", &MainApp::ShowConnectSuccessView)
      .op("ShowSetUpView", &MainApp::ShowSetUpView)
      .op("ShowFAQView", &MainApp::ShowFAQView)
      .op("ShowAccountView", &MainApp::ShowAccountView)
      .op("ShowSpeedTestView", &MainApp::ShowSpeedTestView)
      .op("ShowLocationView", &MainApp::ShowLocationView)
      .op("ShowTermView", &MainApp::ShowTermView)
      .op("ShowFeedbackView", &MainApp::ShowFeedbackView)
      .op("ShowAboutView", &MainApp::ShowAboutView)
      .op("RetryCatalogue", &MainApp::RetryCatalogue)
      .done();
}

// Throws before awake and after on_destroy, so code that may run outside the main scene's life
// must not count on a result.
MainApp& MainApp::Current() {
  if (m_this == nullptr) {
    throw std::logic_error("there is no MainApp yet");
  }
  return *m_this;
}

void MainApp::awake() {
  // Set before the other steps so that Current() already works for whatever they call.
  m_this = this;
  // The lambda holds a bare pointer to this object, so on_destroy has to clear it.
  AndroidControl::Instance().NoHostCallback = [this] { ShowNotice(Notice::no_service); };
  // The selection starts from 0 whenever this scene awakes, whatever was stored before.
  engine::Engine::current().store().set_int("VpnSelect", 0);
  RequestCatalogue();
  AdControl::Instance().ShowIntAd("start_app");
  ShowBanner();
}

void MainApp::start() {
  // The default of false makes a store without the key, as on a first start, show the terms page.
  if (!engine::Engine::current().store().get_bool("Term", false)) {
    ShowTermView();
  }
}

// The answer arrives frames later; the request task belongs to this scene, so it is given up (and this
// handler never runs) when the scene and this controller go.
void MainApp::RequestCatalogue() {
  // Without an address this returns after the log line: no handler will run, so no notice is shown
  // from here.
  if (!m_Catalogue.url) {
    engine::log_line("MainApp: no catalogue endpoint is set, the catalogue is not requested");
    return;
  }
  HttpRestful::Instance().Post(*m_Catalogue.url, m_Catalogue.body, [this](bool bl, const std::string& str) {
    const CatalogueOutcome outcome =
        on_start_catalogue_answer(bl, str, m_NodeData, m_VpnData, [this] { m_MainView->RefreshView(); });
    // Any outcome but accepted brings up the retry control and the notice; an accepted answer
    // hides the control.
    const bool missing = outcome != CatalogueOutcome::accepted;
    m_MainView->ShowCatalogueRetry(missing);
    if (missing) {
      ShowNotice(Notice::catalogue_failed);
    }
  });
}

// The control goes while the request is out, so that one retry is one request; a failed answer brings it back.
void MainApp::RetryCatalogue() {
  m_MainView->ShowCatalogueRetry(false);
  RequestCatalogue();
}

void MainApp::ShowNotice(Notice notice, const std::string& value) {
  if (m_NoticeStrip != nullptr) {
    m_NoticeStrip->Show(notice, value);
  }
}

// The controller lives as long as the main scene; once its object is gone nothing may reach it.
void MainApp::on_destroy() {
  // If another MainApp has awoken before this one is destroyed, m_this and the callback belong to
  // that one and must be left alone.
  if (m_this == this) {
    m_this = nullptr;
    AndroidControl::Instance().NoHostCallback = nullptr;
  }
}

// As in the other page methods, the page opens before the banner is requested, so an exception
// from the host call leaves the page already shown.
void MainApp::ShowProgressAd(std::int32_t mode) {
  m_ProgressAdView->ShowView(mode);
  ShowBanner();
}

void MainApp::ShowVpnNodeView() {
  m_VpnNodeView->ShowView();
  ShowBanner();
}

void MainApp::ShowConnectSuccessView() {
  m_ConnectSuccessView->ShowView();
  ShowBanner();
}

void MainApp::ShowSetUpView() {
  m_SetUpView->ShowView();
  ShowBanner();
}

void MainApp::ShowFAQView() {
  m_FAQView->ShowView();
  ShowBanner();
}

void MainApp::ShowAccountView() {
  m_AccountView->ShowView();
  ShowBanner();
}

void MainApp::ShowSpeedTestView() {
  m_SpeedTestView->ShowView();
  ShowBanner();
}

void MainApp::ShowLocationView() {
  m_LocationView->ShowView();
  ShowBanner();
}

// Called from start as well as through the op of the same name, so the banner may be requested
// twice while the scene starts.
void MainApp::ShowTermView() {
  m_TermView->ShowView();
  ShowBanner();
}

void MainApp::ShowFeedbackView() {
  m_FeedbackView->ShowView();
  ShowBanner();
}

void MainApp::ShowAboutView() {
  m_AboutView->ShowView();
  ShowBanner();
}

// Refreshes all three views without asking which is open, so a new view that shows speeds has to
// be added here.
void MainApp::RefreshSpeed() {
  m_MainView->RefreshSpeed();
  m_ConnectSuccessView->RefreshSpeed();
  m_SpeedTestView->RefreshSpeed();
}

// A value starts both timers from the same moment, which keeps the two pages in step; no value
// ends them. The test is for presence, so a `since` of 0.0 still calls Begin.
void MainApp::ShowConnectionTime(std::optional<double> since) {
  for (ConnectionTimer* timer : {m_MainView->m_Timer, m_ConnectSuccessView->m_Timer}) {
    // Either view may have no timer, and the other must still be updated.
    if (timer == nullptr) {
      continue;
    }
    if (since) {
      timer->Begin(*since);
    } else {
      timer->End();
    }
  }
}
