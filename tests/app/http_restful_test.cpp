/*
 * Runs HttpRestful against loopback servers while the test drives the engine's frames. Get or Post
 * starts a task, run_until keeps the engine going until a condition on the outcomes or the waiting
 * tasks holds, and the test then reads the recorded outcomes, the requests the server received or
 * the log lines. The component is reached through Instance and lives in the engine's node tree, so
 * a Rig has to exist before the first call.
 */
#include "src/net/http_restful.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "platform/http/curl_http_client.hpp"
#include "tests/support/http_engine_rig.hpp"
#include "tests/support/loopback_server.hpp"

namespace {

using platform::CurlHttpSettings;
using test_support::LoopbackServer;
using namespace std::chrono_literals;

using Rig = test_support::HttpEngineRig;

// One call of the result callback. bl is true when the request failed, and str then holds the
// failure description; on success bl is false and str is the answer's body.
struct Outcome {
  bool bl;
  std::string str;
};

// The returned callback keeps a reference to the list, so the list has to outlive every request it
// is passed to.
HttpRestful::ResultCallback recording(std::vector<Outcome>& into) {
  return [&into](bool bl, const std::string& str) { into.push_back({bl, str}); };
}

bool has_line_containing(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// The leading space and the multi-byte characters would reveal a body that was trimmed or
// re-encoded on its way to the server.
const std::string kNonAsciiBody =
    " {\"actionId\": 30008,\"data\":{\"appid\":\"3D8A60C\",\"city\":\"Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC "
    "\xF0\x9F\x98\x80\"}}";

// Both servers get the same answers, so a row can pick either scheme for a path. The body of
// /large has 5000 bytes, which puts it above the cap of 4096 that one row sets.
struct Servers {
  LoopbackServer http{LoopbackServer::Scheme::http};
  LoopbackServer https{LoopbackServer::Scheme::https};

  Servers() {
    for (LoopbackServer* server : {&http, &https}) {
      server->answer("/ok", {200, "catalogue", "application/json"});
      server->answer("/empty", {200, "", "text/plain"});
      server->answer("/missing", {404, "not-found page", "text/html"});
      server->answer("/broken", {500, "stack trace", "text/plain"});
      server->answer("/large", {200, std::string(5000, 'x'), "text/plain"});
      server->reset_mid_answer("/reset", "partial answer", 100000);
      server->never_answer("/silent");
    }
  }
};

// Each row sends one request through a fresh Rig with its own client settings. The servers are
// shared by all rows, which is why received requests are compared with a number taken before the
// request.
TEST(HttpRestful, EveryOutcomeReachesTheCallbackOnceAndTheTaskReleasesItsRequest) {
  Servers servers;
  // No server of this test listens on this port, so connecting to it has to fail.
  const int closed_port = test_support::unused_port();
  struct Row {
    const char* name;
    bool post;
    std::function<std::string(Servers&)> url;
    std::function<void(CurlHttpSettings&, Servers&)> settings;
    bool failed;
    std::string text;      // exact text, when the request succeeds or the description is fixed
    std::string contains;  // otherwise a part the client's failure description holds
    bool with_callback = true;
  };
  const auto defaults = [](CurlHttpSettings&, Servers&) {};
  // Adds the https server's own certificate as an anchor. The https row that keeps the defaults
  // lacks it and therefore expects the verification to fail.
  const auto trust = [](CurlHttpSettings& s, Servers& sv) { s.ca_file = sv.https.certificate_file(); };
  const Row rows[] = {
      {"GET 200 with an empty body gives false and the empty text", false,
       [](Servers& s) { return s.http.url("/empty"); }, defaults, false, "", ""},
      {"GET 404 with a body gives true and the description, not the body", false,
       [](Servers& s) { return s.http.url("/missing"); }, defaults, true, "HTTP 404", ""},
      {"POST 500 with a body gives true and the description, not the body", true,
       [](Servers& s) { return s.http.url("/broken"); }, defaults, true, "HTTP 500", ""},
      {"HTTPS trusted through the added anchor gives the body", false, [](Servers& s) { return s.https.url("/ok"); },
       trust, false, "catalogue", ""},
      {"an unreachable port gives true and the description", false,
       [closed_port](Servers&) { return "http://127.0.0.1:" + std::to_string(closed_port) + "/"; }, defaults, true, "",
       "Failed to connect"},
      {"an unknown certificate fails verification", true, [](Servers& s) { return s.https.url("/ok"); }, defaults, true,
       "", "certificate"},
      {"a connection reset mid-answer fails", false, [](Servers& s) { return s.https.url("/reset"); }, trust, true, "",
       "reset"},
      {"a server that never answers trips the stall time-out", false, [](Servers& s) { return s.http.url("/silent"); },
       [](CurlHttpSettings& s, Servers&) { s.stall_timeout = 1s; }, true, "", "too slow"},
      {"an answer over the cap fails", false, [](Servers& s) { return s.http.url("/large"); },
       [](CurlHttpSettings& s, Servers&) { s.max_answer_bytes = 4096; }, true, "answer larger than 4096 bytes", ""},
      {"a POST with a non-ASCII body gives the answer", true, [](Servers& s) { return s.https.url("/ok"); }, trust,
       false, "catalogue", ""},
      {"a request without a callback still runs to the end", true, [](Servers& s) { return s.http.url("/ok"); },
       defaults, false, "catalogue", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CurlHttpSettings settings;
    row.settings(settings, servers);
    Rig rig(settings);
    const std::size_t received_before = servers.http.requests().size() + servers.https.requests().size();
    std::vector<Outcome> outcomes;
    HttpRestful& restful = HttpRestful::Instance();
    HttpRestful::ResultCallback callback = row.with_callback ? recording(outcomes) : nullptr;
    if (row.post) {
      restful.Post(row.url(servers), kNonAsciiBody, callback);
    } else {
      restful.Get(row.url(servers), callback);
    }
    // The task counts as waiting as soon as Get or Post has returned, before a frame has run.
    EXPECT_EQ(restful.waiting_tasks(), 1u);
    ASSERT_TRUE(rig.run_until([&] { return restful.waiting_tasks() == 0; }));
    // The extra frames give a wrongly repeated callback time to show up before the outcomes are
    // counted.
    rig.run_frames(3);
    EXPECT_FALSE(rig.engine.http_busy()) << "the client's request was not released";
    // Without a callback there is no outcome to read, so one more request on the servers is the
    // proof that it was really sent.
    if (!row.with_callback) {
      EXPECT_TRUE(outcomes.empty());
      EXPECT_EQ(servers.http.requests().size() + servers.https.requests().size(), received_before + 1);
      continue;
    }
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].bl, row.failed) << outcomes[0].str;
    // A row that expects success is compared exactly even when its text is empty, as for /empty. A
    // failing row with an empty text only has to hold the given part somewhere in its description.
    if (!row.failed || !row.text.empty()) {
      EXPECT_EQ(outcomes[0].str, row.text);
    } else {
      EXPECT_NE(outcomes[0].str.find(row.contains), std::string::npos) << outcomes[0].str;
    }
    if (row.post && !row.failed) {
      // The one successful POST row that gets this far goes to the https server, so that server's
      // last request is the row's own. A successful POST row with a callback on the http server
      // would need the other list here.
      const auto received = servers.https.requests();
      ASSERT_FALSE(received.empty());
      EXPECT_EQ(received.back().body, kNonAsciiBody) << "the body was not sent byte for byte";
    }
  }
}

TEST(HttpRestful, PostSendsTheBodyWithExactlyTheJsonContentTypeAndGetSendsNeither) {
  Servers servers;
  Rig rig;
  std::vector<Outcome> outcomes;
  HttpRestful::Instance().Post(servers.http.url("/ok"), kNonAsciiBody, recording(outcomes));
  HttpRestful::Instance().Get(servers.http.url("/ok"), recording(outcomes));
  ASSERT_TRUE(rig.run_until([&] { return outcomes.size() == 2; }));

  auto received = servers.http.requests();
  ASSERT_EQ(received.size(), 2u);
  // The two requests are under way together and may arrive in either order. Sorting by method from
  // high to low puts POST before GET, which fixes the indexes used below.
  std::sort(received.begin(), received.end(), [](const auto& a, const auto& b) { return a.method > b.method; });
  const test_support::ReceivedRequest& post = received[0];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.body, kNonAsciiBody);
  const auto content_types = std::count_if(post.headers.begin(), post.headers.end(), [](const auto& h) {
    return h.first == "content-type" && h.second == "application/json;charset=utf-8";
  });
  EXPECT_EQ(content_types, 1) << "the header must be sent as content-type: application/json;charset=utf-8";
  EXPECT_FALSE(post.header("user-agent"));

