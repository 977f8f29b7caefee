// The application controller of the main scene: the one object through which pages and the host event
// receiver reach every page and the connection data they share. It opens each page (and asks for the
// banner advert with every opening) and fans a traffic report out to the three speed readouts. When the
// main scene creates it, it publishes itself, resets the stored server choice, requests the catalogue and
// the start-up adverts; when the scene starts, it opens the terms page unless the terms were accepted.
//
// The catalogue endpoint and request body are handed in by the main scene's builder before the scene wakes
// (the program takes them from the deployment settings, with the URL already resolved: the demo service's
// in a demo run). Without a catalogue URL the start-up logs one line and requests no catalogue. When the
// start-up request fails or is refused, the notice strip says so and the home page offers a retry, which
// sends the same request and applies the same answer rule.
//
// Errors: a banner request that the host cannot take throws engine::HostCallError (after the page has
// been shown).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/scene/component.hpp"
#include "src/net/vpn_records.hpp"

class MainView;
class VpnNodeView;
class ConnectSuccessView;
class SetUpView;
class FAQView;
class AccountView;
class SpeedTestView;
class LocationView;
class TermView;
class FeedbackView;
class AboutView;
class ProgressAdView;
class NoticeStrip;
enum class Notice;

/// How long connecting lasts, in seconds, before the user is told that it is still connecting.
inline constexpr double kDefaultStillConnectingSeconds = 30.0;

/// Where the start-up asks for the catalogue.
struct CatalogueEndpoint {
  /// The catalogue URL; absent when there is none to ask.
  std::optional<std::string> url;
  /// The request body, sent byte for byte.
  std::string body;
};

class MainApp : public engine::Component {
 public:
  /// The one controller, set when the main scene creates it; absent before (during the splash).
  static inline MainApp* m_this = nullptr;
  /// The controller; throws std::logic_error while there is none.
  static MainApp& Current();

  /// Where the creation steps request the catalogue; set before the scene wakes, not by the layout.
  CatalogueEndpoint m_Catalogue;
  /// How long connecting lasts before the notice strip says it is still connecting; set with m_Catalogue.
  double m_StillConnectingSeconds = kDefaultStillConnectingSeconds;

  // The pages, set by the main scene's layout; all twelve are required.
  MainView* m_MainView = nullptr;
  VpnNodeView* m_VpnNodeView = nullptr;
  ConnectSuccessView* m_ConnectSuccessView = nullptr;
  SetUpView* m_SetUpView = nullptr;
  FAQView* m_FAQView = nullptr;
  AccountView* m_AccountView = nullptr;
  SpeedTestView* m_SpeedTestView = nullptr;
  LocationView* m_LocationView = nullptr;
  TermView* m_TermView = nullptr;
  FeedbackView* m_FeedbackView = nullptr;
  AboutView* m_AboutView = nullptr;
  ProgressAdView* m_ProgressAdView = nullptr;
  /// The notice strip, set by the layout; optional (without it notices are not shown).
  NoticeStrip* m_NoticeStrip = nullptr;

  /// The catalogue's JSON text from the last good answer; empty while no catalogue is held.
  std::string m_NodeData;
  /// The selected server entry: before any catalogue answer, empty texts and port 0.
  VpnData m_VpnData{std::string(), std::string(), 0};
  /// Latest download and upload rates in kilobytes per second; they keep the last report.
  float m_Download = 0.0F;
  float m_Upload = 0.0F;

  /// Creation steps: publishes `m_this` (and has the bridge report a missing host as a notice), writes
  /// "VpnSelect" = 0, sends the catalogue request, then asks for the "start_app" interstitial and the banner
  /// at position 0.
  void awake() override;
  /// Start step: the terms page when "Term" (default false) is not true.
  void start() override;
  void on_destroy() override;

  // Openers: each calls the page's ShowView, then asks for the banner at position 0, on every call.
  /// The progress overlay: `mode` 0 loading, any other value switching, passed on unchanged.
  void ShowProgressAd(std::int32_t mode);
  void ShowVpnNodeView();
  void ShowConnectSuccessView();
  void ShowSetUpView();
  void ShowFAQView();
  void ShowAccountView();
  void ShowSpeedTestView();
  void ShowLocationView();
  void ShowTermView();
  void ShowFeedbackView();
  void ShowAboutView();

  /// The home page's, the summary page's and the speed test page's RefreshSpeed, in that order, whether
  /// or not those pages are shown.
  void RefreshSpeed();
  /// The connection timers of the home and summary pages: counting from engine time `since`, or gone.
  void ShowConnectionTime(std::optional<double> since);
  /// Shows `notice` on the notice strip, `value` in place of its braces.
  void ShowNotice(Notice notice, const std::string& value = {});
  /// The home page's catalogue retry: the start-up request again, its answer taken as at start-up.
  void RetryCatalogue();

 private:
  void RequestCatalogue();
};
