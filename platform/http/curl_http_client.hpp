// The app's HTTP client on libcurl's multi interface: every transfer is driven from `poll` on the main
// thread (no threads of ours), the answer body is buffered in memory, TLS peer and host verification is
// always on. libcurl is loaded when the first client is made (curl_library.hpp).
//
// Implemented features:
//  - GET and POST over HTTP and HTTPS (other URL schemes are refused); the POST body is sent byte for byte.
//  - Request headers are sent exactly as given. curl adds only what the transfer needs: Host, Content-Length
//    for a POST, and its default "Accept: */*". Its "Expect: 100-continue" and its form Content-Type for a POST
//    are suppressed, and it sends no User-Agent.
//  - Redirects: up to `kMaxRedirects` are followed, none from an https answer to an http URL (a transfer that
//    starts on http may move up to https, never back).
//  - Outcome: failed on a transport failure (text: curl's error description), on a redirect it may not
//    follow, or on an HTTP status of 300 or more (text: "HTTP <status>"; that answer's body is dropped), so
//    a 3xx left after the redirects is never taken as the answer. Any other status gives the body as the
//    text.
//  - Limits, each failing the request with its own description: connect time-out, stalled transfer, total
//    time-out and answer size ("answer larger than <N> bytes").
//  - Extra trust anchors (`ca_file`, `ca_pem`) are added on top of the system store. The system store is
//    curl's CA directory when that is in OpenSSL's hashed form (one file per certificate, named by subject
//    hash), so a handshake loads only the issuers it needs; otherwise it is the system CA bundle, which every
//    new connection parses whole.
// Missing features: no cookies, no retries, no proxy settings of its own (curl's
// proxy environment variables apply).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/http/http_client.hpp"

namespace platform {

struct CurlHttpSettings {
  /// PEM file of extra trusted certificates, added to the system bundle; empty for the system bundle only.
  std::string ca_file;
  /// PEM text of extra trusted certificates held in memory (the demo services'), added like `ca_file`.
  std::string ca_pem;
  /// PEM bundle that stands for the system store, read whole, in place of any system directory; empty for
  /// the system directory, or curl's built-in bundle without one (tests point it elsewhere).
  std::string system_ca_file;
  /// Directory in OpenSSL's hashed form that stands for the system store; empty for curl's built-in CA
  /// directory (tests point it elsewhere). When it is not in that form, curl's built-in bundle stands in.
  std::string system_ca_dir;
  /// Longest wait for the connection (TCP and TLS) to be set up.
  std::chrono::milliseconds connect_timeout{10'000};
  /// A transfer that moves less than one byte per second over this span is aborted (whole seconds).
  std::chrono::seconds stall_timeout{30};
  /// Longest time for the whole request, connection included.
  std::chrono::milliseconds total_timeout{60'000};
  /// Largest answer body kept; a larger one fails the request.
  std::size_t max_answer_bytes = 4 * 1024 * 1024;
};

class CurlHttpClient final : public engine::HttpClient {
 public:
  static constexpr long kMaxRedirects = 5;

  /// Throws std::runtime_error with a one-line message when `ca_file` cannot be read or holds no PEM
  /// certificate (the message names the file), or when libcurl cannot be loaded or initialised.
  explicit CurlHttpClient(CurlHttpSettings settings = {});
  /// Throws what the constructor would for `ca_file`, without starting libcurl: a program can refuse such
  /// settings before it sets anything else up.
  static void check_ca_file(const std::string& ca_file);
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  /// Never throws for a bad request: a URL or header curl cannot use completes as failed on the next `poll`.
  Id start(engine::HttpRequest request) override;
  void cancel(Id id) override;
  void poll(std::vector<Completion>& out) override;
  bool busy() const override;

  /// Waits at most `limit` for a transfer to move or for `fd` to be readable (or writable as well, with
  /// `for_writing`), whichever comes first; `poll` then takes what moved. For a process whose one job is
  /// these transfers (http_worker.hpp).
  void wait(std::chrono::milliseconds limit, int fd, bool for_writing);

 private:
  struct Transfer;
  struct MultiDeleter {
    void operator()(void* multi) const;
  };

  void fail_later(Id id, std::string description);

  CurlHttpSettings settings_;
  /// The hashed directory each transfer looks issuers up in, or "" when a bundle stands for the system store.
  std::string system_dir_;
  /// PEM text handed to each transfer: the extra anchors, preceded by the system bundle when no hashed
  /// directory is used; empty without extra anchors.
  std::string trust_blob_;
  std::unique_ptr<void, MultiDeleter> multi_;
  std::unordered_map<Id, std::unique_ptr<Transfer>> transfers_;
  /// Requests that failed before reaching curl, reported by the next `poll` in start order.
  std::vector<Completion> early_failures_;
  Id next_id_ = 1;
};

}  // namespace platform
