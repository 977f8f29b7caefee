/*
 * Starts the demo's two local services inside the test process and talks to them over real sockets
 * through the curl client. A test builds the services from the sample catalogue, asks them for
 * their URLs and their certificate, sends a request with fetch() and parses the answer into the
 * small structs below. The services answer from construction to destruction, so the object has to
 * outlive each fetch that expects an answer. A tunnel set on them stays in force for later
 * geolocation answers until it is replaced or cleared.
 */
#include "platform/demo/demo_services.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/json/json_reader.hpp"
#include "platform/http/curl_http_client.hpp"

namespace {

using namespace std::chrono_literals;

// The answer shapes as the app reads them, declared here so this layer's test needs nothing from the app.
struct Entry {
  std::optional<std::string> c;
  std::optional<std::string> i;
  // Not optional, so an unset value shows as 0; the catalogue test asks for more than 0 and the
  // default cannot pass there.
  std::int32_t p = 0;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("c", &Entry::c), engine::json_field("i", &Entry::i),
                      engine::json_field("p", &Entry::p)};
  }
  // Compares all three members, so an entry that differs from the recommended one in p alone does
  // not count as that entry.
  bool operator==(const Entry&) const = default;
};
struct Catalogue {
  std::optional<std::vector<Entry>> nodes;
  std::optional<Entry> recommend;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("nodes", &Catalogue::nodes),
                      engine::json_field("recommend", &Catalogue::recommend)};
  }
};
struct Envelope {
  // The catalogue travels in data as text, not as a nested object: reading the envelope undoes one
  // level of escaping, and the result is JSON to be parsed once more.
  std::optional<std::string> ret, data, actionId;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("ret", &Envelope::ret), engine::json_field("data", &Envelope::data),
                      engine::json_field("actionId", &Envelope::actionId)};
  }
};
struct Location {
  std::optional<std::string> status, country, regionName, city, timezone, query;
  double lat = 0;
  double lon = 0;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("status", &Location::status),
                      engine::json_field("country", &Location::country),
                      engine::json_field("regionName", &Location::regionName),
                      engine::json_field("city", &Location::city),
                      engine::json_field("timezone", &Location::timezone),
                      engine::json_field("query", &Location::query),
                      engine::json_field("lat", &Location::lat),
                      engine::json_field("lon", &Location::lon)};
  }
};

// Reads the file anew on each call. VPNUI_SOURCE_DIR has to come from the build.
std::string demo_catalogue() {
  return platform::DemoServices::read_catalogue_file(std::string(VPNUI_SOURCE_DIR) + "/assets/demo/catalogue.json");
}

/// Fetches with `anchor` (PEM) trusted besides the system bundle.
engine::HttpResult fetch(engine::HttpRequest request, const std::string& anchor = {}) {
  platform::CurlHttpSettings settings;
  settings.ca_pem = anchor;
  // A new client for each call, so neither an open connection nor a trusted certificate carries
  // over from an earlier fetch. The anchor must be in the settings before the client is built from
  // them.
  platform::CurlHttpClient client(settings);
  const engine::HttpClient::Id id = client.start(std::move(request));
  std::vector<engine::HttpClient::Completion> done;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Completions arrive only through poll(), so the loop has to keep calling it; the short sleep
  // keeps it from spinning. The steady clock makes the 10 s limit immune to changes of the system
  // time.
  while (done.empty() && std::chrono::steady_clock::now() < deadline) {
    client.poll(done);
    std::this_thread::sleep_for(1ms);
  }
  // Running out of time throws, which fails the test, while a refused connection or certificate
  // comes back as a result with failed set. The empty check goes first because done[0] exists only
  // after a completion.
  if (done.empty() || done[0].id != id) {
    throw std::runtime_error("no answer within 10 s");
  }
  return done[0].result;
}

engine::HttpRequest post(std::string url, std::string body) {
  return {engine::HttpRequest::Method::post,
          std::move(url),
          std::move(body),
          {{"content-type", "application/json;charset=utf-8"}}};
}

