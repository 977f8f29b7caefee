// The deployment settings (the `--config` file): catalogue endpoint and request body, geolocation endpoint,
// map tiles and zoom, an extra TLS trust anchor and the Java names of the JNI host. Read strictly; every
// member is optional and falls back to the defaults below.
//
//   {"catalogue":   {"url": "https://catalogue.example.net/", "body": " {\"actionId\": 30008,...}"},
//    "geolocation": {"url": "http://geo.example.net/json/"},
//    "map":         {"tiles": "", "zoom": 3},
//    "http":        {"ca_file": ""},
//    "jni":         {"class": "", "field": ""},
//    "notices":     {"still_connecting_seconds": 30}}
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

/// The catalogue request body sent when the settings name none: 47 characters, a leading space and no line
/// end. The application identifier at the catalogue service is the "appid" inside it; a deployment puts its
/// own identifier there by giving the whole body.
inline constexpr std::string_view kDefaultCatalogueBody = " {\"actionId\": 30008,\"data\":{\"appid\":\"3D8A60C\"}}";

/// Highest map zoom level accepted (the deepest level XYZ tile servers commonly serve).
inline constexpr std::int32_t kMaxMapZoom = 19;

struct DeploymentSettings {
  /// The catalogue endpoint (an https:// URL); absent means the built-in loopback demo service.
  std::optional<std::string> catalogue_url;
  /// The catalogue request body, sent byte for byte.
  std::string catalogue_body{kDefaultCatalogueBody};
  /// The IP-geolocation endpoint including its "/json/" path; absent means the built-in demo service.
  std::optional<std::string> geolocation_url;
  /// XYZ tile URL template with {z}, {x} and {y}; empty means the built-in offline world map.
  std::string map_tiles;
  /// Start zoom of the map, 0 to kMaxMapZoom.
  std::int32_t map_zoom = 3;
  /// PEM file of an extra trusted certificate (relative paths are taken from the settings file's folder);
  /// empty for the system trust store only. TLS verification is never turned off.
  std::string http_ca_file;
  /// Fully qualified Java player class (dots) and its static field holding the activity; empty for the
  /// project's own defaults.
  std::string jni_class;
  std::string jni_field;
  /// Seconds of connecting after which the user is told it is still connecting; above 0.
  double still_connecting_seconds = 30.0;
};

/// A settings file that cannot be used; what() is one line naming the file and the member, e.g.
/// "settings.json: catalogue.url: expected a string or null, got 5".
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads the settings file at `path`. Throws SettingsError when it cannot be read, is not a JSON object of
/// the form above, or holds a value that cannot be used (a catalogue URL that is not https://, a geolocation
/// URL that is not http:// or https://, an empty body, a tile template without {z}, {x} and {y}, a zoom
/// out of range, a still-connecting time that is not above 0).
DeploymentSettings read_deployment_settings(const std::string& path);

/// Reads settings from `text`; `file_name` names the source in errors. A relative `http.ca_file` is taken
/// from `base_dir` (unchanged when that is empty).
DeploymentSettings parse_deployment_settings(std::string_view text, const std::string& file_name,
                                             const std::string& base_dir = {});
