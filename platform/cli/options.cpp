/*
 * Turns the command-line arguments into an Options record, driven by one constant table whose rows
 * pair an option's name and help with the function that stores its value. The parser finds the row
 * for an argument, takes the next argument as its value when the row names one, and passes it to
 * that function, which answers with an empty string or the fault. Rules that involve more than one
 * option are checked after the loop, because options may come in any order. The usage text is
 * built from the same table, so a new row is both parsed and listed.
 */
#include "platform/cli/options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "engine/core/clock.hpp"
#include "platform/locale/system_language.hpp"

namespace platform {
namespace {

/// Applies an option's value to the record; returns the fault of the value, or "" when it fits.
using Apply = std::string (*)(Options&, std::string_view value);

struct OptionRow {
  std::string_view name;
  /// Name of the value in the usage text; empty for a flag.
  std::string_view value_name;
  std::string_view help;
  // Receives an empty value for a flag. Must return an empty string on success, since any other
  // text makes the parser refuse the command line.
  Apply apply;
};

/// Beyond this a frame's work could not be done in its time anyway, and the manual clock's frame counts
/// stay far from overflow.
constexpr int kMaxFps = 1000;

std::string read_fps(Options& o, std::string_view value) {
  int fps = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fps);
  // std::from_chars stops at the first character that doesn't fit, so the end test is what rejects
  // "60fps": it reads 60 and stops at the "f". A number too large for an int comes back as an
  // error code, and "0" or "1001" falls to the range tests.
  if (ec != std::errc{} || end != value.data() + value.size() || fps <= 0 || fps > kMaxFps) {
    return "expected a whole number of frames per second from 1 to " + std::to_string(kMaxFps) + ", got '" +
           std::string(value) + "'";
  }
  o.fps = fps;
  return {};
}

std::string read_at(Options& o, std::string_view value) {
  double at = 0.0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), at);
  // std::from_chars accepts "nan" and "inf" for a double. A NaN compares false with both limits
  // and would pass them, so the finite test has to stand beside the range.
  if (ec != std::errc{} || end != value.data() + value.size() || !std::isfinite(at) || at < 0.0 ||
      at > engine::kMaxRunSeconds) {
    // The cast keeps the limit a whole number in the message; std::to_string on a double would add
    // six decimals.
    return "expected a number of seconds from 0 to " + std::to_string(static_cast<long>(engine::kMaxRunSeconds)) +
           ", got '" + std::string(value) + "'";
  }
  o.screenshot_at = at;
  return {};
}

std::string read_clock(Options& o, std::string_view value) {
  if (value == "real") {
    o.clock = ClockKind::real;
  } else if (value == "manual") {
    o.clock = ClockKind::manual;
  } else {
    return "unknown clock '" + std::string(value) + "' (real or manual)";
  }
  return {};
}

std::string read_host(Options& o, std::string_view value) {
  engine::Result<HostChoice> choice = parse_host_choice(value);
  if (!choice) {
    return choice.error();
  }
  o.host = std::move(*choice);
  return {};
}

std::string read_automation(Options& o, std::string_view value) {
  constexpr std::string_view unix_prefix = "unix:";
  if (value == "stdio") {
    o.automation = AutomationKind::stdio;
  } else if (value.starts_with(unix_prefix)) {
    if (value.size() == unix_prefix.size()) {
      return "unix: needs a socket path after the colon";
    }
    o.automation = AutomationKind::unix_socket;
    // Only the leading prefix is cut, so "unix:/tmp/a:b" stores "/tmp/a:b".
    o.automation_socket = std::string(value.substr(unix_prefix.size()));
  } else {
    return "unknown automation channel '" + std::string(value) + "' (stdio or unix:PATH)";
  }
  return {};
}

std::string read_language(Options& o, std::string_view value) {
  engine::Result<std::string> name = check_locale_name(value);
  if (!name) {
    return name.error();
  }
  // Keeps the name handed back by the check, not the raw argument.
  o.language = std::move(*name);
  return {};
}

// Row order is the order of the usage text. The lambdas capture nothing, so they convert to plain
// function pointers, and they return std::string() because a bare "" would give them a return type
// that doesn't match Apply.
constexpr std::array kOptions = {
    OptionRow{"--config", "FILE", "deployment settings (JSON); without it the demo runs",
              [](Options& o, std::string_view v) { o.config = std::string(v); return std::string(); }},
    OptionRow{"--demo", "", "run the demo: built-in demo host and loopback services",
              [](Options& o, std::string_view) { o.demo = true; return std::string(); }},
    OptionRow{"--host", "record|demo|none|exec:CMD|jni:CLASSPATH", "the native host to talk to", read_host},
    OptionRow{"--headless", "", "no window: software rendering, pictures drawn only for screenshots",
              [](Options& o, std::string_view) { o.headless = true; return std::string(); }},
    OptionRow{"--clock", "real|manual", "wall time, or time that moves only when automation advances it",
              read_clock},
    OptionRow{"--fps", "N", "frames per second (the manual clock's step; the real clock's cap), default 60",
              read_fps},
    OptionRow{"--automation", "stdio|unix:PATH", "serve the automation interface (JSON lines)", read_automation},
    OptionRow{"--data-dir", "DIR", "folder of the save store, default the XDG data dir",
              [](Options& o, std::string_view v) { o.data_dir = std::string(v); return std::string(); }},
    OptionRow{"--language", "LANG", "language of the labels instead of the system's (de, zh_TW, fr_FR.UTF-8, C)",
              read_language},
    OptionRow{"--show-fps", "", "draw the frame rate in the top left corner",
              [](Options& o, std::string_view) { o.show_fps = true; return std::string(); }},
    OptionRow{"--screenshot", "FILE", "write a PNG of the frame at --at SECONDS, then exit",
              [](Options& o, std::string_view v) { o.screenshot = std::string(v); return std::string(); }},
    OptionRow{"--at", "SECONDS", "clock time of the --screenshot picture", read_at},
    OptionRow{"--verbose", "", "write every log line on stderr, not only warnings and errors",
              [](Options& o, std::string_view) { o.verbose = true; return std::string(); }},
    OptionRow{"--version", "", "print the version and exit",
              [](Options& o, std::string_view) { o.version = true; return std::string(); }},
    OptionRow{"--help", "", "print this help and exit",
              [](Options& o, std::string_view) { o.help = true; return std::string(); }},
};

