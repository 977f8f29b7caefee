/*
 * Runs an HTTP or HTTPS server on a loopback port inside the test process and gives each path the
 * behaviour a test has set for it. The public setters store a Route in the shared State; the
 * library's worker threads enter State::handle, which records the request and then acts on the
 * route for its path. One mutex guards the routes, the recorded requests and the stop flag, and
 * one condition variable wakes both held requests and tests that wait for requests to arrive. The
 * constructor returns only once the accept loop runs, and the destructor wakes the parked workers
 * before it joins the server thread.
 */
#include "tests/support/loopback_server.hpp"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <chrono>
#include <thread>

namespace test_support {

namespace {

// Header names compare without regard to case. The four-iterator std::equal gives false for
// different lengths, and the unsigned char parameters keep std::tolower within the range it is
// defined for.
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("loopback server: " + what); }

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

/// A fresh P-256 key and a self-signed certificate for it that names the address 127.0.0.1 only. Each one
/// gets its own serial and subject, so several can sit in one trust bundle.
std::pair<Key, Cert> make_self_signed() {
  // From here on the unique_ptrs own both objects, so a throw from fail further down still frees
  // them.
  Key key(EVP_EC_gen("P-256"));
  Cert cert(X509_new());
  if (!key || !cert) {
    fail("cannot make a key and certificate");
  }
  std::uint32_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
  // Brings any 32-bit value into 1 to 0x7fffffff, so the serial is positive and never zero:
  // 0x7fffffff becomes 0 + 1 = 1, and 0xffffffff becomes 1 + 1 = 2.
  serial = serial % 0x7fffffff + 1;
  // The field counts from zero, so 2 means X.509 version 3, the version that allows the extensions
  // added below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(serial));
  // Validity starts an hour in the past, so a small difference between clocks does not make the
  // certificate not yet valid. It ends a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  const std::string common_name = "loopback test server " + std::to_string(serial);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                             -1, -1, 0);
  // Issuer and subject are the same name, as a self-signed certificate needs. The subject must be
  // complete before it is copied here.
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is given as both issuer and subject, because the key identifier extensions are
  // worked out from these two.
  X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
  // The order matters: the authority key identifier is taken from the issuer's subject key
  // identifier, and the issuer is this same certificate, so that one has to be in place first.
  // CA:TRUE lets the certificate act as its own trust anchor.
  const std::pair<int, const char*> extensions[] = {{NID_basic_constraints, "critical,CA:TRUE"},
                                                     {NID_subject_key_identifier, "hash"},
                                                     {NID_authority_key_identifier, "keyid:always"},
                                                     {NID_subject_alt_name, "IP:127.0.0.1"}};
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr || X509_add_ext(cert.get(), extension, -1) != 1) {
      fail(std::string("cannot add the certificate extension ") + value);
    }
    // X509_add_ext stores a copy, so this extension is still ours to free.
    X509_EXTENSION_free(extension);
  }
  // Signing comes last, since the signature covers all the fields and extensions set above.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    fail("cannot sign the certificate");
  }
  return {std::move(key), std::move(cert)};
}

std::string to_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The data pointer refers to memory inside the BIO, so the text is copied before the BIO is
  // freed.
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string write_temp_file(const std::string& text) {
  std::string path = (std::filesystem::temp_directory_path() / "vpnui-loopback-XXXXXX.pem").string();
  // mkstemps writes the chosen name over the X characters in path itself; the 4 is the length of
  // the ".pem" suffix it must leave alone.
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) {
    fail("cannot create a temporary certificate file");
  }
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) {
    fail("cannot write " + path);
  }
  return path;
}

/// The server's end of the connection from `remote_port` to `local_port`. The HTTP library does not hand out a
/// connection's socket, and a reset needs it; both ends live in this process, so the pair of ports picks it.
int server_socket(int local_port, int remote_port) {
  // With an error code the iterator does not throw when the directory cannot be opened; the loop
  // is then empty and the result is -1.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in mine{};
    sockaddr_in peer{};
    socklen_t size = sizeof mine;
    // Descriptors that are not sockets fail here and are skipped, as are sockets of other address
    // families.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &size) != 0 || mine.sin_family != AF_INET) {
      continue;
    }
    size = sizeof peer;
    // The listening socket has the same local port but no peer, so it drops out here.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
      continue;
    }
    // The direction tells the two ends apart. With the server on port 40000 and the client on
    // 51000, the server's end has 40000 as its own port and 51000 as its peer, while the client's
    // end has them the other way round.
    if (ntohs(mine.sin_port) == local_port && ntohs(peer.sin_port) == remote_port) {
      return fd;
    }
  }
  return -1;
}

/// Drops the connection with a TCP RST, leaving the descriptor to its owner: a zero linger time makes the
/// disconnect abortive, and connecting to AF_UNSPEC disconnects.
void reset_connection(int fd) {
  const linger abortive{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  sockaddr none{};
  none.sa_family = AF_UNSPEC;
  connect(fd, &none, sizeof none);
}

}  // namespace

