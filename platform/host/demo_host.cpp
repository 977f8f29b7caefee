/*
 * Turns host calls into reports that come out later. A call is first checked against the contract;
 * connecting and disconnecting then queue timed state reports, and other declared calls end in a
 * log line. Polling merges that queue with traffic reports, whose times are computed from the
 * connection time and a counter instead of being queued. The session flag changes during the call,
 * but the connected flag is set when the CONNECTED report is delivered. The front of the queue is
 * taken as the earliest report, which holds as long as the clock does not run backwards.
 */
#include "platform/host/demo_host.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/core/log.hpp"
#include "engine/json/json_reader.hpp"
#include "engine/json/json_writer.hpp"
#include "platform/host/jni_signature.hpp"

namespace platform {

namespace {

// Frame times and due times are sums of decimal fractions; a due time counts as reached within this margin.
constexpr double kTimeMargin = 1e-9;

// What the phone shows for each call that has no answer; the call's arguments follow in the log line.
struct ShownCall {
  std::string_view method;
  std::string_view shows;
};

constexpr std::array kShownCalls = {
    ShownCall{"showIntAd", "interstitial advert"}, ShownCall{"showBannerAd", "banner advert at position"},
    ShownCall{"showRwAd", "rewarded advert"},      ShownCall{"showSplash", "splash advert"},
    ShownCall{"hideBanner", "banner hidden"},      ShownCall{"share", "share sheet"},
    ShownCall{"feedback", "store rating page"},    ShownCall{"term", "terms page"},
    ShownCall{"UMOnEvent", "statistics event"},    ShownCall{"SDKInfo", "SDK information requested"},
    ShownCall{"StartShock", "vibration"},
};

// Puts a space before each argument so the text can be appended directly to a log line: the string
// a, true and the list 1, 2 become " 'a' true [1,2]". The last branch takes whatever type the
// others leave, so a new argument type must either be an indexable sequence of numbers or get its
// own branch.
std::string describe_args(std::span<const engine::HostArg> args) {
  std::string text;
  for (const engine::HostArg& arg : args) {
    text += ' ';
    std::visit(
        [&text](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::string>) {
            text += '\'' + value + '\'';
          } else if constexpr (std::is_same_v<T, bool>) {
            text += value ? "true" : "false";
          } else if constexpr (std::is_same_v<T, std::int32_t>) {
            text += std::to_string(value);
          } else {
            text += '[';
            for (std::size_t i = 0; i < value.size(); ++i) {
              text += (i == 0 ? "" : ",") + std::to_string(value[i]);
            }
            text += ']';
          }
        },
        arg);
  }
  return text;
}

// The part of a server entry a tunnel needs.
struct TunnelEntry {
  // Becomes the tunnel's country; when unset, tunnel_to passes an empty string.
  std::optional<std::string> c;
  std::optional<std::string> i;
  // Starts at zero, a value tunnel_to refuses. It is checked but not carried into the tunnel.
  std::int32_t p = 0;

  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("c", &TunnelEntry::c), engine::json_field("i", &TunnelEntry::i),
                      engine::json_field("p", &TunnelEntry::p)};
  }
};

// The tunnel to the entry the call names, or why one cannot be opened to it.
engine::Result<DemoTunnel> tunnel_to(std::span<const engine::HostArg> args) {
  // The count is tested first so that an empty argument list is never indexed; a single argument
  // of another type also gives null.
  const std::string* text = args.size() == 1 ? std::get_if<std::string>(&args[0]) : nullptr;
  if (text == nullptr) {
    return engine::failed("no server entry given");
  }
  const engine::Result<TunnelEntry> entry = engine::read_json<TunnelEntry>(*text);
  if (!entry) {
    return engine::failed("unreadable server entry (" + entry.error() + ")");
  }
  if (!entry->i || entry->i->empty()) {
    return engine::failed("the server entry has no address");
  }
  if (entry->p <= 0 || entry->p > 65535) {
    return engine::failed("the server entry has port " + std::to_string(entry->p));
  }
  // A missing country does not stop the connection. The geolocation answer then finds no capital
  // and stays at home, even though the tunnel has an address.
  return DemoTunnel{entry->c.value_or(std::string()), *entry->i};
}

}  // namespace

