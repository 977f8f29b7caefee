// The messages between the program and its HTTP worker (http_worker.hpp), one stream each way, in the
// field form of platform/process/field_message.hpp:
//   settings 0: 0: 0: 0: 5:10000 2:30 5:60000 7:4194304 4:1000
//   request 1:7 3:get 25:https://127.0.0.1:4443/x/ 0: 0:
//   cancel 1:7
//   done 1:7 1:0 13:{"ret":200,...}
//   idle
//   fault 44:cannot load the HTTP library libcurl.so.4: ...
// The program sends the settings first, then requests and cancels, each under the program's own id. The
// worker answers each request it was not told to cancel with one "done" (failed "1" or "0", then the text),
// says "idle" once it has had nothing to do for its linger time, and "fault" when it cannot serve at all.
// A request's headers are one field: each name and value in turn as a byte count, a colon and its bytes.
// Numbers are plain decimal. A reader refuses, with one line, anything else.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/result.hpp"
#include "engine/http/http_client.hpp"
#include "platform/http/curl_http_client.hpp"

namespace platform::http_wire {

using Id = engine::HttpClient::Id;

/// How the worker's client is set up, and how long it waits with nothing to do before it says so.
struct Settings {
  CurlHttpSettings curl;
  std::chrono::milliseconds linger{0};
};
struct Request {
  Id id = 0;
  engine::HttpRequest request;
};
struct Cancel {
  Id id = 0;
};
struct Done {
  Id id = 0;
  engine::HttpResult result;
};
struct Idle {};
/// Why the worker cannot serve: one line.
struct Fault {
  std::string line;
};

using ToWorker = std::variant<Settings, Request, Cancel>;
using FromWorker = std::variant<Done, Idle, Fault>;

/// The most bytes a URL, a request's headers, a request body, a fault's line and the trust anchors in the
/// settings may hold; a done's text may hold the answer bound of the settings (and at least kMaxFault).
inline constexpr std::size_t kMaxUrl = 64 * 1024;
inline constexpr std::size_t kMaxHeaders = 256 * 1024;
inline constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxFault = 4096;
inline constexpr std::size_t kMaxTrust = 4 * 1024 * 1024;

/// The message for `message`; fails with one line when a field is over its bound. A fault's line is cut to
/// kMaxFault bytes.
engine::Result<std::string> encode(const ToWorker& message);
std::string encode(const FromWorker& message);

/// The messages of one direction (ToWorker or FromWorker) from a stream's bytes.
template <class Message>
class Reader {
 public:
  /// `max_text`: the most bytes a done's text may hold (FromWorker only).
  explicit Reader(std::size_t max_text = kMaxFault) : max_text_(max_text < kMaxFault ? kMaxFault : max_text) {}
  /// Adds the bytes that arrived.
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  /// The next whole message, taken from the bytes held; nothing while it has not all arrived; or why the
  /// bytes are not such a message (the stream is then out of step, and of no more use).
  engine::Result<std::optional<Message>> next();
  /// Whether bytes of a message not yet whole are held: at the end of the stream, a message cut short.
  bool partial() const { return !buffer_.empty(); }

 private:
  std::size_t max_text_;
  std::string buffer_;
};

using WorkerReader = Reader<ToWorker>;
using ProgramReader = Reader<FromWorker>;

}  // namespace platform::http_wire