// Gives the first header with that name. A header sent with an empty value returns an empty
// string, which differs from nullopt for one that is absent.
std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

// The mutex guards routes, received and stopping. The other fields are set while the server is
// being constructed, before a caller can use it. The condition variable announces three things: a
// request was recorded, a path was released, or the server is stopping.
struct LoopbackServer::State {
  enum class Kind { handler, held, never, reset, endless, redirect };
  // The kind decides which fields count: held uses answer and released, redirect uses the answer's
  // status and location, and reset uses sent_part and announced_length.
  struct Route {
    Kind kind = Kind::handler;
    Handler handler;
    Answer answer;
    std::string sent_part;
    std::string location;
    std::size_t announced_length = 0;
    bool released = false;
  };

  Scheme scheme = Scheme::http;
  std::string certificate_pem;
  std::string certificate_file;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<std::string, Route> routes;
  std::vector<ReceivedRequest> received;
  bool stopping = false;

  // Replaces the whole route, including its released flag, so a path set up again as held waits
  // for a new release.
  void set_route(std::string path, Route route) {
    std::lock_guard lock(mutex);
    routes[std::move(path)] = std::move(route);
  }

  // Runs on a worker thread of the library, possibly for several requests at once.
  void handle(const httplib::Request& req, httplib::Response& res) {
    ReceivedRequest request{req.method, req.target, {}, req.body};
    for (const auto& [name, value] : req.headers) {
      // The library files the peer's and its own address among the headers; they were never sent.
      if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
        request.headers.emplace_back(name, value);
      }
    }
    std::unique_lock lock(mutex);
    // The request is recorded before its route is looked up, so requests for unknown paths, and
    // those that never get an answer, are counted too.
    received.push_back(request);
    changed.notify_all();
    const auto found = routes.find(req.path);
    if (found == routes.end()) {
      res.status = 404;
      res.set_content("no behaviour for " + req.path, "text/plain");
      return;
    }
    // A copy, because the map entry may be replaced by a test while this request is running or
    // waiting without the lock.
    const Route route = found->second;
    switch (route.kind) {
      case Kind::handler: {
        // The handler runs without the lock, so it may call back into the server, for instance
        // requests(), and a slow one does not hold up other requests.
        lock.unlock();
        const Answer answer = route.handler(request);
        res.status = answer.status;
        res.set_content(answer.body, answer.content_type);
        return;
      }
      case Kind::held:
        // The flag is read from the map and not from the local copy, which would never see a later
        // release. Waiting gives up the mutex, so other requests go on meanwhile.
        changed.wait(lock, [&] { return stopping || routes[req.path].released; });
        res.status = route.answer.status;
        res.set_content(route.answer.body, route.answer.content_type);
        return;
      case Kind::redirect:
        res.status = route.answer.status;
        res.set_content("moved", "text/plain");
        if (!route.location.empty()) {
          res.set_header("Location", route.location);
        }
        return;
      case Kind::never:
        // Parks the worker until the server is destroyed; the 503 only lets it finish then.
        changed.wait(lock, [&] { return stopping; });
        res.status = 503;
        return;
      case Kind::reset: {
        // The provider runs after this function has returned, so it captures the ports and the
        // text by value.
        const int local_port = req.local_port;
        const int remote_port = req.remote_port;
        const std::string sent_part = route.sent_part;
        res.set_content_provider(route.announced_length, "application/octet-stream",
                                 [=](std::size_t, std::size_t, httplib::DataSink& sink) {
                                   // The partial body is sent before the connection is reset.
                                   // Returning false afterwards tells the library that the body
                                   // will not be completed.
                                   sink.write(sent_part.data(), sent_part.size());
                                   if (const int fd = server_socket(local_port, remote_port); fd >= 0) {
                                     reset_connection(fd);
                                   }
                                   return false;
                                 });
        return;
      }
      case Kind::endless:
        res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
          const std::string block(16384, 'x');
          {
            // The lock covers only the look at the flag and not the write, so a client that reads
            // slowly does not block the other requests. Without this check an endless body would
            // keep shutdown waiting.
            std::lock_guard guard(mutex);
            if (stopping) {
              return false;
            }
          }
          return sink.write(block.data(), block.size());
        });
        return;
    }
  }
};

