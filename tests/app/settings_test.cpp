/*
 * Checks how deployment settings are read from JSON text and from a file on disk.
 * parse_deployment_settings takes the text, a name that opens its error messages and, optionally,
 * the folder for relative paths; read_deployment_settings takes a path and uses it as that name
 * and its folder as that base. Both return a filled DeploymentSettings or throw SettingsError. The
 * tests go from missing members through a complete file to refused input, and last to real files
 * in a temporary folder.
 */
#include "src/app/settings.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(DeploymentSettings, EveryMemberIsOptionalAndTheDefaultsStandForTheMissingOnes) {
  // Three ways of leaving a value out must come to the same result: no section at all, a section
  // that is empty or null, and a null member such as map.tiles.
  for (const char* text : {"{}", R"({"catalogue":{},"geolocation":null,"map":{"tiles":null},"http":{},"jni":{},"notices":{}})"}) {
    SCOPED_TRACE(text);
    const DeploymentSettings settings = parse_deployment_settings(text, "settings.json");
    EXPECT_FALSE(settings.catalogue_url);
    EXPECT_EQ(settings.catalogue_body, " {\"actionId\": 30008,\"data\":{\"appid\":\"3D8A60C\"}}");
    // The 47 bytes include the space before the opening brace and the one after the first colon,
    // so a trimmed or reformatted default would fail here.
    EXPECT_EQ(settings.catalogue_body.size(), 47u);
    EXPECT_FALSE(settings.geolocation_url);
    EXPECT_EQ(settings.map_tiles, "");
    EXPECT_EQ(settings.map_zoom, 3);
    EXPECT_EQ(settings.http_ca_file, "");
    EXPECT_EQ(settings.jni_class, "");
    EXPECT_EQ(settings.jni_field, "");
    EXPECT_EQ(settings.still_connecting_seconds, 30.0);
  }
}

TEST(DeploymentSettings, AFullFileIsTakenAsWrittenAndTheBodyByteForByte) {
  const std::string text = R"({
    "catalogue":   { "url": "https://catalogue.example.net/",
                     "body": " {\"actionId\": 30008,\"data\":{\"appid\":\"5E1F00A\"}}\u00fc\t" },
    "geolocation": { "url": "http://geo.example.net/json/" },
    "map":         { "tiles": "https://tiles.example.net/{z}/{x}/{y}.png", "zoom": 5 },
    "http":        { "ca_file": "/etc/vpnui/ca.pem" },
    "jni":         { "class": "com.example.player.PlayerActivity", "field": "currentActivity" },
    "notices":     { "still_connecting_seconds": 12.5 }
  })";
  // The third argument is the base folder for a relative CA path; the ca_file here is absolute, so
  // the folder must not show up in the result.
  const DeploymentSettings settings = parse_deployment_settings(text, "settings.json", "/ignored/for/absolute");
  EXPECT_EQ(settings.catalogue_url, "https://catalogue.example.net/");
  EXPECT_EQ(settings.catalogue_body, " {\"actionId\": 30008,\"data\":{\"appid\":\"5E1F00A\"}}\xC3\xBC\t");
  EXPECT_EQ(settings.geolocation_url, "http://geo.example.net/json/");
  EXPECT_EQ(settings.map_tiles, "https://tiles.example.net/{z}/{x}/{y}.png");
  EXPECT_EQ(settings.map_zoom, 5);
  EXPECT_EQ(settings.http_ca_file, "/etc/vpnui/ca.pem");
  EXPECT_EQ(settings.jni_class, "com.example.player.PlayerActivity");
  EXPECT_EQ(settings.jni_field, "currentActivity");
  EXPECT_EQ(settings.still_connecting_seconds, 12.5);
}