  const test_support::ReceivedRequest& get = received[1];
  EXPECT_EQ(get.method, "GET");
  EXPECT_TRUE(get.body.empty());
  EXPECT_FALSE(get.header("content-type"));
}

// A refused Post leaves no waiting task and never calls back, so the log line is its only trace.
// An empty and an absent body are told apart by the wording of that line.
TEST(HttpRestful, AnEmptyOrAbsentPostBodyIsRefusedWithOneLogLineAndNothingSent) {
  Servers servers;
  Rig rig;
  struct Row {
    const char* name;
    std::optional<std::string> body;
    const char* logged;
  };
  const Row rows[] = {{"empty body", std::string(), "the body is empty"},
                      {"absent body", std::nullopt, "the body is absent"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Taking the lines also empties the log, so the count below covers this row's call alone.
    engine::Log::instance().take();
    int called = 0;
    HttpRestful::Instance().Post(servers.http.url("/ok"), row.body, [&called](bool, const std::string&) { ++called; });
    EXPECT_EQ(HttpRestful::Instance().waiting_tasks(), 0u);
    EXPECT_FALSE(rig.engine.http_busy());
    const auto lines = engine::Log::instance().take();
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(has_line_containing(lines, row.logged));
    rig.run_frames(5);
    EXPECT_EQ(called, 0);
  }
  // A request sent after both refusals is the first the server sees.
  std::vector<Outcome> outcomes;
  HttpRestful::Instance().Get(servers.http.url("/ok"), recording(outcomes));
  ASSERT_TRUE(rig.run_until([&] { return !outcomes.empty(); }));
  EXPECT_EQ(servers.http.requests().size(), 1u);
}

// The callback notes that it ran and then throws. The exception must not leave the engine's frame:
// the task is gone, one line holds the exception's text, and a second Get shows that the same
// component still works.
TEST(HttpRestful, AFailureInsideTheCallbackIsLoggedAndTheTaskStillReleases) {
  Servers servers;
  Rig rig;
  engine::Log::instance().take();
  bool ran = false;
  HttpRestful::Instance().Get(servers.http.url("/ok"), [&ran](bool, const std::string&) {
    ran = true;
    throw std::runtime_error("answer rejected by its reader");
  });
  ASSERT_TRUE(rig.run_until([&] { return ran; }));
  EXPECT_EQ(HttpRestful::Instance().waiting_tasks(), 0u);
  EXPECT_FALSE(rig.engine.http_busy());
  const auto lines = engine::Log::instance().take();
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_TRUE(has_line_containing(lines, "answer rejected by its reader"));

  std::vector<Outcome> outcomes;
  HttpRestful::Instance().Get(servers.http.url("/ok"), recording(outcomes));
  ASSERT_TRUE(rig.run_until([&] { return !outcomes.empty(); }));
  EXPECT_EQ(outcomes[0].str, "catalogue");
}

TEST(HttpRestful, DestroyingTheObjectWhileATaskWaitsReleasesItAndTheCallbackNeverRuns) {
  Servers servers;
  servers.http.answer_when_released("/held", {200, "late answer", "text/plain"});
  Rig rig;
  HttpRestful& first = HttpRestful::Instance();
  int late_calls = 0;
  first.Get(servers.http.url("/held"), [&late_calls](bool, const std::string&) { ++late_calls; });
  // Waiting for the server to receive the request makes sure that the task is truly under way when
  // its object is destroyed.
  ASSERT_TRUE(rig.run_until([&] { return servers.http.requests().size() == 1; }));

  first.node().destroy();
  // destroy only marks the node; the frame carries the destruction out, and the request has to be
  // released along with the component.
  rig.engine.run_frame();
  EXPECT_FALSE(rig.engine.http_busy()) << "the waiting request was not released";
  servers.http.release("/held");

  // A fresh object answers in the same frames in which the given-up task would have.
  std::vector<Outcome> outcomes;
  HttpRestful& second = HttpRestful::Instance();
  second.Get(servers.http.url("/held"), recording(outcomes));
  ASSERT_TRUE(rig.run_until([&] { return !outcomes.empty(); }));
  EXPECT_EQ(outcomes[0].str, "late answer");
  rig.run_frames(3);
  EXPECT_EQ(late_calls, 0);
}

TEST(HttpRestful, InstanceIsOneObjectUntilItIsDestroyedThenAFreshOne) {
  Rig rig;
  HttpRestful* first = &HttpRestful::Instance();
  EXPECT_EQ(&HttpRestful::Instance(), first);
  engine::Node* object = rig.engine.tree().find_root("HttpRestful");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->get_component<HttpRestful>(), first);

  first->node().destroy();
  HttpRestful* marked = &HttpRestful::Instance();
  // No frame has run since destroy, so the first object still occupies its memory and the new one
  // must have a different address.
  EXPECT_NE(marked, first) << "an object marked for destruction is no longer the instance";
  rig.engine.run_frame();
  ASSERT_NE(rig.engine.tree().find_root("HttpRestful"), nullptr);
  EXPECT_EQ(rig.engine.tree().find_root("HttpRestful")->get_component<HttpRestful>(), marked);
  EXPECT_EQ(&HttpRestful::Instance(), marked);

  marked->node().destroy();
  rig.engine.run_frame();
  EXPECT_EQ(rig.engine.tree().find_root("HttpRestful"), nullptr);
  // The new object is not compared with marked: that one is gone after the frame, and its address
  // may be used again. The tree is asked instead, which held no such root just before.
  HttpRestful* fresh = &HttpRestful::Instance();
  ASSERT_NE(rig.engine.tree().find_root("HttpRestful"), nullptr);
  EXPECT_EQ(rig.engine.tree().find_root("HttpRestful")->get_component<HttpRestful>(), fresh);
  EXPECT_EQ(&HttpRestful::Instance(), fresh);
}

// The held request is sent first but answered last. The outcomes therefore read catalogue, then
// held, which follows the answers and not the calls.
TEST(HttpRestful, WaitingTasksAnswerInTheOrderTheirAnswersComplete) {
  Servers servers;
  servers.http.answer_when_released("/held", {200, "held", "text/plain"});
  Rig rig;
  std::vector<Outcome> outcomes;
  HttpRestful::Instance().Get(servers.http.url("/held"), recording(outcomes));
  HttpRestful::Instance().Get(servers.http.url("/ok"), recording(outcomes));
  ASSERT_TRUE(rig.run_until([&] { return outcomes.size() == 1; }));
  EXPECT_EQ(HttpRestful::Instance().waiting_tasks(), 1u);
  servers.http.release("/held");
  ASSERT_TRUE(rig.run_until([&] { return outcomes.size() == 2; }));
  EXPECT_EQ(outcomes[0].str, "catalogue");
  EXPECT_EQ(outcomes[1].str, "held");
}

}  // namespace