LoopbackServer::LoopbackServer(Scheme scheme) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.scheme = scheme;
  if (scheme == Scheme::https) {
    auto [key, cert] = make_self_signed();
    s.certificate_pem = to_pem(cert.get());
    s.certificate_file = write_temp_file(s.certificate_pem);
    auto server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    if (!server->is_valid()) {
      // The destructor does not run for an object whose constructor throws, so the temporary file
      // is removed by hand.
      std::filesystem::remove(s.certificate_file);
      fail("the TLS server cannot use its certificate");
    }
    s.server = std::move(server);
  } else {
    s.server = std::make_unique<httplib::Server>();
  }
  // A client that keeps its connection open holds a worker; a short keep-alive keeps shutdown quick.
  s.server->set_keep_alive_timeout(1);
  // The reference stays valid because State lives on the heap and the destructor joins the server
  // thread before it goes.
  const auto handle = [&s](const httplib::Request& req, httplib::Response& res) { s.handle(req, res); };
  s.server->Get(".*", handle);
  s.server->Post(".*", handle);
  s.port = s.server->bind_to_any_port("127.0.0.1");
  if (s.port <= 0) {
    if (!s.certificate_file.empty()) {
      std::filesystem::remove(s.certificate_file);
    }
    fail("cannot bind a port on 127.0.0.1");
  }
  // The socket already listens, so connections made before the accept loop runs wait in the backlog.
  s.thread = std::thread([&s] { s.server->listen_after_bind(); });
  // A stop that comes before the accept loop has started would be forgotten by it, and the destructor
  // would wait for ever: the server is handed out only once it runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!s.server->is_running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      s.server->stop();
      // The thread is joined before the throw, because destroying a thread that is still joinable
      // ends the program.
      s.thread.join();
      fail("the server on 127.0.0.1 did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

LoopbackServer::~LoopbackServer() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    // The flag is set and announced before the join: workers parked on held or never-answered
    // paths wake only through it, and the server thread cannot finish while they wait.
    s.stopping = true;
  }
  s.changed.notify_all();
  s.server->stop();
  s.thread.join();
  if (!s.certificate_file.empty()) {
    std::error_code ignored;
    // The error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove(s.certificate_file, ignored);
  }
}

int LoopbackServer::port() const { return state_->port; }

// The path is appended as it is, so it has to bring its own leading slash.
std::string LoopbackServer::url(std::string_view path) const {
  return std::string(state_->scheme == Scheme::https ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(state_->port) + std::string(path);
}

// Both certificate strings are empty for a plain HTTP server.
const std::string& LoopbackServer::certificate_pem() const { return state_->certificate_pem; }
const std::string& LoopbackServer::certificate_file() const { return state_->certificate_file; }

void LoopbackServer::serve(std::string path, Handler handler) {
  State::Route route;
  route.handler = std::move(handler);
  state_->set_route(std::move(path), std::move(route));
}

// A fixed answer is a handler that returns a copy of it for each request, so it can be given any
// number of times.
void LoopbackServer::answer(std::string path, Answer answer) {
  serve(std::move(path), [answer = std::move(answer)](const ReceivedRequest&) { return answer; });
}

void LoopbackServer::answer_when_released(std::string path, Answer answer) {
  State::Route route;
  route.kind = State::Kind::held;
  route.answer = std::move(answer);
  state_->set_route(std::move(path), std::move(route));
}

// The release stays in force: it may come before the request does, and later requests for the path
// are answered at once until its route is set again.
void LoopbackServer::release(const std::string& path) {
  {
    std::lock_guard lock(state_->mutex);
    state_->routes[path].released = true;
  }
  state_->changed.notify_all();
}

void LoopbackServer::redirect(std::string path, int status, std::string location) {
  State::Route route;
  route.kind = State::Kind::redirect;
  route.answer.status = status;
  route.location = std::move(location);
  state_->set_route(std::move(path), std::move(route));
}

void LoopbackServer::never_answer(std::string path) {
  State::Route route;
  route.kind = State::Kind::never;
  state_->set_route(std::move(path), std::move(route));
}

// For a cut in the middle, announced_length has to be larger than sent_part: with 3 bytes sent and
// 10 announced, the client still expects 7 when the reset comes.
void LoopbackServer::reset_mid_answer(std::string path, std::string sent_part, std::size_t announced_length) {
  State::Route route;
  route.kind = State::Kind::reset;
  route.sent_part = std::move(sent_part);
  route.announced_length = announced_length;
  state_->set_route(std::move(path), std::move(route));
}

void LoopbackServer::endless_body(std::string path) {
  State::Route route;
  route.kind = State::Kind::endless;
  state_->set_route(std::move(path), std::move(route));
}

// Returns a copy taken under the lock, so the caller can read it while more requests arrive. The
// order is that in which they were recorded.
std::vector<ReceivedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

// Returns at once if enough requests are already recorded, and false if the deadline passes first.
bool LoopbackServer::wait_for_requests(std::size_t count, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, deadline, [&] { return state_->received.size() >= count; });
}

// Binding with port 0 lets the system pick a free port, and getsockname reads back which one. The
// socket never listens and is closed before returning, so the port is not reserved for the caller.
int unused_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) {
      ::close(fd);
    }
    fail("cannot bind a loopback port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace test_support
