// The speed test page. It measures nothing itself: while a test runs it shows, once per second of shown
// page, the download rate the host reported last as a gauge and a number; beside them the download and
// upload readouts follow every traffic report (also while the page is hidden), with the selected server's
// country and flag and four fixed bars (chat, web, games, films) that keep the fill their layout gives.
// Stopping a test with the Start/Stop control asks for the "speed_test" interstitial; leaving asks nothing.
//
// Errors: the advert request of a stop that the host cannot take throws engine::HostCallError, after the
// page has reset.
#pragma once

#include "engine/scene/component.hpp"

namespace engine {
class Image;
class Label;
}  // namespace engine

class SpeedTestView final : public engine::Component {
 public:
  // Set by the page layout, every one of them.
  /// The gauge's number: the download rate with two decimals, no unit.
  engine::Label* m_Speed = nullptr;
  engine::Label* m_Download = nullptr;
  engine::Label* m_Upload = nullptr;
  /// The Start/Stop control's caption.
  engine::Label* m_State = nullptr;
  engine::Label* m_Country = nullptr;
  /// The gauge; its fill amount is the reading.
  engine::Image* m_SpeedFill = nullptr;
  engine::Image* m_ChatFill = nullptr;
  engine::Image* m_WebFill = nullptr;
  engine::Image* m_GameFill = nullptr;
  engine::Image* m_MovieFill = nullptr;
  engine::Image* m_CountryIcon = nullptr;

  /// Slides the page in and resets it to the stopped state with an empty gauge.
  void ShowView();
  /// Starts a stopped test, or stops a running one and asks for the "speed_test" interstitial.
  void ClickSpeedTest();
  /// While a test runs, animates the gauge and its number to the latest download rate; always animates
  /// the two rate readouts.
  void RefreshSpeed();
  /// Stops the test and slides the page out; the caption stays until the next opening.
  void ClickBack();
  /// Opens the settings page.
  void ClcikMenu();
  /// Refreshes a running test once per gathered second, then the Back-key check.
  void update() override;

  bool IsSpeedTest() const { return m_IsSpeedTest; }

 private:
  void RefreshView();
  /// Empties the gauge and shows "00.00", cutting short the tweens of the last refresh so that they
  /// cannot bring an old reading back.
  void ResetGauge();

  bool m_IsSpeedTest = false;
  /// Seconds gathered since the last refresh of a running test; single precision, as the step adds them.
  float m_Time = 0.0F;
};
