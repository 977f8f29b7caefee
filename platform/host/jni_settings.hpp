// The Java names the JNI host channel works with (the `jni` deployment settings); kept apart from the channel
// so that choosing a host needs no JNI header.
#pragma once

#include <string>

namespace platform {

/// Defaults are the project's own; a deployment setting that is empty keeps the default.
struct JniSettings {
  /// Fully qualified name (with dots) of the player class whose static field holds the current activity.
  std::string player_class = "net.vpnui.player.VpnuiPlayer";
  /// That static field, declared with the type java.lang.Object.
  std::string activity_field = "currentActivity";
  /// Fully qualified name of the class declaring `static native void send(String, String, String)`.
  std::string messages_class = "net.vpnui.player.HostMessages";
};

}  // namespace platform
