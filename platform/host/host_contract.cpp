/*
 * Turns the argument types of a host call into a JNI signature string and looks up name and
 * signature pairs in a fixed table. The table is compared by exact text, so its signatures must be
 * spelled just as jni_signature builds them.
 */
#include "platform/host/host_contract.hpp"

#include <algorithm>
#include <array>
#include <type_traits>

namespace platform {

// Appends one type code per argument, in order. A list of 64-bit integers followed by an int32
// gives "([JI)V", and no arguments give "()V".
std::string jni_signature(std::span<const engine::HostArg> args) {
  std::string signature = "(";
  for (const engine::HostArg& arg : args) {
    std::visit(
        [&signature](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::string>) {
            signature += "Ljava/lang/String;";
          } else if constexpr (std::is_same_v<T, std::int32_t>) {
            signature += 'I';
          } else if constexpr (std::is_same_v<T, bool>) {
            signature += 'Z';
          } else {
            // The remaining alternative is the list of 64-bit integers, which Java receives as
            // long[].
            signature += "[J";
          }
        },
        arg);
  }
  return signature + ")V";
}

namespace {

constexpr std::string_view kText = "(Ljava/lang/String;)V";
constexpr std::string_view kNone = "()V";

// Methods whose callers send a text that may be empty (and then nothing) are declared both ways.
constexpr std::array kHostMethods = {
    HostMethod{"connectVpn", kText},    HostMethod{"connectVpn", kNone},
    HostMethod{"disconnectVpn", kNone}, HostMethod{"showIntAd", kText},
    HostMethod{"showBannerAd", "(I)V"}, HostMethod{"showRwAd", kText},
    HostMethod{"showRwAd", kNone},      HostMethod{"showSplash", kText},
    HostMethod{"showSplash", kNone},    HostMethod{"hideBanner", kText},
    HostMethod{"hideBanner", kNone},    HostMethod{"feedback", kNone},
    HostMethod{"share", kNone},         HostMethod{"term", kNone},
    HostMethod{"UMOnEvent", kText},     HostMethod{"UMOnEvent", "(Ljava/lang/String;Ljava/lang/String;)V"},
    HostMethod{"SDKInfo", kNone},       HostMethod{"StartShock", "([JI)V"},
};

}  // namespace

std::span<const HostMethod> host_methods() { return kHostMethods; }

bool host_declares(std::string_view name, std::string_view signature) {
  // Name and signature must match in the same entry: "share" is found with "()V" but not with a
  // String parameter, while "connectVpn" is found with both.
  return std::any_of(kHostMethods.begin(), kHostMethods.end(),
                     [&](const HostMethod& method) { return method.name == name && method.signature == signature; });
}

bool is_traffic_report(const engine::HostMessage& message) {
  return message.object == kReceiverObject && message.message == "SpeedCallback";
}

}  // namespace platform
