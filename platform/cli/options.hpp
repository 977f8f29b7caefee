// The program's command line, read into a typed record by one table of options:
//   vpnui [--config FILE] [--demo] [--host record|demo|none|exec:CMD|jni:CLASSPATH] [--headless]
//         [--clock real|manual] [--fps N] [--automation stdio|unix:PATH] [--data-dir DIR]
//         [--language LANG] [--show-fps] [--screenshot FILE --at SECONDS] [--verbose] [--version] [--help]
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "platform/host/host_factory.hpp"

namespace platform {

enum class ClockKind { real, manual };
enum class AutomationKind { none, stdio, unix_socket };

struct Options {
  std::optional<std::filesystem::path> config;
  bool demo = false;
  /// The host named by --host; absent when not given (see `host_choice`).
  std::optional<HostChoice> host;
  bool headless = false;
  ClockKind clock = ClockKind::real;
  /// Frames per second: the manual clock's step, the real clock's highest frame rate.
  int fps = 60;
  AutomationKind automation = AutomationKind::none;
  /// The socket path of --automation unix:PATH.
  std::filesystem::path automation_socket;
  std::optional<std::filesystem::path> data_dir;
  /// The locale name that stands for the system language (checked: "de", "zh_TW", "fr_FR.UTF-8", "C").
  std::optional<std::string> language;
  /// Shows the frame-rate overlay.
  bool show_fps = false;
  /// Every log line on stderr, not only warnings and errors.
  bool verbose = false;
  std::optional<std::filesystem::path> screenshot;
  /// Clock time of the --screenshot picture, in seconds; set exactly when `screenshot` is.
  std::optional<double> screenshot_at;
  bool version = false;
  bool help = false;

  /// The host to run with: the one given, else the demo host for the demo run (no --config) and no host
  /// (the desktop build) with a deployment's settings.
  HostChoice host_choice() const;
};

/// Reads the arguments after the program name. Every option may be given once; values are the next argument.
/// A refusal is one line naming the argument and its fault.
engine::Result<Options> parse_options(std::span<const std::string_view> args);

/// The usage text printed by --help, one line per option, from the same table.
std::string usage_text();

}  // namespace platform
