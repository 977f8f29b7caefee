// The built-in simulated host (`--host demo`, and the demo run): behaves like the phone's host activity so
// the desktop demo shows a working connection. It answers "connectVpn" with CONNECTING 0.3 s later and
// CONNECTED two seconds after that, reports traffic every second while connected, answers "disconnectVpn"
// with NO_CONNECT 0.3 s later, preceded by one last traffic report of zero so that no rate outlives the
// tunnel. Like a real tunnel it refuses a server entry without an address or with port 0 (one log line, then
// NO_CONNECT 0.3 s later). It logs one line for each advert, share, feedback or terms call saying what the
// phone would show. A call the host contract does not declare with that parameter list fails as on the phone.
// Everything runs on the program's clock; the traffic figures are a fixed pseudo-random walk, the same every run.
// A tunnel watcher (the demo services' geolocation) hears of the tunnel as the CONNECTED report goes out and
// of its end as the NO_CONNECT report does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "engine/core/clock.hpp"
#include "engine/host/host_channel.hpp"
#include "engine/host/host_contract.hpp"
#include "platform/demo/demo_places.hpp"

namespace platform {

class DemoHost final : public engine::HostChannel {
 public:
  /// Delay between a call and the state report that answers it.
  static constexpr double kAnswerDelay = 0.3;
  /// Time from the CONNECTING report to the CONNECTED report.
  static constexpr double kConnectTime = 2.0;
  /// Interval of the traffic reports while connected; the first comes one interval after CONNECTED.
  static constexpr double kSpeedInterval = 1.0;

  /// `clock` gives the time of each call; it must outlive the channel. `contract` gives the methods the
  /// host takes and the object its reports are addressed to.
  DemoHost(const engine::Clock& clock, engine::HostContract contract);

  /// Throws `HostCallError` (after a log line) for a method or parameter list the contract does not
  /// declare. A connect while connecting or connected, or a disconnect while one is under way, changes nothing.
  /// A connect whose entry ({"c":..,"i":..,"p":..}) has no address or port 0, or that names no entry, is refused.
  void call(std::string_view method, std::span<const engine::HostArg> args) override;
  /// Appends every report due at `now` in time order: "ConnectCallback" {"tp":N} and "SpeedCallback"
  /// {"In":..,"Out":..,"diffIn":..,"diffOut":..} (diff* in bytes per interval, In/Out session totals in
  /// kilobytes, all whole numbers in the 32-bit range), addressed to the contract's receiver. Every NO_CONNECT
  /// report follows a traffic report of zero. After a stall longer than the interval only one traffic report is
  /// made for it.
  void poll(double now, std::vector<engine::HostMessage>& out) override;
  /// Hears of each tunnel opened (its entry's country and address) and closed (nothing).
  using TunnelWatcher = std::function<void(std::optional<DemoTunnel>)>;
  void set_tunnel_watcher(TunnelWatcher watcher) { watcher_ = std::move(watcher); }
  double next_due() const override;

 private:
  struct StateReport {
    double at;
    int tp;
  };

  void connect(double now, std::span<const engine::HostArg> args);
  void disconnect(double now);
  double next_speed_time() const;
  engine::HostMessage connect_report(int tp) const;
  engine::HostMessage next_speed_report();
  engine::HostMessage speed_report(std::int64_t diff_in, std::int64_t diff_out) const;
  std::uint32_t next_random();

  const engine::Clock& clock_;
  engine::HostContract contract_;
  /// A connect was asked for and no disconnect since.
  bool session_ = false;
  /// The CONNECTED report went out and no disconnect since.
  bool connected_ = false;
  std::deque<StateReport> reports_;
  /// The entry of the tunnel being opened or open.
  DemoTunnel tunnel_;
  TunnelWatcher watcher_;
  double connected_at_ = 0.0;
  std::int64_t speed_count_ = 0;
  std::uint64_t random_state_ = 0x2545F4914F6CDD1Dull;
  std::int64_t diff_in_ = 400'000;
  std::int64_t total_in_ = 0;
  std::int64_t total_out_ = 0;
};

}  // namespace platform
