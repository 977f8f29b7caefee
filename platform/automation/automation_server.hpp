// The automation interface: request lines {"id":N,"cmd":...} in, exactly one answer line per request out,
// {"id":N,"ok":true,...} or {"id":N,"ok":false,"error":"..."} (id null when none could be read). Commands
// are one table (name, description, arguments, handler). Requests are handled in arrival order; a command
// that acts through the frame loop (tap, tap_at, key, send) answers once the next frame has run, and the
// requests after it wait until then. With the manual clock the server runs that frame itself.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_writer.hpp"
#include "engine/runtime/engine.hpp"
#include "platform/automation/readouts.hpp"
#include "platform/automation/request.hpp"
#include "platform/automation/transport.hpp"
#include "platform/host/record_host.hpp"

namespace engine {
class ComponentTypes;
}  // namespace engine

namespace platform {

/// A request that cannot be carried out; what() is the answer's error.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// What the server drives. Only `engine` and `component_types` are required.
struct AutomationServices {
  engine::Engine* engine = nullptr;
  /// The component classes the scenes were read with, by which paths name components.
  const engine::ComponentTypes* component_types = nullptr;
  /// The manual clock, when the program runs on it; `advance` needs it.
  engine::ManualClock* manual_clock = nullptr;
  /// Runs one whole frame of the program (the engine's frame and whatever the program does after it). Used
  /// with the manual clock only.
  std::function<void()> run_frame;
  /// True once the program is asked to end (a stop signal): a long `advance` stops between frames.
  std::function<bool()> stopping;
  /// The recording host of `--host record`, for host_calls.
  RecordHost* record_host = nullptr;
  /// Writes a PNG of the current frame; throws std::exception with the reason when it cannot.
  std::function<void(const std::string& path)> screenshot;
  /// The values `field` reads from outside the scene tree.
  Readouts readouts;
};

/// One argument of a command.
struct ArgumentEntry {
  enum class Kind { text, number, integer, boolean, point };
  std::string_view name;
  Kind kind;
  bool required;
  std::string_view description;
};

class AutomationServer;

/// One row of the command table.
struct CommandEntry {
  /// Writes the rest of an answer once the next frame has run; may throw CommandError.
  using Finish = std::function<void(engine::JsonWriter&)>;
  /// Carries out the request: writes the answer's members after "ok":true, or returns a Finish to answer
  /// after the next frame. Throws CommandError (or any std::exception) for an ok:false answer.
  using Handler = Finish (*)(AutomationServer&, const Request&, engine::JsonWriter&);

  std::string_view name;
  std::string_view description;
  std::vector<ArgumentEntry> arguments;
  Handler handler;
};

class AutomationServer {
 public:
  /// `services.engine` and `transport` must outlive the server.
  AutomationServer(AutomationServices services, AutomationTransport& transport);

  /// Reads the transport and handles what can be handled now.
  void poll();
  /// Called by the loop after each frame it runs (real clock): answers the command waiting for it and goes on.
  void frame_done();
  /// A command waits for the next frame.
  bool waiting_for_frame() const { return static_cast<bool>(waiting_); }
  /// `quit` was asked for, or the driver has gone and every request it sent is answered.
  bool quit_requested() const { return quit_ || (transport_.finished() && lines_.empty() && !waiting_); }

  /// The command table.
  static const std::vector<CommandEntry>& commands();

  const AutomationServices& services() const { return services_; }
  engine::Engine& engine() const { return *services_.engine; }
  void request_quit() { quit_ = true; }

 private:
  struct Waiting {
    std::int64_t id = 0;
    CommandEntry::Finish finish;
    explicit operator bool() const { return static_cast<bool>(finish); }
  };

  void handle_lines();
  void handle(const std::string& line);
  void finish_waiting();
  void send_error(std::optional<std::int64_t> id, std::string_view error);

  AutomationServices services_;
  AutomationTransport& transport_;
  std::deque<RequestLine> lines_;
  Waiting waiting_;
  bool quit_ = false;
};

}  // namespace platform