DemoHost::DemoHost(const engine::Clock& clock, engine::HostContract contract)
    : clock_(clock), contract_(std::move(contract)) {}

// The state numbers used here are 0 for no connection, 1 for connecting and 2 for connected.
engine::HostMessage DemoHost::connect_report(int tp) const {
  engine::JsonWriter payload;
  payload.begin_object().key("tp").value(static_cast<std::int32_t>(tp)).end_object();
  return {contract_.receiver, "ConnectCallback", payload.take()};
}

// The signature is derived from the arguments actually passed, and the check comes before any
// state changes, so a rejected call leaves the session and queue as they were.
void DemoHost::call(std::string_view method, std::span<const engine::HostArg> args) {
  const std::string signature = jni_signature(args);
  if (!contract_.declares(method, signature)) {
    const std::string fault = "demo host: no host method " + std::string(method) + signature;
    engine::log_warning(fault);
    throw engine::HostCallError(fault);
  }
  const double now = clock_.now();
  if (method == "connectVpn") {
    connect(now, args);
  } else if (method == "disconnectVpn") {
    disconnect(now);
  } else {
    const auto shown = std::find_if(kShownCalls.begin(), kShownCalls.end(),
                                    [&](const ShownCall& entry) { return entry.method == method; });
    // A declared method without a table row is logged under its own name.
    const std::string_view shows = shown == kShownCalls.end() ? method : shown->shows;
    engine::log_line("demo host: " + std::string(shows) + describe_args(args));
  }
}

void DemoHost::connect(double now, std::span<const engine::HostArg> args) {
  if (session_) {
    engine::log_line(connected_ ? "demo host: already connected; connect ignored"
                                : "demo host: already connecting; connect ignored");
    return;
  }
  engine::Result<DemoTunnel> tunnel = tunnel_to(args);
  if (!tunnel) {
    engine::log_warning("demo host: connect refused: " + tunnel.error());
    // The refusal is answered through the queue like a disconnect. The session flag stays false,
    // so a later connect with a usable entry can go ahead.
    reports_.push_back({now + kAnswerDelay, 0});
    return;
  }
  // Stored now but handed to the watcher when state 2 is delivered. Further connects are ignored
  // while the session lasts, so it is still the same entry by then.
  tunnel_ = std::move(*tunnel);
  engine::log_line("demo host: connecting");
  session_ = true;
  reports_.push_back({now + kAnswerDelay, 1});
  // A connect at 10.0 queues state 1 for 10.3 and state 2 for 12.3.
  reports_.push_back({now + kAnswerDelay + kConnectTime, 2});
}

void DemoHost::disconnect(double now) {
  // Without a session the queue can hold nothing but state 0 reports, so a pending one means an
  // answer is already on its way. With an empty queue the call proceeds and is still answered with
  // state 0.
  if (!session_ && !reports_.empty()) {
    engine::log_line("demo host: already disconnecting; disconnect ignored");
    return;
  }
  engine::log_line("demo host: disconnecting");
  session_ = false;
  connected_ = false;
  // Cancels what remains of an unfinished connect. After a connect at 10.0 and a disconnect at
  // 11.0, the state 2 due at 12.3 is dropped and state 0 goes out at 11.3. An earlier state 0
  // still waiting is kept.
  std::erase_if(reports_, [](const StateReport& report) { return report.tp != 0; });
  reports_.push_back({now + kAnswerDelay, 0});
}

double DemoHost::next_speed_time() const {
  if (!connected_) {
    return std::numeric_limits<double>::infinity();
  }
  // Multiplying from the connection time avoids the rounding error that repeated addition would
  // build up.
  return connected_at_ + static_cast<double>(speed_count_ + 1) * kSpeedInterval;
}

