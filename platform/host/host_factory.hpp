// Picks the host channel named by the command line's `--host` value: record, demo, none, exec:CMD or
// jni:CLASSPATH.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/clock.hpp"
#include "engine/core/result.hpp"
#include "engine/host/host_channel.hpp"
#include "engine/host/host_contract.hpp"
#include "platform/host/demo_host.hpp"
#include "platform/host/jni_settings.hpp"
#include "platform/host/record_host.hpp"

namespace platform {

enum class HostKind { record, demo, none, exec, jni };

/// A `--host` value taken apart.
struct HostChoice {
  HostKind kind = HostKind::demo;
  /// The command of exec:CMD or the class path of jni:CLASSPATH; empty for the others.
  std::string argument;
};

/// Reads a `--host` value; "exec:" and "jni:" need something after the colon.
engine::Result<HostChoice> parse_host_choice(std::string_view value);

/// A channel made by `make_host_channel`, and the record host's own interface when the channel is one (for
/// the automation interface, which reads its calls and injects messages).
struct MadeHost {
  std::unique_ptr<engine::HostChannel> channel;
  RecordHost* record = nullptr;
  /// The demo host, for the demo services to hear of its tunnel.
  DemoHost* demo = nullptr;
};

/// Makes the channel `choice` names. `clock` (for record and demo) must outlive the channel; `contract` is
/// what the demo host takes and answers with; `jni` names the Java side of jni:CLASSPATH. Starting the host
/// can fail (an exec host that cannot be started, a Java VM that does not start or lacks the message
/// class): that is the error.
engine::Result<MadeHost> make_host_channel(const HostChoice& choice, const engine::Clock& clock,
                                           const engine::HostContract& contract, const JniSettings& jni = {});

/// `parse_host_choice` and then `make_host_channel`.
engine::Result<MadeHost> make_host_channel(std::string_view value, const engine::Clock& clock,
                                           const engine::HostContract& contract, const JniSettings& jni = {});

}  // namespace platform
