// Index: argument readers; the command handlers, one per command; the command table; the server.
#include "platform/automation/automation_server.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/host/host_protocol.hpp"
#include "engine/ui/transform.hpp"
#include "platform/automation/scene_query.hpp"

namespace platform {
namespace {

using engine::JsonWriter;
using Finish = CommandEntry::Finish;
using Kind = ArgumentEntry::Kind;

// [SECTION] Argument readers: the table has checked kinds and required arguments before a handler runs.

std::optional<std::string> text_arg(const Request& r, std::string_view name) {
  // Returns nothing only when the argument is absent. A value of another kind would make std::get
  // throw, so the name asked for must be declared as Kind::text in the command table.
  const auto it = r.args.find(name);
  return it == r.args.end() ? std::nullopt : std::optional(std::get<std::string>(it->second));
}

std::optional<double> number_arg(const Request& r, std::string_view name) {
  const auto it = r.args.find(name);
  if (it == r.args.end()) {
    return std::nullopt;
  }
  // fits() lets both a whole number and a fraction through for Kind::number, so both alternatives
  // are read here. A caller who sends 3 and one who sends 3.0 get the same double.
  if (const auto* whole = std::get_if<std::int64_t>(&it->second)) {
    return static_cast<double>(*whole);
  }
  return std::get<double>(it->second);
}

// Reads only the whole-number alternative, so it suits arguments declared Kind::integer; one
// declared Kind::number may hold a double, and std::get would then throw.
std::optional<std::int64_t> int_arg(const Request& r, std::string_view name) {
  const auto it = r.args.find(name);
  return it == r.args.end() ? std::nullopt : std::optional(std::get<std::int64_t>(it->second));
}

// A point given in screen coordinates (design units from the top-left corner, y down), in the engine's
// design units (centre origin, y up).
std::optional<engine::Vec2> screen_point_arg(const Request& r, std::string_view name) {
  const auto it = r.args.find(name);
  if (it == r.args.end()) {
    return std::nullopt;
  }
  const RequestPoint p = std::get<RequestPoint>(it->second);
  // The kind check only proves that a pair of numbers was given. Infinite or NaN coordinates are
  // refused here, before they can reach the input queue.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
    throw CommandError(std::string(name) + ": expected finite numbers");
  }
  // Moves the origin to the centre and flips y: [0, 0] becomes (-kDesignWidth / 2, kDesignHeight /
  // 2), the top-left corner, and the middle of the screen becomes (0, 0). The subtraction is done
  // in double and narrowed last.
  return engine::Vec2{static_cast<float>(p.x - engine::kDesignWidth / 2.0), static_cast<float>(engine::kDesignHeight / 2.0 - p.y)};
}

// An absent flag counts as false, so leaving out "clear" keeps the recorded data.
bool flag_arg(const Request& r, std::string_view name) {
  const auto it = r.args.find(name);
  return it != r.args.end() && std::get<bool>(it->second);
}

// These words appear in two answers: after "expected " in the fault from check_arguments(), and as
// the "kind" of an argument in help. They must read well in both.
std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::text:
      return "a string";
    case Kind::number:
      return "a number";
    case Kind::integer:
      return "a whole number";
    case Kind::boolean:
      return "true or false";
    case Kind::point:
      return "a pair of numbers [x, y]";
  }
  return "a value";
}

// The kinds are not symmetrical: a number accepts a whole value, but an integer refuses a value
// held as a double, even one without a fraction. This keeps int_arg() from meeting the wrong
// alternative.
bool fits(Kind kind, const RequestValue& value) {
  switch (kind) {
    case Kind::text:
      return std::holds_alternative<std::string>(value);
    case Kind::number:
      return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value);
    case Kind::integer:
      return std::holds_alternative<std::int64_t>(value);
    case Kind::boolean:
      return std::holds_alternative<bool>(value);
    case Kind::point:
      return std::holds_alternative<RequestPoint>(value);
  }
  return false;
}