double DemoHost::next_due() const {
  const double report = reports_.empty() ? std::numeric_limits<double>::infinity() : reports_.front().at;
  return std::min(report, next_speed_time());
}

// Handles one report per pass and recomputes both times, because delivering state 2 starts the
// traffic schedule and may make a traffic report due in the same poll.
void DemoHost::poll(double now, std::vector<engine::HostMessage>& out) {
  for (;;) {
    const double report = reports_.empty() ? std::numeric_limits<double>::infinity() : reports_.front().at;
    const double speed = next_speed_time();
    if (std::min(report, speed) > now + kTimeMargin) {
      return;
    }
    if (report <= speed) {
      // Copied because removing the front entry would invalidate a reference to it.
      const StateReport due = reports_.front();
      reports_.pop_front();
      if (due.tp == 0) {
        // The session's counters end with it.
        total_in_ = 0;
        total_out_ = 0;
        // The totals are cleared first, so all four figures in this report are zero.
        out.push_back(speed_report(0, 0));
      }
      out.push_back(connect_report(due.tp));
      if (watcher_ && (due.tp == 0 || due.tp == 2)) {
        watcher_(due.tp == 2 ? std::optional<DemoTunnel>(tunnel_) : std::nullopt);
      }
      if (due.tp == 2) {
        connected_ = true;
        // The due time is used, not the poll time, so a late poll does not shift the schedule:
        // state 2 due at 12.3 but polled at 12.35 still puts the first traffic report at 13.3.
        connected_at_ = due.at;
        speed_count_ = 0;
        total_in_ = 0;
        total_out_ = 0;
      }
    } else {
      out.push_back(next_speed_report());
      // Skips intervals missed in a stall. Connected at 12.3 and next polled at 16.0, one report
      // is made, the counter moves on to 3 and the next report is due at 16.3.
      while (next_speed_time() <= now + kTimeMargin) {
        ++speed_count_;
      }
    }
  }
}

// The state must never be zero, since the shifts would then keep it zero. The upper half of the
// product is returned because its bits are the better mixed ones.
std::uint32_t DemoHost::next_random() {
  // xorshift64*: fixed and platform-independent, so every run shows the same figures.
  random_state_ ^= random_state_ >> 12;
  random_state_ ^= random_state_ << 25;
  random_state_ ^= random_state_ >> 27;
  return static_cast<std::uint32_t>((random_state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

engine::HostMessage DemoHost::next_speed_report() {
  ++speed_count_;
  // Gives a step from -120000 to 120000. The cast comes before the subtraction, which would wrap
  // around in unsigned arithmetic.
  const std::int64_t step = static_cast<std::int64_t>(next_random() % 240'001) - 120'000;
  // The rate is kept between reports and sessions, so each value continues from the last within
  // these bounds.
  diff_in_ = std::clamp<std::int64_t>(diff_in_ + step, 30'000, 2'500'000);
  // At an incoming 400000 this gives 66666 to 86665. It is the second draw of each report;
  // changing the number or order of draws changes all later figures.
  const std::int64_t diff_out = diff_in_ / 6 + static_cast<std::int64_t>(next_random() % 20'000);
  total_in_ += diff_in_;
  total_out_ += diff_out;
  return speed_report(diff_in_, diff_out);
}

engine::HostMessage DemoHost::speed_report(std::int64_t diff_in, std::int64_t diff_out) const {
  // Caps the kilobyte totals at the largest 32-bit signed value. The per-interval figures need no
  // cap, as the walk keeps them below it.
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  engine::JsonWriter payload;
  payload.begin_object()
      .key("In")
      .value(std::min(total_in_ / 1024, kMax))
      .key("Out")
      .value(std::min(total_out_ / 1024, kMax))
      .key("diffIn")
      .value(diff_in)
      .key("diffOut")
      .value(diff_out)
      .end_object();
  return {contract_.receiver, "SpeedCallback", payload.take()};
}

}  // namespace platform
