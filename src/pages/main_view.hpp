// The home page, always open at the bottom of the page stack: it keeps the connection state the host
// reported last and shows it (state text, picture, a progress ring while connecting, a pulse while
// connected), the selected server's country and flag, the rate readouts and the protocol mode tabs. The
// connect button only makes a host call; the state changes when the host answers through RefreshState.
// It also tells, through the notice strip, when an attempt ends unconnected without the user asking and when
// connecting lasts long, and offers the start-up catalogue's retry on the server card.
//
// Errors: host calls that cannot be delivered throw engine::HostCallError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.hpp"

class ConnectionTimer;

namespace engine {
class Image;
class Label;
class Node;
}  // namespace engine

/// The flag picture of a country code: "Texture/UI/" and the code in upper case ("de" gives
/// "Texture/UI/DE"); an empty code has no flag and gives an empty path, which shows no picture. Every page
/// that shows a server's country uses these paths.
std::string flag_picture(std::string_view code);

/// The connection state; the host's state numbers use the same values. Any other reported number is kept.
enum class ConnectState : std::int32_t { NO_CONNECT = 0, CONNECTING = 1, CONNECTED = 2 };

class MainView : public engine::Component {
 public:
  // Set by the page layout, every one of them.
  engine::Label* m_txtVpnState = nullptr;
  /// The state picture; it is also the connect button's face.
  engine::Image* m_imgVpnState = nullptr;
  engine::Label* m_Country = nullptr;
  engine::Image* m_CountryIcon = nullptr;
  /// The country's name under its code; optional.
  engine::Label* m_CountryName = nullptr;
  /// Time since the host reported connected, under the state text; optional.
  ConnectionTimer* m_Timer = nullptr;
  /// The server card's hint, and the retry control shown in its place while the start-up catalogue is
  /// missing; both optional.
  engine::Node* m_Hint = nullptr;
  engine::Node* m_CatalogueRetry = nullptr;
  engine::Label* m_Download = nullptr;
  engine::Label* m_Upload = nullptr;
  /// The progress ring, filled radially; shown only while connecting.
  engine::Image* m_Progress = nullptr;
  /// The pulse effect; shown only while connected.
  engine::Image* m_Effect = nullptr;
  /// The labels of the protocol mode tabs, in tab order.
  std::vector<engine::Label*> m_ModeText;

  /// The state the host reported last; NO_CONNECT once the page has started.
  ConnectState m_ConnectState = ConnectState::NO_CONNECT;

  /// Page start: InitView, then the endless pulse sequences on the (hidden) effect.
  void start() override;
  /// Advances the progress ring by one step while connecting.
  void update() override;
  /// True while the ring advances: it moves per frame, not by a tween.
  bool wants_frames() const override;

  /// Shows the selected server's country code, name and flag when the code differs from the one shown.
  void RefreshView();
  /// Opens the server list page.
  void ClickVpnNode();
  /// Not connected: "connectVpn" with the selected server entry; connecting or connected: "disconnectVpn";
  /// any other state: nothing. Changes nothing on the page.
  void ClickConnect();
  /// Takes the page to the reported state; a number outside 0 to 2 is stored and changes nothing else.
  /// Not connected after an attempt the user did not cancel shows "could not connect"; connecting for the
  /// controller's still-connecting time shows "still connecting", once per attempt.
  void RefreshState(std::int32_t state);
  /// Animates both readouts to the controller's latest rates.
  void RefreshSpeed();
  /// Selects a protocol mode tab: while connected the switching overlay and, 1.5 s later, the advert of the
  /// tab then selected; otherwise the connect button's action. Selecting the selected tab does nothing.
  void ClickTab(std::int32_t index);
  /// Shows the catalogue retry on the server card in place of its hint, or the hint again.
  void ShowCatalogueRetry(bool shown);

  /// The selected mode tab.
  std::int32_t Index() const { return m_Index; }
  /// Whether the ring advances (false during its rest).
  bool IsProgress() const { return m_IsProgress; }

 private:
  void InitView();
  void StartPulse();
  void PaintTabs();
  void AdvanceRing();
  void WatchAttempt();

  bool m_IsProgress = true;
  std::int32_t m_Index = 0;
  /// Ring steps since it was last emptied; counted whole so that 200 steps make exactly one turn.
  int m_RingSteps = 0;
  /// A connection was asked for, or is being made, and the user has not cancelled it: a not-connected
  /// report now means it failed.
  bool m_AttemptOpen = false;
  /// Counts connecting spells, so that a late still-connecting check knows whether its spell is the one
  /// still running.
  int m_Attempts = 0;
};
