// A new HTTP client's first HTTPS request to the demo catalogue service on loopback, trusting the service's
// own anchor on top of the system store: CPU of the polling thread (connection, handshake, verification,
// answer) with the system store as the hashed CA directory, against the system bundle read whole, as a
// store without such a directory is. Each request sets up a new connection, as the catalogue, location
// and map requests of a run each do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/demo/demo_services.hpp"
#include "platform/http/curl_http_client.hpp"

namespace {

// Debian's system bundle, which the hashed directory beside it is made from.
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

void BM_HttpsFirstRequestOfAClient(benchmark::State& state) {
  const bool whole_bundle = state.range(0) == 1;
  state.SetLabel(whole_bundle ? "system bundle read whole" : "hashed system directory");
  if (whole_bundle && !std::filesystem::exists(kSystemBundle)) {
    state.SkipWithError("no system bundle at /etc/ssl/certs/ca-certificates.crt");
    return;
  }
  std::ifstream in(std::filesystem::path(VPNUI_SOURCE_DIR) / "assets/demo/catalogue.json");
  std::stringstream catalogue;
  catalogue << in.rdbuf();
  platform::DemoServices services(catalogue.str());
  platform::CurlHttpSettings settings;
  settings.ca_pem = services.trust_anchor_pem();
  if (whole_bundle) {
    settings.system_ca_file = kSystemBundle;
  }
  engine::HttpRequest request;
  request.method = engine::HttpRequest::Method::post;
  request.url = services.catalogue_url();
  request.body = "{}";
  std::vector<engine::HttpClient::Completion> done;
  for (auto _ : state) {
    platform::CurlHttpClient client(settings);
    client.start(request);
    done.clear();
    while (done.empty()) {
      client.poll(done);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (done[0].result.failed) {
      state.SkipWithError(("the request failed: " + done[0].result.text).c_str());
      break;
    }
  }
}
BENCHMARK(BM_HttpsFirstRequestOfAClient)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

}  // namespace
