// The host event receiver: the component on the root object "AndroidHelper", to which the host addresses
// its messages by name. Connection-state and traffic reports go to the controller and the home page,
// advert outcomes to the bridge's relays, and "ProgressAdCallback" opens the progress overlay followed by
// an interstitial 1.0 s later. The object survives scene changes from its first set-up on.
//
// Errors: a payload the strict JSON reader refuses ends the handler with engine::ResultError (the engine
// logs it as one line) before anything changes. A report that arrives while there is no controller or home
// page yet changes nothing and is logged.
#pragma once

#include <string_view>

#include "engine/scene/component.hpp"

class AndroidHelper : public engine::Component {
 public:
  /// Marks the receiver object to survive scene changes.
  void awake() override;
  /// Runs the host callback named `message`; false for a name the receiver does not know.
  bool receive_message(std::string_view message, std::string_view payload) override;

  // Host callbacks, named as the host sends them.
  /// Logs the payload, reads it as ConnectType, passes `tp` to the home page's RefreshState, logs "ConnectType".
  void ConnectCallback(std::string_view payload);
  /// Reads the payload as SpeedInfo, logs "SpeedInfo", stores the rates in kilobytes and refreshes the readouts.
  void SpeedCallback(std::string_view payload);
  /// Does nothing.
  void LocationCallback(std::string_view payload);
  /// Hands the SDK information text to the bridge's GetSdkInfoCallback.
  void GetSdkInfo(std::string_view payload);
  void AdCompleteCallback();
  void AdSkipCallback();
  void AdErrorCallback();
  void AdCloseCallback();
  void AdReadyCallback();
  /// Opens the progress overlay in its loading mode, then requests the "loading" interstitial 1.0 s later.
  void ProgressAdCallback();
};
