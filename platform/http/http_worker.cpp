/*
 * Runs HTTP transfers in a child process and talks to it over a socket with encoded messages. In
 * the child, Worker goes round one loop: wait, read messages, collect completions, announce
 * idleness, flush. In the program, WorkerHttpClient sends requests from start and gathers answers
 * in poll. The settings must be the first message to each new child. in_flight_ holds ids only
 * while worker_ is set, so both ways of ending a child leave it empty. Failures met outside poll
 * wait in early_failures_, so the caller learns of them from poll like any other outcome.
 */
#include "platform/http/http_worker.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "engine/core/log.hpp"
#include "platform/http/curl_library.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

/// How long a request may wait for room in the channel: a worker that reads nothing for so long is stuck.
constexpr timeval kSendLimit{5, 0};
/// How long a worker whose channel has ended may take to leave before it is killed.
constexpr std::chrono::seconds kEndLimit{1};
/// How long the worker waits at most in one go while transfers run (curl's own timers cut it shorter).
constexpr std::chrono::milliseconds kBusyWait{1000};
/// How long it waits in one go once it has said it is idle.
constexpr std::chrono::milliseconds kIdleWait{60'000};

// ---- In the worker ----

/// The worker's state between its waits.
class Worker {
 public:
  /// Serves until the channel ends; returns the exit status.
  int run() {
    ::fcntl(kChildChannel, F_SETFL, ::fcntl(kChildChannel, F_GETFL) | O_NONBLOCK);
    while (true) {
      wait();
      // Reading comes before collecting, so a cancel that has already arrived keeps the result of
      // its request from being sent.
      if (!read_channel()) {
        return ended_well_ ? 0 : 1;
      }
      take_completions();
      say_idle_when_due();
      // A failed send means that nobody is left to answer, which counts as a normal end.
      if (!flush()) {
        return 0;
      }
    }
  }

 private:
  void wait() {
    // Room for writing is asked for only while output is pending; a socket with room is ready at
    // once, and the loop would spin.
    const bool for_writing = !out_.empty();
    if (client_) {
      client_->wait(wait_limit(), kChildChannel, for_writing);
      return;
    }
    // Only the settings can come before the client is made.
    pollfd ready{kChildChannel, static_cast<short>(POLLIN | (for_writing ? POLLOUT : 0)), 0};
    ::poll(&ready, 1, static_cast<int>(kIdleWait.count()));
  }

  // Picks the wait from the state: transfers running, idleness announced, or the linger time still
  // counting down.
  std::chrono::milliseconds wait_limit() const {
    if (!program_ids_.empty()) {
      return kBusyWait;
    }
    if (said_idle_) {
      return kIdleWait;
    }
    // Rounds up so that the wait does not end just before idleness is due: with 0.3 ms left,
    // rounding down would give 0 and spin. The maximum with zero covers a linger time that has
    // already passed.
    return std::chrono::ceil<std::chrono::milliseconds>(std::max(idle_since_ + linger_ - Clock::now(), Clock::duration{}));
  }

  /// Takes every message that has arrived; false when the channel has ended or the worker must leave.
  bool read_channel() {
    // Reads until the channel has nothing more, handling the messages after each piece, so the
    // reader holds at most an unfinished message between pieces.
    char buffer[16384];
    while (true) {
      const ssize_t got = ::read(kChildChannel, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return true;
      }
      if (got <= 0) {
        // The end is a good one only between messages; an end inside a message or a read error
        // gives exit status 1.
        ended_well_ = got == 0 && !reader_.partial();
        return false;
      }
      reader_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
      if (!take_messages()) {
        return false;
      }
    }
  }

  // Takes the complete messages out of the reader; an unfinished one stays there for the next
  // piece. A malformed message ends the worker, as does one that take refuses.
  bool take_messages() {
    while (true) {
      engine::Result<std::optional<http_wire::ToWorker>> message = reader_.next();
      if (!message) {
        engine::log_warning("http worker: a message from the program is malformed (" + message.error() + ")");
        return false;
      }
      if (!*message) {
        return true;
      }
      if (!take(std::move(**message))) {
        return false;
      }
    }
  }

  // Keeps the order of the protocol: settings once and first, then requests and cancels. Returns
  // false when the worker must leave.
  bool take(http_wire::ToWorker message) {
    if (auto* settings = std::get_if<http_wire::Settings>(&message)) {
      if (client_) {
        engine::log_warning("http worker: the program sent its settings twice");
        return false;
      }
      linger_ = settings->linger;
      try {
        client_ = std::make_unique<CurlHttpClient>(std::move(settings->curl));
      } catch (const std::exception& e) {
        // The program fails its requests with this line; nothing else is left to do here.
        send_all(kChildChannel, http_wire::encode(http_wire::FromWorker(http_wire::Fault{e.what()})));
        // The fault has been reported through the channel, so the worker leaves with status 0.
        ended_well_ = true;
        return false;
      }
      // The linger time starts here, so a worker that gets no request at all also announces
      // idleness.
      idle_since_ = Clock::now();
      return true;
    }
    if (!client_) {
      engine::log_warning("http worker: the program sent a request before its settings");
      return false;
    }
    if (auto* request = std::get_if<http_wire::Request>(&message)) {
      // The client gives out its own ids, so the map leads from them to the program's, the
      // direction completions need.
      program_ids_.emplace(client_->start(std::move(request->request)), request->id);
      // A new request ends the idle spell, so idleness is announced again after it.
      said_idle_ = false;
      return true;
    }
    // The other two kinds are ruled out above, so this get cannot throw.
    const engine::HttpClient::Id program_id = std::get<http_wire::Cancel>(message).id;
    // The map is keyed by the client's id, hence the search by value. A cancel for a request that
    // is already answered finds nothing and does no harm.
    for (auto it = program_ids_.begin(); it != program_ids_.end(); ++it) {
      if (it->second == program_id) {
        client_->cancel(it->first);
        program_ids_.erase(it);
        break;
      }
    }
    return true;
  }

  void take_completions() {
    if (!client_ || program_ids_.empty()) {
      return;
    }
    done_.clear();
    client_->poll(done_);
    for (engine::HttpClient::Completion& completion : done_) {
      const auto found = program_ids_.find(completion.id);
      // A completion whose id is no longer in the map has nobody waiting for it.
      if (found == program_ids_.end()) {
        continue;
      }
      out_ += http_wire::encode(http_wire::FromWorker(http_wire::Done{found->second, std::move(completion.result)}));
      program_ids_.erase(found);
    }
    // The linger time runs from the moment the last request is answered.
    if (program_ids_.empty()) {
      idle_since_ = Clock::now();
    }
  }

  // Queues the idle message once per idle spell. It only offers to end: the worker goes on serving
  // until the program closes the channel.
  void say_idle_when_due() {
    if (client_ && program_ids_.empty() && !said_idle_ && Clock::now() >= idle_since_ + linger_) {
      out_ += http_wire::encode(http_wire::FromWorker(http_wire::Idle{}));
      said_idle_ = true;
    }
  }

  /// Sends what the channel takes now; false when the program's end has gone.
  bool flush() {
    while (!out_.empty()) {
      // Sending starts after the sent_ bytes that have already gone; new messages are appended
      // behind, so the offset stays right.
      const ssize_t sent = ::send(kChildChannel, out_.data() + sent_, out_.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno == EINTR) {
        continue;
      }
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;
      }
      if (sent < 0) {
        return false;
      }
      sent_ += static_cast<std::size_t>(sent);
      if (sent_ == out_.size()) {
        out_.clear();
        sent_ = 0;
      }
    }
    // Sent bytes are dropped once they are most of what is held, so that a long answer is not moved often.
    if (sent_ > 0 && sent_ * 2 > out_.size()) {
      // With 100 bytes held and 60 sent, the 40 left move to the front; with 50 sent nothing moves
      // yet.
      out_.erase(0, sent_);
      sent_ = 0;
    }
    return true;
  }

  http_wire::WorkerReader reader_{};
  std::unique_ptr<CurlHttpClient> client_;
  /// The client's id of each request under way, with the program's.
  std::unordered_map<engine::HttpClient::Id, engine::HttpClient::Id> program_ids_;
  std::vector<engine::HttpClient::Completion> done_;
  // Encoded messages not wholly sent; the first sent_ bytes have gone already. sent_ is below the
  // size whenever out_ is not empty.
  std::string out_;
  std::size_t sent_ = 0;
  std::chrono::milliseconds linger_{0};
  Clock::time_point idle_since_ = Clock::now();
  bool said_idle_ = false;
  // Decides the exit status once read_channel has returned false.
  bool ended_well_ = false;
};

}  // namespace

