/*
 * Builds the JSON text a geolocation lookup returns for the current tunnel state. The tunnel's
 * country code is looked up in a fixed table of capitals, and that row, or the home place when
 * there is no match, fills the location members. The public address is chosen together with the
 * place, so a country outside the table gives the home address as well as the home location. The
 * tables are constant and the functions keep no state, so concurrent calls do not affect each
 * other.
 */
#include "platform/demo/demo_places.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "engine/json/json_writer.hpp"

namespace platform {
namespace {

// One row of location data. Rows are filled by position, so the field order must match the
// initialisers below; swapping two of the text fields would still compile. The views point at
// string literals, which live as long as the program. Southern latitudes and western longitudes
// are negative, as in Buenos Aires at -34.6037, -58.3816.
struct Place {
  std::string_view code;
  std::string_view country;
  std::string_view region;
  std::string_view city;
  std::string_view timezone;
  double lat;
  double lon;
};

// The capital of every country of the demo catalogue.
constexpr Place kCapitals[] = {
    {"AE", "United Arab Emirates", "Abu Dhabi", "Abu Dhabi", "Asia/Dubai", 24.4539, 54.3773},
    {"AR", "Argentina", "Buenos Aires F.D.", "Buenos Aires", "America/Argentina/Buenos_Aires", -34.6037, -58.3816},
    {"AT", "Austria", "Vienna", "Vienna", "Europe/Vienna", 48.2082, 16.3738},
    {"AU", "Australia", "Australian Capital Territory", "Canberra", "Australia/Sydney", -35.2809, 149.13},
    {"BE", "Belgium", "Brussels Capital", "Brussels", "Europe/Brussels", 50.8503, 4.3517},
    {"BR", "Brazil", "Federal District", "Brasilia", "America/Sao_Paulo", -15.7939, -47.8828},
    {"CA", "Canada", "Ontario", "Ottawa", "America/Toronto", 45.4215, -75.6972},
    {"CH", "Switzerland", "Bern", "Bern", "Europe/Zurich", 46.948, 7.4474},
    {"CZ", "Czechia", "Prague", "Prague", "Europe/Prague", 50.0755, 14.4378},
    {"DE", "Germany", "Berlin", "Berlin", "Europe/Berlin", 52.52, 13.405},
    {"DK", "Denmark", "Capital Region", "Copenhagen", "Europe/Copenhagen", 55.6761, 12.5683},
    {"EE", "Estonia", "Harju County", "Tallinn", "Europe/Tallinn", 59.437, 24.7536},
    {"ES", "Spain", "Madrid", "Madrid", "Europe/Madrid", 40.4168, -3.7038},
    {"FI", "Finland", "Uusimaa", "Helsinki", "Europe/Helsinki", 60.1699, 24.9384},
    {"FR", "France", "Ile-de-France", "Paris", "Europe/Paris", 48.8566, 2.3522},
    {"GB", "United Kingdom", "England", "London", "Europe/London", 51.5074, -0.1278},
    {"HK", "Hong Kong", "Central and Western", "Hong Kong", "Asia/Hong_Kong", 22.3193, 114.1694},
    {"HU", "Hungary", "Budapest", "Budapest", "Europe/Budapest", 47.4979, 19.0402},
    {"IE", "Ireland", "Leinster", "Dublin", "Europe/Dublin", 53.3498, -6.2603},
    {"IL", "Israel", "Jerusalem", "Jerusalem", "Asia/Jerusalem", 31.7683, 35.2137},
    {"IN", "India", "Delhi", "New Delhi", "Asia/Kolkata", 28.6139, 77.209},
    {"IT", "Italy", "Lazio", "Rome", "Europe/Rome", 41.9028, 12.4964},
    {"JP", "Japan", "Tokyo", "Tokyo", "Asia/Tokyo", 35.6762, 139.6503},
    {"KR", "South Korea", "Seoul", "Seoul", "Asia/Seoul", 37.5665, 126.978},
    {"MX", "Mexico", "Mexico City", "Mexico City", "America/Mexico_City", 19.4326, -99.1332},
    {"NL", "Netherlands", "North Holland", "Amsterdam", "Europe/Amsterdam", 52.3676, 4.9041},
    {"NO", "Norway", "Oslo", "Oslo", "Europe/Oslo", 59.9139, 10.7522},
    {"PL", "Poland", "Mazovia", "Warsaw", "Europe/Warsaw", 52.2297, 21.0122},
    {"PT", "Portugal", "Lisbon", "Lisbon", "Europe/Lisbon", 38.7223, -9.1393},
    {"RO", "Romania", "Bucharest", "Bucharest", "Europe/Bucharest", 44.4268, 26.1025},
    {"SE", "Sweden", "Stockholm", "Stockholm", "Europe/Stockholm", 59.3293, 18.0686},
    {"SG", "Singapore", "Central Singapore", "Singapore", "Asia/Singapore", 1.3521, 103.8198},
    {"TR", "Turkey", "Ankara", "Ankara", "Europe/Istanbul", 39.9334, 32.8597},
    {"TW", "Taiwan", "Taipei City", "Taipei", "Asia/Taipei", 25.033, 121.5654},
    {"US", "United States", "District of Columbia", "Washington", "America/New_York", 38.9072, -77.0369},
    {"ZA", "South Africa", "Gauteng", "Pretoria", "Africa/Johannesburg", -25.7479, 28.2293},
};

// Kept apart from the table although it shares the code DE with Berlin: a tunnel to Germany
// therefore still moves the answer from Frankfurt am Main to Berlin.
constexpr Place kHome{"DE", "Germany", "Hesse", "Frankfurt am Main", "Europe/Berlin", 50.1109, 8.6821};
// Also given when the tunnel's country is known but its address is empty.
constexpr std::string_view kHomeAddress = "203.0.113.7";

// Finds the row for a country code by a linear scan. "de" becomes "DE" and gives the Berlin row,
// while an empty or unlisted code gives null. The result points into the static table, so the
// caller must not free it.
const Place* capital_of(std::string_view code) {
  std::string upper(code);
  // The table's codes are upper case and compared exactly, so the input is raised first. The
  // unsigned char parameter matters because std::toupper is undefined for negative values other
  // than EOF, which a plain char can hold.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  const auto it = std::find_if(std::begin(kCapitals), std::end(kCapitals), [&](const Place& p) { return p.code == upper; });
  return it == std::end(kCapitals) ? nullptr : &*it;
}

}  // namespace

std::string demo_location_json(const std::optional<DemoTunnel>& tunnel) {
  const Place* place = tunnel ? capital_of(tunnel->country) : nullptr;
  // This must run before the fallback below replaces a null place, or an unlisted country would
  // show the server's address with the home location. The view may refer to the caller's tunnel,
  // which outlives its use here.
  const std::string_view address = place != nullptr && !tunnel->address.empty() ? tunnel->address : kHomeAddress;
  if (place == nullptr) {
    place = &kHome;
  }
  engine::JsonWriter out;
  out.begin_object()
      .key("status").value(std::string_view("success"))
      .key("country").value(place->country)
      .key("countryCode").value(place->code)
      .key("regionName").value(place->region)
      .key("city").value(place->city)
      .key("lat").value(place->lat)
      .key("lon").value(place->lon)
      .key("timezone").value(place->timezone)
      .key("isp").value(std::string_view("Demo Networks"))
      .key("org").value(std::string_view("Demo Networks"))
      .key("as").value(std::string_view("AS64500 Demo Networks"))
      .key("query").value(address)
      .end_object();
  return out.take();
}

}  // namespace platform