// Works in two passes: first what was given must be known and of the right kind, then what is
// required must be there. A misspelt required name is therefore reported as an unknown argument,
// not as a missing one. It throws before the handler starts, so a refused request has queued no
// input and run no frame.
void check_arguments(const CommandEntry& entry, const Request& r) {
  for (const auto& [name, value] : r.args) {
    const ArgumentEntry* arg = nullptr;
    for (const ArgumentEntry& a : entry.arguments) {
      if (a.name == name) {
        arg = &a;
      }
    }
    if (arg == nullptr) {
      throw CommandError(std::string(entry.name) + " takes no argument " + name);
    }
    if (!fits(arg->kind, value)) {
      throw CommandError(name + ": expected " + std::string(kind_name(arg->kind)));
    }
  }
  for (const ArgumentEntry& a : entry.arguments) {
    // Handlers dereference required arguments without looking, relying on this check. Optional
    // ones pass through absent, and the handler supplies the default.
    if (a.required && r.args.find(a.name) == r.args.end()) {
      throw CommandError(std::string(entry.name) + " needs " + std::string(a.name));
    }
  }
}

// [SECTION] Handlers.

void write_time(JsonWriter& out, double time) { out.key("time").value(time); }

// Runs the frames inside the handler and returns an empty Finish, so handle() answers as soon as
// the last frame is done. No other request is waiting meanwhile, because handle_lines() starts a
// command only when waiting_ is empty.
Finish advance(AutomationServer& server, const Request& r, JsonWriter& out) {
  engine::ManualClock* clock = server.services().manual_clock;
  if (clock == nullptr) {
    throw CommandError("advance needs the manual clock (--clock manual)");
  }
  const std::optional<double> seconds = number_arg(r, "seconds");
  const std::optional<std::int64_t> frames = int_arg(r, "frames");
  // Equal has_value() results mean both were given or neither was; one comparison refuses both
  // cases.
  if (seconds.has_value() == frames.has_value()) {
    throw CommandError("advance needs either seconds or frames");
  }
  if (seconds && !(std::isfinite(*seconds) && *seconds >= 0.0)) {
    throw CommandError("seconds: expected a number of seconds, 0 or more");
  }
  // The limit is checked before frames_for() turns the seconds into a count, so that the
  // conversion gets a bounded value.
  if (seconds && *seconds > engine::kMaxRunSeconds) {
    throw CommandError("seconds: at most " + std::to_string(static_cast<std::int64_t>(engine::kMaxRunSeconds)) +
                       " in one advance");
  }
  if (frames && *frames < 0) {
    throw CommandError("frames: expected a whole number, 0 or more");
  }
  // By the table's description the count is rounded up: at 60 frames a second, 0.02 s is 1.2
  // frames and so runs 2. A count of 0 is allowed and just answers the current time.
  const std::int64_t count = frames ? *frames : clock->frames_for(*seconds);
  // A count given as "frames" has not met the seconds limit yet, so the time it spans is checked
  // here as well. At 60 frames a second, the second test allows at most 60 * kMaxRunSeconds
  // frames.
  if (count > engine::kMaxRunFrames ||
      static_cast<double>(count) > engine::kMaxRunSeconds * static_cast<double>(clock->fps())) {
    throw CommandError("advance of " + std::to_string(count) + " frames refused: at most " +
                       std::to_string(engine::kMaxRunFrames) + " frames and " +
                       std::to_string(static_cast<std::int64_t>(engine::kMaxRunSeconds)) + " s in one advance");
  }
  const auto& stopping = server.services().stopping;
  for (std::int64_t i = 0; i < count; ++i) {
    // Asked before each frame, so a long advance does not hold up the end of the program. Frames
    // already run stay run; i is exactly their number, which the error reports.
    if (stopping && stopping()) {
      throw CommandError("advance stopped after " + std::to_string(i) + " frames: the program is ending");
    }
    server.services().run_frame();
  }
  write_time(out, server.engine().time());
  return {};
}