TEST(DemoServices, TheCatalogueServiceAnswersInTheEnvelopeWithTheSampleCatalogueAsAString) {
  const std::string catalogue = demo_catalogue();
  platform::DemoServices services(catalogue);
  // The action id goes out as the number 30008 and is expected back as the text "30008". The blank
  // before the opening brace is part of the request and must not disturb its parsing.
  const engine::HttpResult answer =
      fetch(post(services.catalogue_url(), " {\"actionId\": 30008,\"data\":{\"appid\":\"3D8A60C\"}}"),
            services.trust_anchor_pem());
  ASSERT_FALSE(answer.failed) << answer.text;
  // Searching backwards from position 0 can match only at the start, so 0 means "begins with". The
  // raw text is checked because the parsed struct no longer shows the order of the members.
  EXPECT_EQ(answer.text.rfind(R"({"ret":"200","data":")", 0), 0u) << "the envelope's members in their order";
  const auto envelope = engine::read_json<Envelope>(answer.text);
  ASSERT_TRUE(envelope) << envelope.error();
  EXPECT_EQ(envelope->ret, "200");
  EXPECT_EQ(envelope->actionId, "30008");
  // Equal to the file's text to the last byte, line breaks and quotes included, once the reader
  // has undone the escaping.
  EXPECT_EQ(envelope->data, catalogue);
}

TEST(DemoServices, TheCatalogueSpeaksHttpsTrustedOnlyByTheRunHoldingItsCertificate) {
  platform::DemoServices services(demo_catalogue());
  // A second instance from the same catalogue, to show that the certificate belongs to the
  // instance and not to its content.
  platform::DemoServices other(demo_catalogue());
  ASSERT_TRUE(services.catalogue_url().starts_with("https://127.0.0.1:")) << services.catalogue_url();
  EXPECT_NE(services.trust_anchor_pem(), other.trust_anchor_pem());
  const engine::HttpRequest request = post(services.catalogue_url(), "{}");
  EXPECT_FALSE(fetch(request, services.trust_anchor_pem()).failed);
  // Two ways to lack the right anchor: none at all, and the one of the other running instance.
  for (const std::string& anchor : {std::string(), other.trust_anchor_pem()}) {
    const engine::HttpResult refused = fetch(request, anchor);
    EXPECT_TRUE(refused.failed);
    // The text is checked too, since a closed port or a timeout in the transfer would also set
    // failed without showing anything about trust.
    EXPECT_NE(refused.text.find("certificate"), std::string::npos) << refused.text;
  }
}

TEST(DemoServices, TheSampleCatalogueOffersThirtyCountriesSomeTwiceAndRecommendsOneOfItsEntries) {
  const auto catalogue = engine::read_json<Catalogue>(demo_catalogue());
  ASSERT_TRUE(catalogue) << catalogue.error();
  ASSERT_TRUE(catalogue->nodes);
  ASSERT_TRUE(catalogue->recommend);
  std::map<std::string, int> per_country;
  std::set<std::string> addresses;
  for (const Entry& entry : *catalogue->nodes) {
    // Stops the test here, because the lines below dereference both members.
    ASSERT_TRUE(entry.c && entry.i);
    EXPECT_EQ(entry.c->size(), 2u) << *entry.c;
    EXPECT_GT(entry.p, 0);
    EXPECT_TRUE(addresses.insert(*entry.i).second) << "address listed twice: " << *entry.i;
    ++per_country[*entry.c];
  }
  EXPECT_GE(per_country.size(), 30u);
  int shared = 0;
  for (const auto& [country, count] : per_country) {
    // Counts countries, not entries: countries with 3, 1 and 2 entries add 1, 0 and 1, which gives
    // 2.
    shared += count > 1 ? 1 : 0;
  }
  EXPECT_GE(shared, 2) << "several entries in some countries";
  bool listed = false;
  for (const Entry& entry : *catalogue->nodes) {
    listed = listed || entry == *catalogue->recommend;
  }
  EXPECT_TRUE(listed) << "the recommended entry is one of the catalogue's";
}

TEST(DemoServices, TheGeolocationServiceAnswersGetJsonWithAPlausibleLocation) {
  platform::DemoServices services(demo_catalogue());
  EXPECT_EQ(services.geolocation_url().substr(services.geolocation_url().size() - 6), "/json/");
  const engine::HttpResult answer = fetch({engine::HttpRequest::Method::get, services.geolocation_url(), {}, {}});
  ASSERT_FALSE(answer.failed) << answer.text;
  const auto location = engine::read_json<Location>(answer.text);
  ASSERT_TRUE(location) << location.error();
  EXPECT_EQ(location->status, "success");
  // Pointers to the optionals: the first star yields the optional, which is tested for a value
  // before its text is looked at.
  for (const auto* text :
       {&location->country, &location->regionName, &location->city, &location->timezone, &location->query}) {
    EXPECT_TRUE(*text && !(*text)->empty());
  }
  EXPECT_GE(location->lat, -90.0);
  EXPECT_LE(location->lat, 90.0);
  EXPECT_GE(location->lon, -180.0);
  EXPECT_LE(location->lon, 180.0);
  // 0 lies within the range above but is also the struct's default, so this shows that a latitude
  // was really read.
  EXPECT_NE(location->lat, 0.0);
}

TEST(DemoServices, TheLocationIsHomeWithoutATunnelAndTheCapitalOfTheServersCountryWithOne) {
  platform::DemoServices services(demo_catalogue());
  // A lambda with a return value cannot use the ASSERT macros, which return nothing. It records
  // the failure and hands back an empty Location, so the comparisons after it fail as well instead
  // of dereferencing nothing.
  const auto ask = [&] {
    const engine::HttpResult answer = fetch({engine::HttpRequest::Method::get, services.geolocation_url(), {}, {}});
    EXPECT_FALSE(answer.failed) << answer.text;
    const auto location = engine::read_json<Location>(answer.text);
    EXPECT_TRUE(location) << location.error();
    return location ? *location : Location{};
  };
  struct Row {
    const char* name;
    std::optional<platform::DemoTunnel> tunnel;
    const char* city;
    double lat, lon;
    const char* query;
  };
  // The rows share one service and their order matters: the last one shows that clearing the
  // tunnel leads back home after others were set. For an unknown country the query is home's
  // address too, not the one the tunnel was given.
  const Row rows[] = {
      {"no tunnel", std::nullopt, "Frankfurt am Main", 50.1109, 8.6821, "203.0.113.7"},
      {"Japan", platform::DemoTunnel{"jp", "203.0.113.20"}, "Tokyo", 35.6762, 139.6503, "203.0.113.20"},
      {"upper-case code", platform::DemoTunnel{"US", "198.51.100.10"}, "Washington", 38.9072, -77.0369, "198.51.100.10"},
      {"south of the equator", platform::DemoTunnel{"au", "192.0.2.30"}, "Canberra", -35.2809, 149.13, "192.0.2.30"},
      {"a country the demo does not know", platform::DemoTunnel{"xx", "192.0.2.99"}, "Frankfurt am Main", 50.1109, 8.6821,
       "203.0.113.7"},
      {"the tunnel closed again", std::nullopt, "Frankfurt am Main", 50.1109, 8.6821, "203.0.113.7"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    services.set_tunnel(row.tunnel);
    const Location location = ask();
    EXPECT_EQ(location.status, "success");
    EXPECT_EQ(location.city, row.city);
    EXPECT_DOUBLE_EQ(location.lat, row.lat);
    EXPECT_DOUBLE_EQ(location.lon, row.lon);
    EXPECT_EQ(location.query, row.query);
  }
  // Every capital of the catalogue's countries is a place of its own.
  const auto catalogue = engine::read_json<Catalogue>(demo_catalogue());
  ASSERT_TRUE(catalogue && catalogue->nodes);
  for (const Entry& entry : *catalogue->nodes) {
    ASSERT_TRUE(entry.c);
    SCOPED_TRACE(*entry.c);
    // The query alone tells the two cases apart: a known country answers with the address given
    // here, an unknown one with home's, as in the "xx" row above.
    services.set_tunnel(platform::DemoTunnel{*entry.c, "192.0.2.1"});
    EXPECT_EQ(ask().query, "192.0.2.1") << "a capital, not home";
  }
}

TEST(DemoServices, OtherRequestsAreRefusedAndStoppingClosesBothPorts) {
  // Declared outside the block, so that the URLs remain after the services are gone.
  std::string catalogue_url;
  std::string geolocation_url;
  {
    platform::DemoServices services(demo_catalogue());
    catalogue_url = services.catalogue_url();
    geolocation_url = services.geolocation_url();
    // Cutting the five characters of "json/" leaves the root of the geolocation service, which
    // must not be the catalogue's URL.
    EXPECT_NE(catalogue_url, geolocation_url.substr(0, geolocation_url.size() - 5));
    const std::string& anchor = services.trust_anchor_pem();
    // The wrong method on either service and an unknown path all give 404. The catalogue requests
    // need the anchor even so, because without it the certificate check would fail before any HTTP
    // status came back.
    EXPECT_EQ(fetch({engine::HttpRequest::Method::get, catalogue_url, {}, {}}, anchor).text, "HTTP 404");
    EXPECT_EQ(fetch(post(geolocation_url, "{}")).text, "HTTP 404");
    EXPECT_EQ(fetch({engine::HttpRequest::Method::get, catalogue_url + "json/", {}, {}}, anchor).text, "HTTP 404");
  }
  for (const std::string& url : {catalogue_url, geolocation_url}) {
    // No anchor is needed here: with the port closed, the connection fails before any certificate
    // is exchanged.
    const engine::HttpResult after = fetch(post(url, "{}"));
    EXPECT_TRUE(after.failed) << url << " still answers";
    EXPECT_NE(after.text.find("Failed to connect"), std::string::npos) << after.text;
  }
}

TEST(DemoServices, ACatalogueThatIsNotAJsonObjectIsRefusedWithOneLine) {
  // Covers no text, valid JSON of another kind, an object cut short and text that is no JSON. The
  // constructor itself must throw, so the line after it is reached only when the text was
  // accepted.
  for (const char* text : {"", "[1]", "{\"nodes\":[", "not json"}) {
    SCOPED_TRACE(text);
    try {
      platform::DemoServices services(text);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      // Only the beginning is fixed; what follows the colon may differ from case to case.
      EXPECT_EQ(std::string(e.what()).rfind("demo catalogue is not a JSON object: ", 0), 0u) << e.what();
    }
  }
  try {
    platform::DemoServices::read_catalogue_file("/nonexistent/catalogue.json");
    ADD_FAILURE() << "read a missing file";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("/nonexistent/catalogue.json: cannot be read", 0), 0u) << e.what();
  }
}

}  // namespace