TEST(DeploymentSettings, ABadFileIsOneLineNamingTheFileAndTheMember) {
  struct Row {
    const char* name;
    const char* text;
    const char* message;
  };
  // Each message is a required beginning, not the whole text. Rows that stop after a file or
  // member name pin only where the error is reported; the longer ones also pin the reason and
  // often the quoted value, such as 20 for a zoom outside 0 to 19.
  const Row rows[] = {
      {"not JSON", "catalogue = x", "conf.json: "},
      {"not an object", "[1,2]", "conf.json: "},
      {"a URL that is a number", R"({"catalogue":{"url":5}})", "conf.json: catalogue.url: "},
      {"a catalogue URL of another scheme", R"({"catalogue":{"url":"file:///etc/passwd"}})",
       "conf.json: catalogue.url: expected an https:// URL, got \"file:///etc/passwd\""},
      {"a plain http catalogue URL", R"({"catalogue":{"url":"http://catalogue.example.net/"}})",
       "conf.json: catalogue.url: expected an https:// URL, got \"http://catalogue.example.net/\""},
      {"an empty catalogue URL", R"({"catalogue":{"url":""}})", "conf.json: catalogue.url: expected an https:// URL"},
      {"a geolocation URL of another scheme", R"({"geolocation":{"url":"ftp://geo.example.net/json/"}})",
       "conf.json: geolocation.url: expected an http:// or https:// URL"},
      {"an empty body", R"({"catalogue":{"body":""}})", "conf.json: catalogue.body: the request body is empty"},
      {"a body that is an object, not text", R"({"catalogue":{"body":{"actionId":30008}}})",
       "conf.json: catalogue.body: "},
      {"a section that is not an object", R"({"map":3})", "conf.json: map: "},
      {"a zoom with a fraction", R"({"map":{"zoom":2.5}})", "conf.json: map.zoom: "},
      {"a zoom out of range", R"({"map":{"zoom":20}})",
       "conf.json: map.zoom: expected a zoom level from 0 to 19, got 20"},
      {"a negative zoom", R"({"map":{"zoom":-1}})", "conf.json: map.zoom: "},
      {"a tile template without {y}", R"({"map":{"tiles":"https://t.example.net/{z}/{x}.png"}})",
       "conf.json: map.tiles: the tile template has no {y}"},
      {"a CA file that is not text", R"({"http":{"ca_file":true}})", "conf.json: http.ca_file: "},
      {"a JNI class that is not text", R"({"jni":{"class":1}})", "conf.json: jni.class: "},
      {"a still-connecting time of zero", R"({"notices":{"still_connecting_seconds":0}})",
       "conf.json: notices.still_connecting_seconds: expected a number of seconds above 0, got 0"},
      {"a negative still-connecting time", R"({"notices":{"still_connecting_seconds":-3}})",
       "conf.json: notices.still_connecting_seconds: expected a number of seconds above 0, got -3"},
      {"a still-connecting time as text", R"({"notices":{"still_connecting_seconds":"30"}})",
       "conf.json: notices.still_connecting_seconds: "},
      {"a misspelt section", R"({"catalog":{"url":"https://catalogue.example.net/"}})",
       "conf.json: catalog: unknown member"},
      {"an unknown member in a section", R"({"map":{"zoom":3,"center":[0,0]}})", "conf.json: map.center: unknown member"},
      {"an unknown member written with an escape", R"({"http":{"ca_fil\u0065s":""}})",
       "conf.json: http.ca_fil\\u0065s: unknown member"},
      {"a member given twice", R"({"map":{"zoom":3,"zoom":4}})", "conf.json: map.zoom: given twice"},
      {"a section given twice", R"({"jni":{},"jni":{}})", "conf.json: jni: given twice"},
      {"a line end in a URL", R"({"catalogue":{"url":"ftp://a\nb"}})",
       "conf.json: catalogue.url: expected an https:// URL, got \"ftp://a\\nb\""},
      {"an ESC in a URL", R"({"geolocation":{"url":"\u001b[31mred"}})",
       "conf.json: geolocation.url: expected an http:// or https:// URL, got \"\\x1b[31mred\""},
      {"raw control characters in a key", "{\"cata\x1b\nlogue\":1}", "conf.json: malformed JSON: control character inside a string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      parse_deployment_settings(row.text, "conf.json");
      // Reached only when the parser returns. ADD_FAILURE records the failure without leaving the
      // test, so the remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& e) {
      const std::string message = e.what();
      // rfind with start position 0 can match only at the very beginning, which makes this a
      // prefix test.
      EXPECT_EQ(message.rfind(row.message, 0), 0u) << message;
      // Text quoted from the input must arrive escaped: a line end as backslash and n, ESC as
      // \x1b. A raw one would split the one-line message or send a control character to a
      // terminal.
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      EXPECT_EQ(message.find('\x1b'), std::string::npos) << message;
    }
  }
}

TEST(DeploymentSettings, AFileOnDiskIsReadAndARelativeCaFileIsTakenFromItsFolder) {
  // The process id in the folder name keeps test processes running at the same time out of each
  // other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vpnui-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "settings.json";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is read below.
  std::ofstream(file) << R"({"http":{"ca_file":"certs/ca.pem"},"catalogue":{"url":"https://127.0.0.1:8443/"}})";

  const DeploymentSettings settings = read_deployment_settings(file.string());
  EXPECT_EQ(settings.http_ca_file, (dir / "certs/ca.pem").string());
  EXPECT_EQ(settings.catalogue_url, "https://127.0.0.1:8443/");

  // Truncating replaces the first content, so the zoom written as text is the only member left and
  // the only cause of the error.
  std::ofstream(file, std::ios::trunc) << R"({"map":{"zoom":"3"}})";
  try {
    read_deployment_settings(file.string());
    ADD_FAILURE() << "accepted";
  } catch (const SettingsError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(file.string() + ": map.zoom: ", 0), 0u) << e.what();
  }
  // The second path is the folder itself: it exists but cannot be read as a settings file, and
  // must be refused like the missing one, with its path in front.
  for (const std::filesystem::path& unreadable : {dir / "missing.json", dir}) {
    try {
      read_deployment_settings(unreadable.string());
      ADD_FAILURE() << "accepted " << unreadable;
    } catch (const SettingsError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(unreadable.string() + ": ", 0), 0u) << e.what();
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
