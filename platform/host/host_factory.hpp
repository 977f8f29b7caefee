// Picks the host channel named by the command line's `--host` value: record, demo, none, exec:CMD or
// jni:CLASSPATH.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/clock.hpp"
#include "engine/host/host_channel.hpp"
#include "platform/host/jni_settings.hpp"

namespace platform {

enum class HostKind { record, demo, none, exec, jni };

/// A `--host` value taken apart.
struct HostChoice {
  HostKind kind = HostKind::demo;
  /// The command of exec:CMD or the class path of jni:CLASSPATH; empty for the others.
  std::string argument;
};

/// What reading a `--host` value gave: the choice, or a one-line error.
struct HostChoiceResult {
  HostChoice choice;
  std::string error;
};

/// Reads a `--host` value; "exec:" and "jni:" need something after the colon.
HostChoiceResult parse_host_choice(std::string_view value);

/// What making a channel gave: the channel, or a one-line error.
struct HostChannelResult {
  std::unique_ptr<engine::HostChannel> channel;
  std::string error;
};

/// Makes the channel `choice` names. `clock` (for record and demo) must outlive the channel; `jni` names the
/// Java side of jni:CLASSPATH. Starting the host can fail (an exec host that cannot be started, a Java VM
/// that does not start or lacks the message class): that is the error.
HostChannelResult make_host_channel(const HostChoice& choice, const engine::Clock& clock, const JniSettings& jni = {});

/// `parse_host_choice` and then `make_host_channel`.
HostChannelResult make_host_channel(std::string_view value, const engine::Clock& clock, const JniSettings& jni = {});

}  // namespace platform