void serve_http_worker_if_asked() {
  if (!is_child_for(kHttpWorkerChannelVariable, "the HTTP worker")) {
    return;
  }
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  keep_gnutls_from_initialising();
  // Stays 1 when an exception cuts the run short.
  int status = 1;
  try {
    status = Worker().run();
  } catch (const std::exception& e) {
    engine::log_warning(std::string("http worker: ") + e.what());
  } catch (...) {
    engine::log_warning("http worker: an unknown fault");
  }
  // Never back into the program's own frames: this process would go on as a second copy of it.
  ::_exit(status);
}

// ---- In the program ----

WorkerHttpClient::WorkerHttpClient(CurlHttpSettings settings, std::chrono::milliseconds linger,
                                   std::vector<std::string> worker_args)
    : settings_(std::move(settings)),
      linger_(linger),
      worker_args_(std::move(worker_args)),
      reader_(settings_.max_answer_bytes) {}

// Requests still in flight are dropped without a completion.
WorkerHttpClient::~WorkerHttpClient() {
  if (worker_) {
    close_worker();
  }
}

// The request `id` is not in in_flight_ yet, so lose_worker does not fail it; each failure path
// here records it once itself.
bool WorkerHttpClient::open_worker(Id id) {
  try {
    worker_ = spawn_self_child(kHttpWorkerChannelVariable, worker_args_, "the HTTP worker");
  } catch (const std::runtime_error& e) {
    engine::log_warning(std::string("http: ") + e.what());
    early_failures_.push_back({id, {true, e.what()}});
    return false;
  }
  ::setsockopt(worker_->channel, SOL_SOCKET, SO_SNDTIMEO, &kSendLimit, sizeof kSendLimit);
  ::fcntl(worker_->channel, F_SETFL, ::fcntl(worker_->channel, F_GETFL) | O_NONBLOCK);
  // A fresh reader, so that half a message from an earlier worker is not joined to the first bytes
  // of this one.
  reader_ = http_wire::ProgramReader(settings_.max_answer_bytes);
  fault_.clear();
  const engine::Result<std::string> settings = http_wire::encode(http_wire::ToWorker(http_wire::Settings{settings_, linger_}));
  if (!settings) {
    lose_worker("the HTTP client's settings cannot be sent: " + settings.error());
    early_failures_.push_back({id, {true, "the HTTP client's settings cannot be sent: " + settings.error()}});
    return false;
  }
  if (!send(*settings)) {
    early_failures_.push_back({id, {true, "the HTTP worker took no settings"}});
    return false;
  }
  return true;
}

