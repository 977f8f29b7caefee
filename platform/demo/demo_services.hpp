// Loopback stand-ins for the two web services the app talks to, for the demo run (no `--config`): a
// catalogue service over HTTPS, with a certificate made at start and trusted only by the run that is handed
// it, and an IP-geolocation service over plain HTTP, both on 127.0.0.1 with ports picked by the OS, so the
// demo goes through the same HTTP client, TLS verification and request component as a deployment does.
//
// Implemented features:
//  - Catalogue: a POST to "/" (any body) answers 200 with the envelope
//    {"ret":"200","data":"<the catalogue JSON text as a string>","actionId":"30008"}.
//  - Geolocation: a GET of "/json/" answers 200 with a location object (status, country, countryCode,
//    regionName, city, lat, lon, timezone, query, ...): home without a tunnel, the capital of the tunnel
//    server's country with one (platform/demo/demo_places.hpp). The demo host tells it of the tunnel.
//  - Anything else answers 404.
// The servers run on their own threads (the HTTP library's); they read data fixed at construction and the
// tunnel, which is guarded.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/demo/demo_module.hpp"
#include "platform/demo/demo_places.hpp"

namespace platform {

class DemoServices final : public DemoEndpoints {
 public:
  /// Starts both services serving `catalogue_json` (the catalogue object, as in assets/demo/catalogue.json).
  /// Throws std::runtime_error with one line when the text is not a JSON object or a port cannot be bound.
  explicit DemoServices(const std::string& catalogue_json);
  /// Stops both services and waits for their threads.
  ~DemoServices() override;
  DemoServices(const DemoServices&) = delete;
  DemoServices& operator=(const DemoServices&) = delete;

  /// Reads a catalogue file; throws std::runtime_error with one line naming the file when it cannot be read.
  static std::string read_catalogue_file(const std::string& path);

  /// "https://127.0.0.1:<port>/": the catalogue endpoint.
  std::string catalogue_url() const override;
  /// The catalogue service's certificate (PEM): the trust anchor its HTTPS needs.
  const std::string& trust_anchor_pem() const override;
  /// "http://127.0.0.1:<port>/json/": the geolocation endpoint.
  std::string geolocation_url() const override;
  /// The tunnel the host holds open from now on, or none; the geolocation answers follow it. Safe from
  /// any thread.
  void set_tunnel(std::optional<DemoTunnel> tunnel) override;

 private:
  struct Tunnel;
  struct Service;
  // The tunnel first, so that it outlasts the service threads that read it.
  std::unique_ptr<Tunnel> tunnel_;
  std::unique_ptr<Service> catalogue_;
  std::unique_ptr<Service> geolocation_;
};

}  // namespace platform
