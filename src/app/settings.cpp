/*
 * Turns the JSON text of a settings file into checked deployment settings. The section structs
 * mirror the file and are filled by the strict reader; the parser then copies each section that is
 * present over the defaults, checking values as it goes, and the first fault ends the parse with a
 * SettingsError. Reading from a path only adds loading the file and passing its folder as the base
 * for relative paths, so both entry points keep the same rules.
 */
#include "src/app/settings.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <tuple>

#include "engine/core/bounded_file.hpp"
#include "engine/json/json_reader.hpp"
#include "engine/json/json_writer.hpp"
#include "engine/text/printable.hpp"

namespace {

// The file's shape, on the strict reader: absent members and nulls stay empty and take the defaults; a
// member not listed here, or one given twice, is refused at every level.
struct CatalogueSection {
  static constexpr bool json_exact_members = true;
  std::optional<std::string> url;
  std::optional<std::string> body;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("url", &CatalogueSection::url),
                      engine::json_field("body", &CatalogueSection::body)};
  }
};

struct GeolocationSection {
  static constexpr bool json_exact_members = true;
  std::optional<std::string> url;
  static constexpr auto json_fields() { return std::tuple{engine::json_field("url", &GeolocationSection::url)}; }
};

struct MapSection {
  static constexpr bool json_exact_members = true;
  std::optional<std::string> tiles;
  // An empty map section copies this 3 into the settings, while a missing one leaves the 3 of
  // DeploymentSettings, so the two defaults have to agree.
  std::int32_t zoom = 3;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("tiles", &MapSection::tiles), engine::json_field("zoom", &MapSection::zoom)};
  }
};

struct HttpSection {
  static constexpr bool json_exact_members = true;
  std::optional<std::string> ca_file;
  static constexpr auto json_fields() { return std::tuple{engine::json_field("ca_file", &HttpSection::ca_file)}; }
};

struct JniSection {
  static constexpr bool json_exact_members = true;
  std::optional<std::string> java_class;
  std::optional<std::string> field;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("class", &JniSection::java_class),
                      engine::json_field("field", &JniSection::field)};
  }
};

struct NoticesSection {
  static constexpr bool json_exact_members = true;
  // Has to agree with the default in DeploymentSettings, for the same reason as the map zoom.
  double still_connecting_seconds = 30.0;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("still_connecting_seconds", &NoticesSection::still_connecting_seconds)};
  }
};

struct SettingsFile {
  static constexpr bool json_exact_members = true;
  std::optional<CatalogueSection> catalogue;
  std::optional<GeolocationSection> geolocation;
  std::optional<MapSection> map;
  std::optional<HttpSection> http;
  std::optional<JniSection> jni;
  std::optional<NoticesSection> notices;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("catalogue", &SettingsFile::catalogue),
                      engine::json_field("geolocation", &SettingsFile::geolocation),
                      engine::json_field("map", &SettingsFile::map), engine::json_field("http", &SettingsFile::http),
                      engine::json_field("jni", &SettingsFile::jni),
                      engine::json_field("notices", &SettingsFile::notices)};
  }
};

// Names, values and paths in the line come from outside: it is kept one line and free of terminal controls.
[[noreturn]] void refuse(const std::string& file_name, const std::string& member, const std::string& fault) {
  // With a member the line reads "settings.json: map.zoom: expected a zoom level..."; without one,
  // for faults of the file as a whole, the middle part is dropped.
  throw SettingsError(engine::escape_controls(file_name + ": " + (member.empty() ? fault : member + ": " + fault)));
}

bool has_scheme(const std::string& url, std::string_view scheme) {
  return url.size() > scheme.size() && std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
           // std::tolower is undefined for negative values other than EOF, which a plain char
           // holding a non-ASCII byte can be, hence the cast.
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

// Returns only when the scheme fits; otherwise it throws, so callers can store the URL straight
// after the call.
void check_url(const std::string& file_name, const std::string& member, const std::string& url, bool https_only) {
  const bool ok = has_scheme(url, "https://") || (!https_only && has_scheme(url, "http://"));
  if (!ok) {
    refuse(file_name, member,
           std::string(https_only ? "expected an https:// URL" : "expected an http:// or https:// URL") + ", got \"" +
               url + "\"");
  }
}

}  // namespace

