// A session of the real binary for the home page flows: headless, manual clock, recording host, automation
// on stdio, its own data dir, and a catalogue served over HTTPS by a loopback server of the test (trusted
// through the settings' CA file), so the selected server is known. Helpers read widgets, host calls and
// fields as the automation interface gives them.
#pragma once

#include <gtest/gtest.h>
#include <simdjson.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/program.hpp"
#include "tests/support/loopback_server.hpp"

namespace home_e2e {

/// The test catalogue: two servers, the one in Japan recommended.
inline const std::string kCatalogue =
    R"({"nodes":[{"c":"jp","i":"10.9.8.7","p":1194},{"c":"us","i":"10.1.2.3","p":443}],"recommend":{"c":"jp","i":"10.9.8.7","p":1194}})";
/// The connect message of the recommended server, as the host receives it.
inline const std::string kConnectJp = R"(connectVpn ["{\"c\":\"jp\",\"i\":\"10.9.8.7\",\"p\":1194}"])";
inline const std::string kDisconnect = "disconnectVpn []";
inline const std::string kBanner = "showBannerAd [0]";
inline std::string IntAd(std::string_view placement) { return "showIntAd [\"" + std::string(placement) + "\"]"; }

/// `text` as a JSON string.
inline std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
    }
    out += ch;
  }
  return out + "\"";
}

/// A JSON number, whole or not.
inline double Number(simdjson::dom::element e) {
  if (e.is_int64()) {
    return static_cast<double>(int64_t(e));
  }
  if (e.is_uint64()) {
    return static_cast<double>(uint64_t(e));
  }
  return double(e);
}

/// The catalogue service and the settings file that points the program at it. `catalogue` is the text the
/// answer's `data` carries; `held` keeps every answer back until the server's path "/" is released.
class CatalogueService {
 public:
  explicit CatalogueService(const std::filesystem::path& dir, const std::string& catalogue = kCatalogue, bool held = false)
      : server_(test_support::LoopbackServer::Scheme::https) {
    std::string data;
    for (const char ch : catalogue) {
      data += ch == '"' ? std::string("\\\"") : std::string(1, ch);
    }
    const test_support::Answer answer{200, R"({"ret":"200","data":")" + data + R"(","actionId":"30008"})", "application/json"};
    if (held) {
      server_.answer_when_released("/", answer);
    } else {
      server_.answer("/", answer);
    }
    config_ = dir / "settings.json";
    std::ofstream(config_) << R"({"catalogue":{"url":)" << Quoted(server_.url("/")) << R"(},"http":{"ca_file":)"
                           << Quoted(server_.certificate_file()) << "}}";
  }
  const std::filesystem::path& config() const { return config_; }
  test_support::LoopbackServer& server() { return server_; }

 private:
  test_support::LoopbackServer server_;
  std::filesystem::path config_;
};

/// The arguments of a session; without `host` the program picks the host itself.
inline std::vector<std::string> Args(const std::filesystem::path& data_dir, const std::filesystem::path& config,
                                     const std::optional<std::string>& host) {
  std::vector<std::string> args{"--headless", "--clock", "manual", "--automation", "stdio",
                                "--data-dir", data_dir.string(), "--config", config.string()};
  if (host) {
    args.insert(args.end(), {"--host", *host});
  }
  return args;
}

/// One run of the program, driven as a finger and a host would.
class Session {
 public:
  /// `host` is the --host choice: the recording host unless a test speaks with a real host process.
  Session(const std::filesystem::path& data_dir, const std::filesystem::path& config, const std::string& host = "record")
      : program_(std::make_unique<e2e::Program>(Args(data_dir, config, host))) {}
  /// A session with exactly these arguments.
  explicit Session(std::vector<std::string> args) : program_(std::make_unique<e2e::Program>(std::move(args))) {}
  /// A session with exactly these arguments and these variables added to the environment.
  Session(std::vector<std::string> args, std::vector<std::string> env)
      : program_(std::make_unique<e2e::Program>(std::move(args), std::move(env))) {}

  e2e::Program& program() { return *program_; }

