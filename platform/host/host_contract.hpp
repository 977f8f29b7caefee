// The contract with the host activity as the front end knows it: each method with every parameter list the
// activity declares it with, the JNI signature that a host call's arguments select, and the receiver object
// that the host's messages address.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/host/host_channel.hpp"

namespace platform {

/// The object the host addresses its messages to; messages for any other object are refused.
inline constexpr std::string_view kReceiverObject = "AndroidHelper";

/// Whether `message` is a traffic report: the first kind of waiting message to drop when a host sends
/// faster than frames take its messages, as each report is superseded by the next.
bool is_traffic_report(const engine::HostMessage& message);

/// The JNI method signature of a void method taking `args`: "(Ljava/lang/String;I)V", "([JI)V", "()V".
std::string jni_signature(std::span<const engine::HostArg> args);

/// One method of the host activity with one parameter list.
struct HostMethod {
  std::string_view name;
  std::string_view signature;
};

/// Every method (and every parameter list) the host activity declares for the front end's calls.
std::span<const HostMethod> host_methods();

/// True when the host activity declares `name` with exactly `signature`.
bool host_declares(std::string_view name, std::string_view signature);

}  // namespace platform
