// Where the demo's geolocation service says the device is: at home (Frankfurt am Main) without a tunnel,
// and in the capital of the tunnel server's country with one, as a VPN would make a real service answer.
// The answer has the members a geolocation service sends (status, country, countryCode, regionName, city,
// lat, lon, timezone, query, ...).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The tunnel the demo host holds open: the server entry's country code ("de", any case) and address.
struct DemoTunnel {
  std::string country;
  std::string address;
};

/// The geolocation answer for `tunnel`: home when there is none or its country is not one the demo
/// catalogue holds, else that country's capital with the server's address as the public one.
std::string demo_location_json(const std::optional<DemoTunnel>& tunnel);

}  // namespace platform