/// Queues a press and a release at `at`; the answer names what the click reached.
Finish tap_point(AutomationServer& server, engine::Vec2 at) {
  // Discards a click left from earlier input. Without this, a tap that reaches nothing would
  // answer with the previous click's binding.
  server.engine().ui().take_last_click();
  server.engine().queue_input({engine::InputEvent::Kind::pointer_down, at});
  server.engine().queue_input({engine::InputEvent::Kind::pointer_up, at});
  // The queued events take effect only when a frame runs, so the result is read in a Finish called
  // after it. The reference to the server stays valid because the server itself holds the Finish
  // in waiting_.
  return [&server](JsonWriter& out) {
    const std::optional<engine::Click> hit = server.engine().ui().take_last_click();
    out.key("hit");
    // A press that reached no control is still a successful command; its answer has "hit" set to
    // null.
    hit ? out.value(std::string_view(hit->binding)) : out.null();
  };
}

Finish tap(AutomationServer& server, const Request& r, JsonWriter&) {
  const std::string op = *text_arg(r, "op");
  const std::optional<std::int64_t> arg = int_arg(r, "arg");
  // The request carries 64 bits while bindings are looked up by int. The range is checked before
  // the cast, so a large value is refused instead of being turned into another control's argument.
  if (arg && (*arg < std::numeric_limits<std::int32_t>::min() || *arg > std::numeric_limits<std::int32_t>::max())) {
    throw CommandError("arg: expected a whole number in the 32-bit range");
  }
  const std::optional<int> argument = arg ? std::optional(static_cast<int>(*arg)) : std::nullopt;
  engine::SceneTree& tree = server.engine().tree();
  const engine::Button* button = find_button(tree, op, argument);
  // Used in both refusals below, for example "MainView.ClickConnect with argument 2", or just the
  // operation when no argument was given.
  const std::string named = op + (argument ? " with argument " + std::to_string(*argument) : std::string());
  if (button == nullptr) {
    throw CommandError("no control on screen is bound to " + named);
  }
  // A bound control can exist and still have no point to press. The point is taken now but pressed
  // in the next frame, so the answer names the binding that really took the click, which need not
  // be op.
  const std::optional<engine::Vec2> at = on_screen_centre(button->node());
  if (!at) {
    throw CommandError("the control bound to " + named + " is not on screen (scrolled out or covered by the edge)");
  }
  return tap_point(server, *at);
}

// Default length of a drag; a move is sent every frame along the line.
constexpr double kDragSeconds = 0.2;

// Needs one frame per move, so it runs them itself and returns an empty Finish; the answer is
// complete when the handler returns.
Finish drag(AutomationServer& server, const Request& r, JsonWriter& out) {
  engine::ManualClock* clock = server.services().manual_clock;
  if (clock == nullptr) {
    throw CommandError("drag needs the manual clock (--clock manual)");
  }
  const engine::Vec2 from = *screen_point_arg(r, "from");
  const engine::Vec2 to = *screen_point_arg(r, "to");
  const double seconds = number_arg(r, "seconds").value_or(kDragSeconds);
  if (!(std::isfinite(seconds) && seconds > 0.0 && seconds <= engine::kMaxRunSeconds)) {
    throw CommandError("seconds: expected a length of time above 0 and at most " +
                       std::to_string(static_cast<std::int64_t>(engine::kMaxRunSeconds)));
  }
  // At least one move is made, because the release is queued together with the last move; with no
  // moves the pointer would stay pressed.
  const std::int64_t moves = std::max<std::int64_t>(1, clock->frames_for(seconds));
  engine::Engine& engine = server.engine();
  engine.ui().take_last_click();
  engine.queue_input({engine::InputEvent::Kind::pointer_down, from});
  // The press gets a frame of its own, so it is handled at the start point before the first move
  // arrives.
  server.services().run_frame();
  for (std::int64_t i = 1; i <= moves; ++i) {
    // k ends at exactly 1. With 4 moves from x = 0 to x = 100 it is 0.25, 0.5, 0.75 and 1, giving
    // x = 25, 50, 75 and 100.
    const float k = static_cast<float>(i) / static_cast<float>(moves);
    const engine::Vec2 at{from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k};
    engine.queue_input({engine::InputEvent::Kind::pointer_move, at});
    // The release shares the last move's frame and follows it in the queue. It uses the requested
    // end point itself, not the interpolated one, so float rounding cannot shift it.
    if (i == moves) {
      engine.queue_input({engine::InputEvent::Kind::pointer_up, to});
    }
    server.services().run_frame();
  }
  const std::optional<engine::Click> hit = engine.ui().take_last_click();
  out.key("hit");
  hit ? out.value(std::string_view(hit->binding)) : out.null();
  // The extra frame is the one that took the press: 10 moves answer 11 frames.
  out.key("frames").value(moves + 1);
  return {};
}