  e2e::Answer Call(std::string_view cmd, std::string_view members = {}) {
    e2e::Answer a = program_->call(cmd, members);
    EXPECT_TRUE(a.ok()) << cmd << " " << members << ": " << a.line();
    return a;
  }
  double Advance(double seconds) { return Call("advance", R"("seconds":)" + std::to_string(seconds)).number("time"); }
  double Frames(int frames) { return Call("advance", R"("frames":)" + std::to_string(frames)).number("time"); }

  /// Runs the splash (5 s), waits until the catalogue answer has been taken and lets the start's animations
  /// (the terms pop-up growing) end.
  void ToMainWithCatalogue() {
    Advance(5.0);
    ASSERT_EQ(Call("tree").text("scene"), "Main");
    const auto deadline = std::chrono::steady_clock::now() + e2e::kDeadline;
    while (Field("MainApp.m_NodeData") == "\"\"") {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << program_->stderr_text();
      Frames(1);
    }
    Advance(0.5);
  }
  /// Closes the terms pop-up when it is open and lets it finish.
  void CloseTerms() {
    if (Get("TermView").flag("active")) {
      ASSERT_EQ(Tap("TermView.ClickBack"), "TermView.ClickBack");
      Advance(0.5);
    }
  }
  /// As ToMainWithCatalogue, then CloseTerms, and forgets the host calls made so far.
  void ToHome() {
    ToMainWithCatalogue();
    CloseTerms();
    HostCalls();
  }

  e2e::Answer Get(std::string_view path) { return Call("get", R"("path":)" + Quoted(path)); }
  std::string Text(std::string_view path) { return Get(path).text("text"); }
  std::optional<std::string> Picture(std::string_view path) {
    const e2e::Answer a = Get(path);
    return a.is_null("picture") ? std::nullopt : std::optional(a.text("picture"));
  }
  bool Visible(std::string_view path) { return Get(path).flag("visible"); }
  /// The value of a `field` path as minified JSON.
  std::string Field(std::string_view path) {
    const e2e::Answer answer = Call("field", R"("path":)" + Quoted(path));
    return simdjson::minify(answer.at("value"));
  }
  /// Taps the control bound to `op` (with `arg`); returns the operation that took the tap ("" for none).
  std::string Tap(std::string_view op, std::optional<int> arg = std::nullopt) {
    std::string members = R"("op":)" + Quoted(op);
    if (arg) {
      members += R"(,"arg":)" + std::to_string(*arg);
    }
    const e2e::Answer a = Call("tap", members);
    return a.is_null("hit") ? std::string() : a.text("hit");
  }
  void Back() { Call("key", R"("key":"back")"); }
  void Send(std::string_view message, std::string_view payload) {
    Call("send", R"("object":"AndroidHelper","message":)" + Quoted(message) + R"(,"payload":)" + Quoted(payload));
  }
  void Report(int tp) { Send("ConnectCallback", R"({"tp":)" + std::to_string(tp) + "}"); }

  struct HostCall {
    std::string call;  ///< "method [args as JSON]"
    double time;
  };
  /// The host calls since the last take, with their times.
  std::vector<HostCall> TimedHostCalls() {
    std::vector<HostCall> out;
    const e2e::Answer answer = Call("host_calls", R"("clear":true)");
    for (simdjson::dom::element c : answer.at("calls").get_array()) {
      out.push_back({std::string(std::string_view(c["method"])) + " " + simdjson::minify(c["args"]), Number(c["time"])});
    }
    return out;
  }
  std::vector<std::string> HostCalls() {
    std::vector<std::string> out;
    for (const HostCall& c : TimedHostCalls()) {
      out.push_back(c.call);
    }
    return out;
  }

 private:
  std::unique_ptr<e2e::Program> program_;
};

/// A fresh data dir with the catalogue service: the state of a first start.
class HomeE2e : public ::testing::Test {
 protected:
  HomeE2e() : catalogue(dir.path()) {}
  std::filesystem::path DataDir() const { return dir.path() / "data"; }
  std::unique_ptr<Session> Run(const std::string& host = "record") {
    return std::make_unique<Session>(DataDir(), catalogue.config(), host);
  }

  e2e::TempDir dir;
  CatalogueService catalogue;
};

}  // namespace home_e2e
