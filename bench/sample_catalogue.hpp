// A sample catalogue answer for benchmarks: the envelope the catalogue server sends, with a catalogue of
// `entries` servers as an escaped string in `data` (2,000 entries make about 386 KB). The same entries
// come out on every call, so figures compare across runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "engine/json/json_writer.hpp"

namespace bench {

/// The catalogue text: {"nodes":[{"c":"de","i":"10.0.0.1","p":443,...},...],"recommend":{...}}. Besides
/// c, i and p each entry carries the members a catalogue server sends for its own use (city, host name,
/// load, protocols, ping, a flag), which the app's reader skips; a few city names are outside ASCII.
inline std::string sample_catalogue(std::size_t entries = 2000) {
  struct Place {
    const char* country;
    const char* city;
    const char* code;
  };
  static constexpr Place kPlaces[] = {
      {"de", "Frankfurt am Main", "fra"},
      {"us", "Ashburn", "iad"},
      {"gb", "London", "lon"},
      {"fr", "Paris", "par"},
      {"nl", "Amsterdam", "ams"},
      {"ch", "Z\xC3\xBCrich", "zrh"},
      {"jp", "\xE6\x9D\xB1\xE4\xBA\xAC", "tyo"},
      {"sg", "Singapore", "sin"},
      {"br", "S\xC3\xA3o Paulo", "sao"},
      {"ee", "Tallinn", "tll"},
      {"ca", "Toronto", "yyz"},
      {"au", "Sydney", "syd"},
  };
  static constexpr int kPorts[] = {443, 1194, 8443, 51820, 500};
  auto write_entry = [](engine::JsonWriter& out, std::size_t n) {
    const Place& place = kPlaces[n % std::size(kPlaces)];
    const std::string address = "10." + std::to_string(n / 65536 % 256) + "." + std::to_string(n / 256 % 256) + "." +
                                std::to_string(n % 256 + 1);
    const std::string host =
        std::string(place.country) + "-" + place.code + "-" + std::to_string(1000 + n) + ".nodes.example.net";
    out.begin_object().key("c").value(place.country).key("i").value(address).key("p").value(kPorts[n % 5]);
    out.key("city")
        .value(place.city)
        .key("host")
        .value(host)
        .key("load")
        .value(static_cast<std::int32_t>(n * 37 % 100));
    out.key("proto").begin_array().value("udp").value("tcp").value("ikev2").end_array();
    out.key("ping").value(12.5 + static_cast<double>(n % 97) * 1.25).key("premium").value(n % 7 == 0).end_object();
  };
  engine::JsonWriter out;
  out.begin_object().key("nodes").begin_array();
  for (std::size_t n = 0; n < entries; ++n) {
    write_entry(out, n);
  }
  out.end_array().key("recommend");
  write_entry(out, 0);
  return out.end_object().take();
}

/// The answer envelope: {"ret":"200","data":"<sample_catalogue(entries) as a JSON string>","actionId":"30008"}.
inline std::string sample_catalogue_answer(std::size_t entries = 2000) {
  return engine::JsonWriter()
      .begin_object()
      .key("ret")
      .value("200")
      .key("data")
      .value(sample_catalogue(entries))
      .key("actionId")
      .value("30008")
      .end_object()
      .take();
}

}  // namespace bench