Finish wheel(AutomationServer& server, const Request& r, JsonWriter&) {
  const double x = *number_arg(r, "x");
  const double y = *number_arg(r, "y");
  const double dy = *number_arg(r, "dy");
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dy)) {
    throw CommandError("x, y and dy must be finite numbers");
  }
  // x and y are screen coordinates, converted as in screen_point_arg(). This differs from tap_at,
  // whose x and y are already measured from the centre with y up.
  engine::InputEvent event{engine::InputEvent::Kind::wheel,
                           {static_cast<float>(x - engine::kDesignWidth / 2.0), static_cast<float>(engine::kDesignHeight / 2.0 - y)}};
  event.notches = static_cast<float>(dy);
  server.engine().queue_input(event);
  // A Finish that writes nothing is still not an empty Finish: it holds the answer back until a
  // frame has run with the event queued. Returning {} would answer at once, before the wheel had
  // turned.
  return [](JsonWriter&) {};
}

Finish tap_at(AutomationServer& server, const Request& r, JsonWriter&) {
  const double x = *number_arg(r, "x");
  const double y = *number_arg(r, "y");
  if (!std::isfinite(x) || !std::isfinite(y)) {
    throw CommandError("x and y must be finite numbers");
  }
  // No conversion here: the table declares these coordinates as centre-based with y up, which is
  // what tap_point() expects.
  return tap_point(server, {static_cast<float>(x), static_cast<float>(y)});
}

Finish key(AutomationServer& server, const Request& r, JsonWriter&) {
  using Kind = engine::InputEvent::Kind;
  const std::string name = *text_arg(r, "key");
  engine::Engine& engine = server.engine();
  // Back is sent as a single release event, unlike enter and space, which need a press and a
  // release.
  if (name == "back") {
    engine.queue_input({Kind::back_up, {}});
    return [](JsonWriter&) {};
  }
  if (name == "tab" || name == "shift+tab") {
    engine.queue_input({name == "tab" ? Kind::focus_next : Kind::focus_previous, {}});
    // The focus moves only when the frame handles the event, so it is read afterwards. It is null
    // when no button has the focus.
    return [&engine](JsonWriter& out) {
      const engine::Button* focused = engine.ui().focused();
      out.key("focus");
      focused != nullptr ? out.value(std::string_view(focused->binding())) : out.null();
    };
  }
  if (name == "enter" || name == "space") {
    // As in tap_point(), an older click is dropped so that "hit" can only come from this key
    // press.
    engine.ui().take_last_click();
    engine.queue_input({Kind::activate_down, {}});
    engine.queue_input({Kind::activate_up, {}});
    return [&engine](JsonWriter& out) {
      const std::optional<engine::Click> hit = engine.ui().take_last_click();
      out.key("hit");
      hit ? out.value(std::string_view(hit->binding)) : out.null();
    };
  }
  // Reached before anything is queued, so an unknown key leaves the engine as it was. The list in
  // the message must be kept in step with the branches above and with the table's text.
  throw CommandError("unknown key \"" + name + "\" (back, tab, shift+tab, enter, space)");
}

