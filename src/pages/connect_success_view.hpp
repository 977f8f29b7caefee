// The connected summary page, opened by the home page each time the host reports the connected state: it
// asks for the "connect_success" interstitial, slides in and shows the selected server's country (code and name) and flag
// and the live rates. It keeps no state of its own and closes, as every sliding page does, only by its back
// control or the Back key.
//
// Errors: an advert request that the host cannot take throws engine::HostCallError before the page moves.
#pragma once

#include "src/pages/sliding_page.hpp"

class ConnectionTimer;

namespace engine {
class Image;
class Label;
}  // namespace engine

class ConnectSuccessView : public SlidingPage {
 public:
  // Set by the page layout; m_Time, m_CountryName and m_Timer may be left out.
  engine::Label* m_Country = nullptr;
  engine::Image* m_CountryIcon = nullptr;
  /// The country's name under its code; optional.
  engine::Label* m_CountryName = nullptr;
  /// Time since the host reported connected; optional. The home page starts and ends it.
  ConnectionTimer* m_Timer = nullptr;
  /// A time label that shows what the layout gives it; nothing writes it.
  engine::Label* m_Time = nullptr;
  engine::Label* m_Download = nullptr;
  engine::Label* m_Upload = nullptr;

  /// The interstitial request, the slide-in, then the country, flag and readouts ("0kb/s"), written every time.
  void ShowView();
  /// Animates both readouts to the controller's latest rates, also while the page is hidden.
  void RefreshSpeed();
};
