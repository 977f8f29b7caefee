#include "platform/demo/demo_services.hpp"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <chrono>
#include <thread>
#include <tuple>

#include "engine/json/json_reader.hpp"
#include "engine/json/json_writer.hpp"
#include "platform/demo/loopback_certificate.hpp"

namespace platform {

namespace {

/// Any JSON object: the catalogue is checked for well-formedness only, its entries are the app's business.
struct AnyObject {
  static constexpr auto json_fields() { return std::tuple<>{}; }
};

}  // namespace

struct DemoServices::Tunnel {
  std::mutex mutex;
  std::optional<DemoTunnel> open;
};

struct DemoServices::Service {
  std::optional<LoopbackCertificate> certificate;
  std::unique_ptr<httplib::Server> server_holder;
  httplib::Server& server;
  std::thread thread;
  int port = 0;

  /// A plain HTTP service, or with `tls` an HTTPS one with a fresh certificate.
  explicit Service(bool tls) : server_holder(make_server(tls, certificate)), server(*server_holder) {
    // A demo serves one app: two workers are plenty, and a short keep-alive keeps shutdown quick.
    server.new_task_queue = [] { return new httplib::ThreadPool(2); };
    server.set_keep_alive_timeout(1);
  }

  static std::unique_ptr<httplib::Server> make_server(bool tls, std::optional<LoopbackCertificate>& certificate) {
    if (!tls) {
      return std::make_unique<httplib::Server>();
    }
    certificate.emplace("vpnui demo catalogue");
    auto server = std::make_unique<httplib::SSLServer>(certificate->certificate(), certificate->key());
    if (!server->is_valid()) {
      throw std::runtime_error("demo catalogue service: the TLS server cannot use its certificate");
    }
    return server;
  }

  void start(const char* what) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
      throw std::runtime_error(std::string("demo ") + what + " service: cannot bind a port on 127.0.0.1");
    }
    // The socket already listens, so requests made before the accept loop runs wait in the backlog.
    thread = std::thread([this] { server.listen_after_bind(); });
    // A stop that came before the accept loop started would be forgotten by it and the join would wait
    // for ever, so the service counts as started only once the loop runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        server.stop();
        thread.join();
        throw std::runtime_error(std::string("demo ") + what + " service: the server did not start");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  ~Service() {
    if (thread.joinable()) {
      server.stop();
      thread.join();
    }
  }
};

DemoServices::DemoServices(const std::string& catalogue_json)
    : tunnel_(std::make_unique<Tunnel>()),
      catalogue_(std::make_unique<Service>(true)),
      geolocation_(std::make_unique<Service>(false)) {
  if (const auto read = engine::read_json<AnyObject>(catalogue_json); !read) {
    throw std::runtime_error("demo catalogue is not a JSON object: " + read.error());
  }
  const std::string envelope = engine::JsonWriter()
                                   .begin_object()
                                   .key("ret")
                                   .value("200")
                                   .key("data")
                                   .value(catalogue_json)
                                   .key("actionId")
                                   .value("30008")
                                   .end_object()
                                   .take();
  catalogue_->server.Post("/", [envelope](const httplib::Request&, httplib::Response& res) {
    res.set_content(envelope, "application/json");
  });
  geolocation_->server.Get("/json/", [tunnel = tunnel_.get()](const httplib::Request&, httplib::Response& res) {
    std::optional<DemoTunnel> open;
    {
      const std::lock_guard lock(tunnel->mutex);
      open = tunnel->open;
    }
    res.set_content(demo_location_json(open), "application/json");
  });
  catalogue_->start("catalogue");
  geolocation_->start("geolocation");
}

DemoServices::~DemoServices() = default;

std::string DemoServices::read_catalogue_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error(path + ": cannot be read: " + std::strerror(errno));
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DemoServices::catalogue_url() const { return "https://127.0.0.1:" + std::to_string(catalogue_->port) + "/"; }

const std::string& DemoServices::trust_anchor_pem() const { return catalogue_->certificate->pem(); }

void DemoServices::set_tunnel(std::optional<DemoTunnel> tunnel) {
  const std::lock_guard lock(tunnel_->mutex);
  tunnel_->open = std::move(tunnel);
}

std::string DemoServices::geolocation_url() const {
  return "http://127.0.0.1:" + std::to_string(geolocation_->port) + "/json/";
}

}  // namespace platform