// Reads the scene as it stands, without running a frame. To see the effect of queued input, the
// command that queued it must have been answered first.
Finish get(AutomationServer& server, const Request& r, JsonWriter& out) {
  const engine::SceneTree& tree = server.engine().tree();
  write_node_state(tree, find_node(tree, *server.services().component_types, *text_arg(r, "path")), out);
  return {};
}

Finish field(AutomationServer& server, const Request& r, JsonWriter& out) {
  // The key goes out first, because write_field() supplies only its value. If that throws, the
  // half-written object is dropped and handle() sends an error in its place.
  out.key("value");
  write_field(server.engine().tree(), *server.services().component_types, *text_arg(r, "path"),
              server.services().readouts, out);
  return {};
}

Finish tree(AutomationServer& server, const Request&, JsonWriter& out) {
  write_tree(server.engine().tree(), *server.services().component_types, out);
  return {};
}

Finish send(AutomationServer& server, const Request& r, JsonWriter&) {
  // The message is only queued, and the Finish below delays the answer until a frame has run. An
  // absent payload is delivered as an empty string.
  server.engine().queue_message({*text_arg(r, "object"), *text_arg(r, "message"), text_arg(r, "payload").value_or("")});
  return [](JsonWriter&) {};
}

Finish host_calls(AutomationServer& server, const Request& r, JsonWriter& out) {
  RecordHost* host = server.services().record_host;
  if (host == nullptr) {
    throw CommandError("host_calls needs the recording host (--host record)");
  }
  // The calls are held in a local vector, so the answer is written from the same list whether or
  // not the host has just been told to forget it.
  const std::vector<RecordedCall> calls = flag_arg(r, "clear") ? host->take_calls() : host->calls();
  out.key("calls").begin_array();
  for (const RecordedCall& call : calls) {
    out.begin_object().key("method").value(std::string_view(call.method)).key("args");
    engine::write_host_args(out, call.args);
    out.key("time").value(call.time).end_object();
  }
  out.end_array();
  return {};
}

Finish log(AutomationServer&, const Request& r, JsonWriter& out) {
  // The log is one instance for the whole process, not part of the server's services, so "clear"
  // also removes the lines for other readers.
  engine::Log& log = engine::Log::instance();
  const std::vector<std::string> lines = flag_arg(r, "clear") ? log.take() : log.lines();
  out.key("lines").begin_array();
  for (const std::string& line : lines) {
    out.value(std::string_view(line));
  }
  out.end_array();
  return {};
}

Finish store(AutomationServer& server, const Request&, JsonWriter& out) {
  out.key("values").begin_object();
  for (const auto& [name, value] : server.engine().store().values()) {
    out.key(name);
    // The stored values have different types; the visit picks the JsonWriter overload for the type
    // actually held, so a bool is written as true or false.
    std::visit([&out](auto v) { out.value(v); }, value);
  }
  out.end_object();
  return {};
}

Finish screenshot(AutomationServer& server, const Request& r, JsonWriter&) {
  const auto& take = server.services().screenshot;
  if (!take) {
    throw CommandError("this run cannot take screenshots");
  }
  // Called straight away, before the answer is sent. A std::exception thrown while writing the
  // picture reaches handle() and becomes the error answer.
  take(*text_arg(r, "path"));
  return {};
}

Finish quit(AutomationServer& server, const Request&, JsonWriter&) {
  // The client still gets its answer: handle() sends it after this returns, and handle_lines()
  // looks at quit_ only before taking the next line.
  server.request_quit();
  return {};
}

Finish help(AutomationServer&, const Request&, JsonWriter& out) {
  out.key("commands").begin_array();
  // Built from the same table that handle() dispatches on, so a command added there is listed here
  // without further work.
  for (const CommandEntry& entry : AutomationServer::commands()) {
    out.begin_object().key("name").value(entry.name).key("description").value(entry.description);
    out.key("arguments").begin_array();
    for (const ArgumentEntry& a : entry.arguments) {
      out.begin_object().key("name").value(a.name).key("kind").value(kind_name(a.kind));
      out.key("required").value(a.required).key("description").value(a.description).end_object();
    }
    out.end_array().end_object();
  }
  out.end_array();
  return {};
}

}  // namespace

