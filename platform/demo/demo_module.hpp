// The loopback demo services as the program meets them: the services and the libraries they bring (the
// HTTP server library, OpenSSL for the certificate) live in a shared object of their own, which exports a
// DemoModule under kDemoModuleEntry. A run whose settings name both endpoints never loads it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/demo/demo_places.hpp"

namespace platform {

/// Running demo services (platform/demo/demo_services.hpp): their endpoints and the tunnel they follow.
class DemoEndpoints {
 public:
  virtual ~DemoEndpoints() = default;
  /// "https://127.0.0.1:<port>/": the catalogue endpoint.
  virtual std::string catalogue_url() const = 0;
  /// The catalogue service's certificate (PEM): the trust anchor its HTTPS needs.
  virtual const std::string& trust_anchor_pem() const = 0;
  /// "http://127.0.0.1:<port>/json/": the geolocation endpoint.
  virtual std::string geolocation_url() const = 0;
  /// The tunnel the host holds open from now on, or none. Safe from any thread.
  virtual void set_tunnel(std::optional<DemoTunnel> tunnel) = 0;
};

struct DemoModule {
  /// Starts the services with the catalogue file's text; throws std::runtime_error with one line naming
  /// the file when it cannot be read, or the fault when the services cannot start.
  std::unique_ptr<DemoEndpoints> (*start)(const std::filesystem::path& catalogue_file);
};

/// The name of the module's DemoModule.
inline constexpr const char* kDemoModuleEntry = "vpnui_demo_module";

}  // namespace platform