WorkerHttpClient::Id WorkerHttpClient::start(engine::HttpRequest request) {
  const Id id = next_id_++;
  // Encoded before a worker is started, so a request that cannot be encoded costs no process.
  const engine::Result<std::string> message = http_wire::encode(http_wire::ToWorker(http_wire::Request{id, std::move(request)}));
  if (!message) {
    early_failures_.push_back({id, {true, message.error()}});
    return id;
  }
  if (!worker_ && !open_worker(id)) {
    return id;
  }
  // Inserted before sending: when the send fails, lose_worker turns every id in the set into a
  // failure, this one included.
  in_flight_.insert(id);
  send(*message);
  return id;
}

void WorkerHttpClient::cancel(Id id) {
  // A failure not yet reported is withdrawn, so poll says nothing of a cancelled request.
  std::erase_if(early_failures_, [id](const Completion& c) { return c.id == id; });
  // Only an id in flight is passed on, which also guarantees that there is a worker to send to.
  if (in_flight_.erase(id) == 1) {
    const engine::Result<std::string> message = http_wire::encode(http_wire::ToWorker(http_wire::Cancel{id}));
    send(*message);
  }
}

bool WorkerHttpClient::send(const std::string& message) {
  // The channel is non-blocking for reads in `poll`; a send waits for room, up to kSendLimit.
  std::string_view left = message;
  while (!left.empty()) {
    const ssize_t sent = ::send(worker_->channel, left.data(), left.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{worker_->channel, POLLOUT, 0};
      // The limit of 5 s becomes 5000 ms and starts afresh at each wait, so a long message may
      // take longer while room keeps coming. A hang-up also counts as ready, and the next send
      // then reports it.
      if (::poll(&room, 1, static_cast<int>(kSendLimit.tv_sec * 1000)) > 0) {
        continue;
      }
      lose_worker("the HTTP worker took nothing for " + std::to_string(kSendLimit.tv_sec) + " s");
      return false;
    }
    if (sent < 0) {
      // Saved first, since building the text may change errno.
      const int error = errno;
      lose_worker(errno_text("the HTTP worker cannot be reached", error));
      return false;
    }
    left.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads until the channel is empty or the worker is gone. Handling a message may itself end the
// worker, so both loops test worker_ each time.
void WorkerHttpClient::poll(std::vector<Completion>& out) {
  char buffer[65536];
  while (worker_) {
    const ssize_t got = ::read(worker_->channel, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    }
    if (got <= 0) {
      const int error = errno;
      // After a fault line a plain end of the channel is expected, so that line alone becomes the
      // reason, without how the process ended.
      if (got == 0 && !fault_.empty()) {
        lose_worker(fault_, false);
      } else {
        lose_worker(got == 0 ? "the HTTP worker ended" : errno_text("the HTTP worker cannot be read", error));
      }
      break;
    }
    reader_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    while (worker_) {
      engine::Result<std::optional<http_wire::FromWorker>> message = reader_.next();
      if (!message) {
        lose_worker("the HTTP worker's answer is malformed (" + message.error() + ")");
        break;
      }
      if (!*message) {
        break;
      }
      if (auto* done = std::get_if<http_wire::Done>(&**message)) {
        // An answer may cross a cancel on its way; its id is then no longer in the set and the
        // answer is dropped.
        if (in_flight_.erase(done->id) == 1) {
          out.push_back({done->id, std::move(done->result)});
        }
      } else if (auto* fault = std::get_if<http_wire::Fault>(&**message)) {
        fault_ = fault->line;
      } else if (in_flight_.empty()) {
        close_worker();
      }
    }
  }
  // Comes last so that requests failed by lose_worker in this very call are reported now, not at
  // the next poll.
  for (Completion& failure : early_failures_) {
    out.push_back(std::move(failure));
  }
  early_failures_.clear();
}

void WorkerHttpClient::close_worker() {
  ::shutdown(worker_->channel, SHUT_WR);
  // Fixed once, so a worker that keeps sending cannot extend its time.
  const Clock::time_point deadline = Clock::now() + kEndLimit;
  char sink[4096];
  while (true) {
    pollfd ready{worker_->channel, POLLIN, 0};
    const int polled = ::poll(&ready, 1, remaining_ms(deadline));
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled <= 0) {
      ::kill(worker_->pid, SIGKILL);
      break;
    }
    // Late output is read and thrown away, because the end of the stream lies behind it.
    const ssize_t got = ::read(worker_->channel, sink, sizeof sink);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (got <= 0) {
      break;
    }
  }
  ::close(worker_->channel);
  // Reaped on every path, so no zombie stays behind.
  reap_child(worker_->pid);
  worker_.reset();
}

// The process is not reaped until after the kill, so its pid cannot have passed to another
// process. With in_flight_ empty it only logs.
void WorkerHttpClient::lose_worker(const std::string& why, bool tell_ending) {
  ::close(worker_->channel);
  ::kill(worker_->pid, SIGKILL);
  const std::string ending = reap_child(worker_->pid);
  worker_.reset();
  const std::string line = tell_ending ? why + " (" + ending + ")" : why;
  engine::log_warning("http: " + line + (in_flight_.empty() ? "" : "; its requests fail"));
  for (const Id id : in_flight_) {
    early_failures_.push_back({id, {true, line}});
  }
  in_flight_.clear();
}

}  // namespace platform
