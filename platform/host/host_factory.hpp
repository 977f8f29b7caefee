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
struct HostSpec {
  HostKind kind = HostKind::demo;
  /// The command of exec:CMD or the class path of jni:CLASSPATH; empty for the others.
  std::string argument;
};

/// What reading a `--host` value gave: the spec, or a one-line error.
struct HostSpecResult {
  HostSpec spec;
  std::string error;
};

/// Reads a `--host` value; "exec:" and "jni:" need something after the colon.
HostSpecResult parse_host_spec(std::string_view value);

/// What making a channel gave: the channel, or a one-line error.
struct HostChannelResult {
  std::unique_ptr<engine::HostChannel> channel;
  std::string error;
};

/// Makes the channel `spec` names. `clock` (for record and demo) must outlive the channel; `jni` names the
/// Java side of jni:CLASSPATH. Starting the host can fail (an exec host that cannot be started, a Java VM
/// that does not start or lacks the message class): that is the error.
HostChannelResult make_host_channel(const HostSpec& spec, const engine::Clock& clock, const JniSettings& jni = {});

/// `parse_host_spec` and then `make_host_channel`.
HostChannelResult make_host_channel(std::string_view value, const engine::Clock& clock, const JniSettings& jni = {});

}  // namespace platform