// [SECTION] The command table.

const std::vector<CommandEntry>& AutomationServer::commands() {
  // Built once, on the first call. Each entry ties a name to its argument rules and its handler,
  // and the two must agree: a handler dereferences what is marked required here, and reads each
  // argument by the kind declared here. Names must be distinct, since handle() looks commands up
  // by name.
  static const std::vector<CommandEntry> table = {
      {"advance",
       "run frames on the manual clock; answers the clock time",
       {{"seconds", Kind::number, false, "run ceil(seconds / frame) frames"},
        {"frames", Kind::integer, false, "run this many frames"}},
       advance},
      {"tap",
       "press and release on the topmost shown control bound to op; answers the binding that took the click",
       {{"op", Kind::text, true, "the bound operation, e.g. MainView.ClickConnect"},
        {"arg", Kind::integer, false, "the int bound with it"}},
       tap},
      {"tap_at",
       "press and release at a point in design units; answers the binding that took the click",
       {{"x", Kind::number, true, "design units from the centre, right positive"},
        {"y", Kind::number, true, "design units from the centre, up positive"}},
       tap_at},
      {"key", "press and release a key", {{"key", Kind::text, true, "back, tab, shift+tab, enter or space"}}, key},
      {"drag",
       "press, move every frame along a line and release (manual clock); answers the binding that took it as a "
       "tap and the frames run",
       {{"from", Kind::point, true, "[x, y] in screen coordinates: design units from the top-left corner, y down"},
        {"to", Kind::point, true, "[x, y] in screen coordinates"},
        {"seconds", Kind::number, false, "how long the move takes (0.2)"}},
       drag},
      {"wheel",
       "turn the wheel over a point",
       {{"x", Kind::number, true, "screen coordinates: design units from the left edge"},
        {"y", Kind::number, true, "design units from the top edge, down positive"},
        {"dy", Kind::number, true, "notches, positive to show later content"}},
       wheel},
      {"get",
       "what a node shows: active, visible, text, color, picture, fill, alpha, rotation, position, scale, "
       "sibling, siblings, children, rect, on_screen, and scroll for a scroll view",
       {{"path", Kind::text, true, "Component.m_field[N], a page root, or either followed by /child/..."}},
       get},
      {"field", "a component's value field, or a registered readout", {{"path", Kind::text, true, "Component.m_field"}},
       field},
      {"tree", "the scene tree", {}, tree},
      {"send",
       "deliver a host message in the next frame, as if the host had sent it",
       {{"object", Kind::text, true, "receiver object, e.g. AndroidHelper"},
        {"message", Kind::text, true, "message name"},
        {"payload", Kind::text, false, "message text (empty when absent)"}},
       send},
      {"host_calls",
       "the host calls made so far, with their clock times (--host record)",
       {{"clear", Kind::boolean, false, "forget them after answering"}},
       host_calls},
      {"log", "the engine log's kept lines", {{"clear", Kind::boolean, false, "forget them after answering"}}, log},
      {"store", "the save store's keys and values", {}, store},
      {"screenshot", "write a PNG of the current frame", {{"path", Kind::text, true, "file to write"}}, screenshot},
      {"quit", "end the program", {}, quit},
      {"help", "this table", {}, help},
  };
  return table;
}

// [SECTION] The server.

AutomationServer::AutomationServer(AutomationServices services, AutomationTransport& transport)
    : services_(std::move(services)), transport_(transport) {
  // The member is tested, not the parameter, which has been moved from. Handlers use both pointers
  // without checking them again, so a missing one is refused at construction.
  if (services_.engine == nullptr || services_.component_types == nullptr) {
    throw std::invalid_argument("the automation server needs an engine and component types");
  }
  // With a manual clock, handle_lines(), advance and drag call run_frame without testing it.
  // Without one it may be left empty, and frame_done() completes the waiting answers.
  if (services_.manual_clock != nullptr && !services_.run_frame) {
    throw std::invalid_argument("the automation server needs a way to run frames on the manual clock");
  }
}