// Matches the whole name, so "--fps=30" finds no row and is refused as an unknown option; the
// value has to be a separate argument.
const OptionRow* find_option(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (row.name == name) {
      return &row;
    }
  }
  return nullptr;
}

engine::Failed<std::string> refuse(std::string error) { return engine::failed(std::move(error)); }

}  // namespace

// The demo flag needs no look here: the parser refuses it together with a config, so having no
// config already means the demo run.
HostChoice Options::host_choice() const {
  if (host) {
    return *host;
  }
  return HostChoice{config ? HostKind::none : HostKind::demo, {}};
}

engine::Result<Options> parse_options(std::span<const std::string_view> args) {
  Options options;
  std::set<std::string_view> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const OptionRow* row = find_option(arg);
    if (row == nullptr) {
      return refuse(arg.starts_with("-") ? "unknown option " + std::string(arg) + " (see --help)"
                                         : "unexpected argument '" + std::string(arg) + "' (see --help)");
    }
    if (!given.insert(row->name).second) {
      return refuse(std::string(row->name) + " given twice");
    }
    std::string_view value;
    if (!row->value_name.empty()) {
      if (i + 1 >= args.size()) {
        return refuse(std::string(row->name) + ": missing value " + std::string(row->value_name));
      }
      // Only a double dash counts as an option here. In "--at -1" the value goes through to its
      // reader, which answers with the allowed range.
      value = args[i + 1];
      // An option in place of the value means the value was left out; the option is not taken as one.
      if (value.starts_with("--")) {
        return refuse(std::string(row->name) + ": missing value " + std::string(row->value_name) + " (got option " +
                      std::string(value) + ")");
      }
      // Steps over the value so that the loop doesn't read it as an option of its own.
      ++i;
      if (value.empty()) {
        return refuse(std::string(row->name) + ": empty value");
      }
    }
    if (std::string fault = row->apply(options, value); !fault.empty()) {
      // A fault from a reader of its own (the host's) may name the option already.
      return refuse(fault.starts_with(row->name) ? fault : std::string(row->name) + ": " + fault);
    }
  }
  if (options.screenshot && !options.screenshot_at) {
    return refuse("--screenshot needs --at SECONDS");
  }
  if (options.screenshot_at && !options.screenshot) {
    return refuse("--at needs --screenshot FILE");
  }
  // Frames are counted by rounding up: 2.5 s at 60 fps is 150 frames, and 0.01 s is 0.6, so 1
  // frame. The comparison is made in double, so a large product isn't first squeezed into an
  // integer. It has to wait for the end of the loop because --fps may follow --at.
  if (options.clock == ClockKind::manual && options.screenshot && options.screenshot_at &&
      std::ceil(*options.screenshot_at * options.fps) > static_cast<double>(engine::kMaxRunFrames)) {
    return refuse("--at: at most " + std::to_string(engine::kMaxRunFrames) + " frames of the manual clock (" +
                  std::to_string(engine::kMaxRunFrames / options.fps) + " s at --fps " + std::to_string(options.fps) +
                  ")");
  }
  if (options.clock == ClockKind::manual && options.automation == AutomationKind::none && !options.screenshot) {
    return refuse("--clock manual needs --automation (or --screenshot): nothing else moves its time, so the "
                  "program would wait for ever");
  }
  if (options.demo && options.config) {
    return refuse("--demo and --config exclude each other (the demo runs on built-in settings)");
  }
  return options;
}

std::string usage_text() {
  std::string out = "usage: vpnui [options]\n";
  for (const OptionRow& row : kOptions) {
    std::string left = "  " + std::string(row.name);
    if (!row.value_name.empty()) {
      left += " " + std::string(row.value_name);
    }
    constexpr std::size_t column = 52;
    // Pads the left part to 52 characters so the help texts line up, with at least two spaces
    // between. "  --fps N" has 9 characters and gets 43 spaces; a left part longer than 50 would
    // push its own help text to the right instead of being cut.
    left.resize(std::max(left.size() + 2, column), ' ');
    out += left + std::string(row.help) + "\n";
  }
  return out;
}

}  // namespace platform
