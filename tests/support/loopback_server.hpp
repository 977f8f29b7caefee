// Test fixture: a real HTTP or HTTPS server on 127.0.0.1 (port chosen by the OS) that answers, holds back,
// breaks or floods per path, and records every request it receives. The HTTPS server uses a self-signed
// certificate made at run time; nothing is read from disk.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

/// One request as the server received it.
struct ReceivedRequest {
  std::string method;
  /// Path and query, as sent.
  std::string target;
  /// Header lines in the names' spelling as sent, sorted by name; a header with an empty value is not listed
  /// (the HTTP library underneath drops it).
  std::vector<std::pair<std::string, std::string>> headers;
  /// The raw body bytes.
  std::string body;

  /// The value of the first header named `name` (any case), or nothing.
  std::optional<std::string> header(std::string_view name) const;
};

/// What a path answers.
struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "text/plain";
};

class LoopbackServer {
 public:
  enum class Scheme { http, https };
  using Handler = std::function<Answer(const ReceivedRequest&)>;

  /// Starts serving at once; GET and POST to a path with no behaviour answer 404.
  explicit LoopbackServer(Scheme scheme = Scheme::http);
  /// Stops serving; held and never-answering requests are let go first.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const;
  /// "http://127.0.0.1:<port><path>" (or https).
  std::string url(std::string_view path = "/") const;
  /// HTTPS only: the server's self-signed certificate (PEM), valid for the address 127.0.0.1 and no name,
  /// and a temporary file holding it (removed with the server).
  const std::string& certificate_pem() const;
  const std::string& certificate_file() const;

  /// The behaviours below apply to GET and POST on exactly `path` (no query); a later one for the same path
  /// replaces the earlier.
  void serve(std::string path, Handler handler);
  void answer(std::string path, Answer answer);
  /// Each request waits until `release(path)`, then gets `answer`.
  void answer_when_released(std::string path, Answer answer);
  void release(const std::string& path);
  /// Answers `status` with a body of "moved" and `location` (empty for none) as the Location header.
  void redirect(std::string path, int status, std::string location);
  /// Reads the request and sends nothing back.
  void never_answer(std::string path);
  /// Announces a body of `announced_length` bytes, sends `sent_part`, then resets the connection (TCP RST).
  void reset_mid_answer(std::string path, std::string sent_part, std::size_t announced_length);
  /// Sends a chunked body that never ends, until the client goes away.
  void endless_body(std::string path);

  /// Every request received so far, in arrival order.
  std::vector<ReceivedRequest> requests() const;
  /// Waits until at least `count` requests have arrived; false when the deadline passed first.
  bool wait_for_requests(std::size_t count,
                         std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// A loopback port with nothing listening: bound with an OS-chosen port, then closed again.
int unused_port();

}  // namespace test_support
