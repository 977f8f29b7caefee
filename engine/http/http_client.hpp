// Asynchronous HTTP requests for the app: started at once, completed in a later frame on the main thread
// through `poll`. Backends (libcurl) live in platform/.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct HttpRequest {
  enum class Method { get, post };
  Method method = Method::get;
  std::string url;
  /// Raw request body bytes (POST only).
  std::string body;
  /// Extra header lines as name and value, sent exactly so.
  std::vector<std::pair<std::string, std::string>> headers;
};

/// Outcome of one request: `failed` for a transport failure or an HTTP status of 400 or more; `text` is then
/// the client's error description, otherwise the answer body.
struct HttpResult {
  bool failed = false;
  std::string text;
};

class HttpClient {
 public:
  using Id = std::uint64_t;
  struct Completion {
    Id id;
    HttpResult result;
  };

  virtual ~HttpClient() = default;
  /// Starts a request and returns at once.
  virtual Id start(HttpRequest request) = 0;
  /// Gives up a waiting request and releases it; its completion is never reported. Unknown ids are ignored.
  virtual void cancel(Id id) = 0;
  /// Drives the transfers without blocking and appends the requests that completed, in completion order.
  virtual void poll(std::vector<Completion>& out) = 0;
  /// True while any request is in flight.
  virtual bool busy() const = 0;
  /// A descriptor that is readable when `poll` has news, for a loop to wait on; -1 when the client offers
  /// none now, and is then to be polled every few milliseconds while busy.
  virtual int wait_fd() const { return -1; }
};

}  // namespace engine