void AutomationServer::poll() {
  Received got = transport_.receive();
  // Queued lines and a waiting answer belong to the client before, and their ids would mean
  // nothing to the new one. They are dropped before the new lines are added, or the new client's
  // own requests would be lost.
  if (got.new_client) {
    lines_.clear();
    waiting_ = {};
  }
  for (RequestLine& line : got.lines) {
    lines_.push_back(std::move(line));
  }
  handle_lines();
}

void AutomationServer::frame_done() {
  // Does nothing unless an answer waits for a frame. Once that answer is out, the lines that
  // queued up behind it are handled.
  if (waiting_) {
    finish_waiting();
    handle_lines();
  }
}

void AutomationServer::handle_lines() {
  // One request at a time: while an answer waits for its frame, later lines stay queued, so
  // answers leave in the order of the requests.
  while (!lines_.empty() && !waiting_ && !quit_) {
    const RequestLine line = std::move(lines_.front());
    lines_.pop_front();
    // An empty entry stands for a line over the length cap. Its text is gone and so is its id,
    // hence the error with a null id; it keeps its place in the order of answers.
    if (line) {
      handle(*line);
    } else {
      send_error(std::nullopt, "request line longer than " + std::to_string(kMaxRequestLine) + " bytes; dropped");
    }
    // On the manual clock time moves only when a command runs frames, so the frame that the answer
    // needs is run here. Otherwise the loop ends, and frame_done() picks the work up again.
    if (waiting_ && services_.manual_clock != nullptr) {
      services_.run_frame();
      finish_waiting();
    }
  }
}

void AutomationServer::handle(const std::string& line) {
  const engine::Result<Request, RequestFault> parsed = parse_request(line);
  if (!parsed) {
    // The id is whatever the parser could recover from the faulty line; without one, the error
    // answers with null.
    send_error(parsed.error().id, parsed.error().message);
    return;
  }
  const Request& request = *parsed;
  const CommandEntry* entry = nullptr;
  for (const CommandEntry& c : commands()) {
    if (c.name == request.cmd) {
      entry = &c;
    }
  }
  if (entry == nullptr) {
    send_error(request.id, "unknown command \"" + request.cmd + "\" (see help)");
    return;
  }
  JsonWriter out;
  // The success answer is opened before the handler runs, so the handler only adds its own
  // members. On failure this writer is abandoned, and send_error() builds a fresh object.
  out.begin_object().key("id").value(request.id).key("ok").value(true);
  try {
    check_arguments(*entry, request);
    // A Finish that holds a function means the answer must wait for a frame. What the handler
    // wrote to out is then discarded, so such a handler must write its members inside the Finish.
    if (Finish finish = entry->handler(*this, request, out)) {
      waiting_ = {request.id, std::move(finish)};
      return;
    }
  } catch (const std::exception& e) {
    send_error(request.id, e.what());
    return;
  }
  out.end_object();
  transport_.send(out.str());
}

void AutomationServer::finish_waiting() {
  Waiting waiting = std::move(waiting_);
  // Moving from an object does not promise to leave it empty, so it is reset by hand. This happens
  // before the call, so waiting_ is already free if finish throws.
  waiting_ = {};
  JsonWriter out;
  out.begin_object().key("id").value(waiting.id).key("ok").value(true);
  try {
    waiting.finish(out);
  } catch (const std::exception& e) {
    send_error(waiting.id, e.what());
    return;
  }
  out.end_object();
  transport_.send(out.str());
}

// Keeps the shape of a success answer, with "ok" false and the reason under "error". An id of null
// tells the client that the request could not be identified.
void AutomationServer::send_error(std::optional<std::int64_t> id, std::string_view error) {
  JsonWriter out;
  out.begin_object().key("id");
  id ? out.value(*id) : out.null();
  out.key("ok").value(false).key("error").value(error).end_object();
  transport_.send(out.str());
}

}  // namespace platform
