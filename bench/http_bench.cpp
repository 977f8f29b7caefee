// A new HTTP client's first HTTPS request to the demo catalogue service on loopback, trusting the service's
// own anchor on top of the system store: CPU of the polling thread (connection, handshake, verification,
// answer) with the system store as the hashed CA directory, against the system bundle read whole, as a
// store without such a directory is. Each request sets up a new connection, as the catalogue, location
// and map requests of a run each do. And the program's path: the same request through a new HTTP worker
// (this program run again), from the request to its answer in wall time, the worker's start included, the
// worker's leaving not.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/demo/demo_services.hpp"
#include "platform/http/curl_http_client.hpp"
#include "platform/http/http_worker.hpp"

namespace {

// Debian's system bundle, which the hashed directory beside it is made from.
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

/// The demo catalogue service and the request each benchmark sends it.
struct CatalogueService {
  platform::DemoServices services{read_catalogue()};
  engine::HttpRequest request;

  CatalogueService() {
    request.method = engine::HttpRequest::Method::post;
    request.url = services.catalogue_url();
    request.body = "{}";
  }

  static std::string read_catalogue() {
    std::ifstream in(std::filesystem::path(VPNUI_SOURCE_DIR) / "assets/demo/catalogue.json");
    std::stringstream catalogue;
    catalogue << in.rdbuf();
    return catalogue.str();
  }
};

/// Polls until the one request is done; false, with the benchmark told why, when it failed.
bool answered(benchmark::State& state, engine::HttpClient& client, std::vector<engine::HttpClient::Completion>& done) {
  done.clear();
  while (done.empty()) {
    client.poll(done);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  if (done[0].result.failed) {
    state.SkipWithError(("the request failed: " + done[0].result.text).c_str());
    return false;
  }
  return true;
}

void BM_HttpsFirstRequestOfAClient(benchmark::State& state) {
  const bool whole_bundle = state.range(0) == 1;
  state.SetLabel(whole_bundle ? "system bundle read whole" : "hashed system directory");
  if (whole_bundle && !std::filesystem::exists(kSystemBundle)) {
    state.SkipWithError("no system bundle at /etc/ssl/certs/ca-certificates.crt");
    return;
  }
  CatalogueService service;
  platform::CurlHttpSettings settings;
  settings.ca_pem = service.services.trust_anchor_pem();
  if (whole_bundle) {
    settings.system_ca_file = kSystemBundle;
  }
  std::vector<engine::HttpClient::Completion> done;
  for (auto _ : state) {
    platform::CurlHttpClient client(settings);
    client.start(service.request);
    if (!answered(state, client, done)) {
      break;
    }
  }
}
BENCHMARK(BM_HttpsFirstRequestOfAClient)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

void BM_HttpsFirstRequestOfAWorker(benchmark::State& state) {
  CatalogueService service;
  platform::CurlHttpSettings settings;
  settings.ca_pem = service.services.trust_anchor_pem();
  std::vector<engine::HttpClient::Completion> done;
  for (auto _ : state) {
    std::optional<platform::WorkerHttpClient> client(std::in_place, settings);
    client->start(service.request);
    if (!answered(state, *client, done)) {
      break;
    }
    state.PauseTiming();
    client.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HttpsFirstRequestOfAWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