DeploymentSettings parse_deployment_settings(std::string_view text, const std::string& file_name,
                                             const std::string& base_dir) {
  const engine::Result<SettingsFile> read = engine::read_json<SettingsFile>(text);
  if (!read) {
    refuse(file_name, "", read.error());
  }
  const SettingsFile& file = *read;
  DeploymentSettings settings;
  if (file.catalogue) {
    if (file.catalogue->url) {
      check_url(file_name, "catalogue.url", *file.catalogue->url, true);
      settings.catalogue_url = file.catalogue->url;
    }
    if (file.catalogue->body) {
      // An absent body keeps the default one, but an empty string is refused rather than treated
      // as absent.
      if (file.catalogue->body->empty()) {
        refuse(file_name, "catalogue.body", "the request body is empty");
      }
      settings.catalogue_body = *file.catalogue->body;
    }
  }
  if (file.geolocation && file.geolocation->url) {
    check_url(file_name, "geolocation.url", *file.geolocation->url, false);
    settings.geolocation_url = file.geolocation->url;
  }
  if (file.map) {
    // Absent and empty tiles both give an empty template, which the placeholder test below lets
    // through.
    settings.map_tiles = file.map->tiles.value_or("");
    for (const char* placeholder : {"{z}", "{x}", "{y}"}) {
      if (!settings.map_tiles.empty() && settings.map_tiles.find(placeholder) == std::string::npos) {
        refuse(file_name, "map.tiles", std::string("the tile template has no ") + placeholder);
      }
    }
    // Both ends are allowed: 0 and 19 pass, -1 and 20 are refused.
    if (file.map->zoom < 0 || file.map->zoom > kMaxMapZoom) {
      refuse(
          file_name, "map.zoom",
          "expected a zoom level from 0 to " + std::to_string(kMaxMapZoom) + ", got " + std::to_string(file.map->zoom));
    }
    settings.map_zoom = file.map->zoom;
  }
  if (file.http && file.http->ca_file && !file.http->ca_file->empty()) {
    const std::filesystem::path ca_file(*file.http->ca_file);
    // With the base folder "/etc/app", "ca.pem" becomes "/etc/app/ca.pem"; an absolute path is
    // kept, as is a relative one when there is no base folder.
    settings.http_ca_file = ca_file.is_relative() && !base_dir.empty()
                                ? (std::filesystem::path(base_dir) / ca_file).string()
                                : ca_file.string();
  }
  if (file.jni) {
    settings.jni_class = file.jni->java_class.value_or("");
    settings.jni_field = file.jni->field.value_or("");
  }
  if (file.notices) {
    const double seconds = file.notices->still_connecting_seconds;
    // The negated comparison refuses NaN along with 0 and negative numbers; testing for `seconds
    // <= 0.0` would let NaN through.
    if (!(seconds > 0.0)) {
      // std::to_string prints six decimals and would show -0.0000001 as -0.000000, so the JSON
      // writer formats the number instead.
      engine::JsonWriter number;
      number.value(seconds);
      refuse(file_name, "notices.still_connecting_seconds", "expected a number of seconds above 0, got " + number.take());
    }
    settings.still_connecting_seconds = seconds;
  }
  return settings;
}

DeploymentSettings read_deployment_settings(const std::string& path) {
  std::string text;
  try {
    text = engine::read_bounded_file(path);
  } catch (const engine::FileReadError& e) {
    // An unreadable file ends in the same error type as a bad value, so callers need to handle
    // only SettingsError for both.
    refuse(path, "", e.what());
  }
  // For a bare name such as "settings.json" the parent path is empty, so a relative ca_file stays
  // relative to the working directory.
  return parse_deployment_settings(text, path, std::filesystem::path(path).parent_path().string());
}
