// The program's HTTP transfers in a process of their own, the HTTP worker, which lives only while there is
// something to fetch. libcurl, its TLS stack and the two dozen libraries they bring (about 9 MiB resident at
// the first handshake, libcrypto alone 4 MiB, and it is never unloaded) would otherwise stay in the
// program's memory for its whole life, for a catalogue fetched once at the start and a location now and
// then.
//
// The worker is this program run again (platform/process/self_child.hpp). It runs a CurlHttpClient with the
// client's settings, takes requests and cancels from the channel and sends each completion back as it comes
// (http_wire.hpp). Once it has had nothing to do for its linger time it says so, and the program ends it
// unless it has sent a request meanwhile; the next request starts a new worker. A request thus pays the
// worker's start (a few milliseconds) and a new connection after each idle spell, and nothing while the
// worker runs. The worker ignores SIGINT (the program ends it through the channel) and leaves by _exit.
//
// WorkerHttpClient behaves as CurlHttpClient does (curl_http_client.hpp: the same outcomes, texts and
// limits), and in addition:
//  - a worker that cannot be started, that ends or is killed, or whose messages are malformed fails every
//    request it holds with one line saying so, logged once as well; the next request starts a new worker;
//  - a worker's fault (its settings refused, libcurl not loaded) fails the requests it holds with that line;
//  - the channel is read only in `poll`; `wait_fd` is readable when there is something to read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <set>
#include <vector>

#include "engine/http/http_client.hpp"
#include "platform/http/curl_http_client.hpp"
#include "platform/http/http_wire.hpp"
#include "platform/process/self_child.hpp"

namespace platform {

/// Names the worker's channel in its environment; set for the worker alone.
inline constexpr const char* kHttpWorkerChannelVariable = "VPNUI_HTTP_WORKER_CHANNEL";

/// In the HTTP worker's process (its environment names the channel): serves the program until the channel
/// ends, and never returns. Elsewhere returns at once. Throws std::runtime_error with one line when the
/// variable is set but names no channel from this process's parent. Call it first thing, before the
/// program starts any thread.
void serve_http_worker_if_asked();

class WorkerHttpClient final : public engine::HttpClient {
 public:
  /// How long a worker waits with nothing to do before it offers to end.
  static constexpr std::chrono::milliseconds kLinger{1000};

  /// Starts no worker yet. `worker_args`: the worker's command line after the program's own name.
  explicit WorkerHttpClient(CurlHttpSettings settings, std::chrono::milliseconds linger = kLinger,
                            std::vector<std::string> worker_args = {});
  /// Ends the worker, killing it when it has not left within a second.
  ~WorkerHttpClient() override;
  WorkerHttpClient(const WorkerHttpClient&) = delete;
  WorkerHttpClient& operator=(const WorkerHttpClient&) = delete;

  /// Starts a worker when none runs. Never throws: a request that cannot reach a worker completes as failed
  /// on the next `poll`.
  Id start(engine::HttpRequest request) override;
  void cancel(Id id) override;
  void poll(std::vector<Completion>& out) override;
  bool busy() const override { return !in_flight_.empty() || !early_failures_.empty(); }
  int wait_fd() const override { return worker_ ? worker_->channel : -1; }

  /// The running worker's process id, or -1 when none runs.
  pid_t worker_pid() const { return worker_ ? worker_->pid : -1; }

 private:
  /// Starts a worker and sends it the settings; false, with the request failed, when it cannot.
  bool open_worker(Id id);
  /// Sends `message` to the worker; on failure ends it and fails what it holds.
  bool send(const std::string& message);
  /// Lets the idle worker go: ends its channel and waits for it to leave.
  void close_worker();
  /// The worker has gone or must go: kills it (unless it has left), waits for it, and fails every request
  /// it held with `why` (and how it ended, with `tell_ending`), which is logged once.
  void lose_worker(const std::string& why, bool tell_ending = true);

  CurlHttpSettings settings_;
  std::chrono::milliseconds linger_;
  std::vector<std::string> worker_args_;
  std::optional<SpawnedChild> worker_;
  http_wire::ProgramReader reader_;
  /// The worker's fault line, the reason its requests fail when it leaves after sending it.
  std::string fault_;
  /// Requests sent to the worker and not done or cancelled, in start order.
  std::set<Id> in_flight_;
  /// Requests that failed without a worker's answer, reported by the next `poll` in order.
  std::vector<Completion> early_failures_;
  Id next_id_ = 1;
};

}  // namespace platform
