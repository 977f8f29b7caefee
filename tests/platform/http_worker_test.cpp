// The HTTP worker against real loopback servers, with this test program run again as the worker: the same
// outcomes as the client in the program's own process, for every kind of answer; cancelled requests never
// reported; the worker gone once idle and a new one for the next request; and a worker that is killed or
// cannot set its client up failing what it holds with one line, after which the next request works.
#include "platform/http/http_worker.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/drive_until.hpp"
#include "tests/support/loopback_server.hpp"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using platform::CurlHttpClient;
using platform::CurlHttpSettings;
using platform::WorkerHttpClient;
using test_support::Answer;
using test_support::LoopbackServer;
using namespace std::chrono_literals;

// This test is the worker's whole body. In an ordinary run the channel variable is not set, so it
// skips itself; in a program started as a worker it is the one test the filter lets run.
TEST(HttpWorkerChild, ServesTheProgramThatStartedIt) {
  if (std::getenv(platform::kHttpWorkerChannelVariable) == nullptr) {
    GTEST_SKIP() << "the HTTP worker of the WorkerHttpClient tests";
  }
  platform::serve_http_worker_if_asked();
}

// The filter must go on matching the suite name HttpWorkerChild above: a started worker would
// otherwise run no test and serve nothing. Without a filter, it would run the whole program's
// tests, which start workers of their own.
const std::vector<std::string> kWorkerArgs{"--gtest_filter=HttpWorkerChild.*"};

// With the default linger of 0 ms a worker may go as soon as it is idle, which the tests of its
// leaving count on. The client is built straight into the caller's variable, so it is neither
// copied nor moved.
WorkerHttpClient worker_client(CurlHttpSettings settings, std::chrono::milliseconds linger = 0ms) {
  return WorkerHttpClient(std::move(settings), linger, kWorkerArgs);
}

/// Polls until `condition` holds; a worker starts in a few milliseconds, yet a loaded machine may take longer.
bool poll_until(HttpClient& client, std::vector<HttpClient::Completion>& done, const std::function<bool()>& condition,
                std::chrono::milliseconds deadline = 10'000ms) {
  // What completes meanwhile is gathered in `done`, so a condition may look at `done` as well as
  // at the client. The deadline only bounds a failing wait, so a generous one costs a passing test
  // nothing.
  return test_support::drive_until(client, done, condition, deadline);
}

// Running out of time is a failed expectation and not the end of the test, and the shorter list is
// still returned. Callers therefore assert the size before they index it; that also catches more
// completions than were asked for.
std::vector<HttpClient::Completion> complete(HttpClient& client, std::size_t count) {
  std::vector<HttpClient::Completion> done;
  EXPECT_TRUE(poll_until(client, done, [&] { return done.size() >= count; })) << done.size() << " of " << count;
  return done;
}

HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

/// `text` with curl's "after 20 ms" of a failed connection made the same for every run.
std::string timeless(const std::string& text) {
  // Only the number differs between two runs, so "after 3 ms" and "after 20 ms" both become "after
  // some ms" and the rest of the line is still compared exactly.
  static const std::regex elapsed("after [0-9]+ ms");
  return std::regex_replace(text, elapsed, "after some ms");
}

/// Whether `pid` is still a process of this one, waited for or not.
bool is_child(pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

// Both servers carry the same paths, so a test may ask over either scheme. Tests declare this
// before their clients, so that the clients are destroyed first, while the servers still stand.
struct Servers {
  LoopbackServer http{LoopbackServer::Scheme::http};
  LoopbackServer https{LoopbackServer::Scheme::https};

  Servers() {
    for (LoopbackServer* server : {&http, &https}) {
      server->answer("/ok", Answer{200, "fine"});
      server->answer("/missing", Answer{404, "gone"});
      // This is 3,145,745 bytes, an odd count, so the text cannot end on the edge of a buffer
      // whose size is a power of two, and a lost last piece shows.
      server->answer("/large", Answer{200, std::string(3 * 1024 * 1024 + 17, 'x')});
      server->answer("/too-large", Answer{200, std::string(5 * 1024 * 1024, 'y')});
      // The answer repeats the method, one header and the body, so comparing answers also compares
      // what was sent. A missing header reads "none".
      server->serve("/echo", [](const test_support::ReceivedRequest& r) {
        return Answer{200, r.method + " " + r.header("X-Token").value_or("none") + " " + r.body};
      });
      server->redirect("/moved", 302, "/ok");
      // A request for this path stays under way until it is cancelled or its client or worker
      // ends, which the tests of those endings need.
      server->never_answer("/silent");
      server->reset_mid_answer("/broken", "part", 100);
    }
  }

  CurlHttpSettings settings() const {
    CurlHttpSettings settings;
    // The https server's own certificate is given as the authority file, so that requests to it
    // can pass verification.
    settings.ca_file = https.certificate_file();
    return settings;
  }
};

TEST(WorkerHttpClient, EveryKindOfAnswerEndsAsItDoesInTheProgramsOwnProcess) {
  Servers servers;
  std::vector<HttpRequest> requests;
  // Seven requests to each of the two servers and the two after the loop make sixteen for each
  // client.
  for (LoopbackServer* server : {&servers.http, &servers.https}) {
    for (const char* path : {"/ok", "/missing", "/large", "/too-large", "/moved", "/broken"}) {
      requests.push_back(get(server->url(path)));
    }
    HttpRequest post = get(server->url("/echo"));
    post.method = HttpRequest::Method::post;
    // The length is given because the text holds a zero byte: built from the literal alone, the
    // body would stop at "a" instead of holding all five bytes.
    post.body = std::string("a\0b\nc", 5);
    post.headers = {{"X-Token", "t 1"}};
    requests.push_back(post);
  }
  requests.push_back(get("ftp://127.0.0.1/file"));
  // Nothing listens on this port, so the connection fails with a message that holds the elapsed
  // time; `timeless` is there for such a message.
  requests.push_back(get("http://127.0.0.1:" + std::to_string(test_support::unused_port()) + "/"));

  CurlHttpClient own(servers.settings());
  WorkerHttpClient worker = worker_client(servers.settings());
  std::vector<HttpClient::Id> own_ids;
  std::vector<HttpClient::Id> worker_ids;
  // Index i stands for the same request in all three lists. Completions may come in another order,
  // so they are looked up by id below.
  for (const HttpRequest& request : requests) {
    own_ids.push_back(own.start(request));
    worker_ids.push_back(worker.start(request));
  }
  const std::vector<HttpClient::Completion> expected = complete(own, requests.size());
  const std::vector<HttpClient::Completion> got = complete(worker, requests.size());
  // The exact count, together with finding each id below, leaves no room for an extra completion.
  ASSERT_EQ(got.size(), requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(requests[i].url);
    const auto own_result = std::find_if(expected.begin(), expected.end(), [&](const auto& c) { return c.id == own_ids[i]; });
    const auto worker_result = std::find_if(got.begin(), got.end(), [&](const auto& c) { return c.id == worker_ids[i]; });
    ASSERT_NE(own_result, expected.end());
    ASSERT_NE(worker_result, got.end());
    EXPECT_EQ(worker_result->result.failed, own_result->result.failed);
    // The texts run to megabytes, so they are compared inside EXPECT_TRUE and only their first 80
    // characters are printed; EXPECT_EQ would print both in full.
    EXPECT_TRUE(timeless(worker_result->result.text) == timeless(own_result->result.text))
        << worker_result->result.text.substr(0, 80) << " against " << own_result->result.text.substr(0, 80);
  }
  EXPECT_FALSE(worker.busy());
}

TEST(WorkerHttpClient, ACancelledRequestIsNeverReportedAndTheOthersGoOn) {
  Servers servers;
  WorkerHttpClient worker = worker_client(servers.settings());
  const HttpClient::Id silent = worker.start(get(servers.http.url("/silent")));
  const HttpClient::Id ok = worker.start(get(servers.https.url("/ok")));
  // The silent request must have reached its server first, so that the cancel meets a request
  // under way and not one still waiting to be sent.
  ASSERT_TRUE(servers.http.wait_for_requests(1));
  worker.cancel(silent);
  const std::vector<HttpClient::Completion> done = complete(worker, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, ok);
  EXPECT_EQ(done[0].result.text, "fine");
  EXPECT_FALSE(worker.busy()) << "nothing is left to report";
}

TEST(WorkerHttpClient, TheWorkerLeavesOnceIdleAndTheNextRequestStartsAnother) {
  Servers servers;
  WorkerHttpClient worker = worker_client(servers.settings());
  EXPECT_EQ(worker.worker_pid(), -1) << "none before the first request";
  EXPECT_EQ(worker.wait_fd(), -1);
  worker.start(get(servers.http.url("/ok")));
  const pid_t first = worker.worker_pid();
  ASSERT_GT(first, 0);
  EXPECT_GE(worker.wait_fd(), 0);
  ASSERT_EQ(complete(worker, 1).size(), 1u);
  std::vector<HttpClient::Completion> more;
  // The client has to be driven for the worker to be let go, so this polls instead of looking
  // once. Anything reported meanwhile lands in `more`, which must still be empty at the end.
  ASSERT_TRUE(poll_until(worker, more, [&] { return worker.worker_pid() == -1; })) << "the idle worker is let go";
  // An ended process keeps its /proc entry until its parent waits for it, so a missing entry
  // proves both the end and the wait.
  EXPECT_FALSE(is_child(first)) << "and waited for";
  EXPECT_EQ(worker.wait_fd(), -1);

  worker.start(get(servers.https.url("/ok")));
  const pid_t second = worker.worker_pid();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  const std::vector<HttpClient::Completion> done = complete(worker, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].result.text, "fine");
  EXPECT_TRUE(more.empty());
}

TEST(WorkerHttpClient, AWorkerWithRequestsUnderWayIsNotLetGo) {
  Servers servers;
  servers.http.answer_when_released("/held", Answer{200, "late"});
  WorkerHttpClient worker = worker_client(servers.settings());
  worker.start(get(servers.http.url("/held")));
  worker.start(get(servers.http.url("/ok")));
  ASSERT_EQ(complete(worker, 1).size(), 1u);
  const pid_t pid = worker.worker_pid();
  std::vector<HttpClient::Completion> done;
  // Here running out of time is the pass: the worker must keep its pid for the whole 300 ms,
  // although one of its two requests is already done.
  EXPECT_FALSE(poll_until(worker, done, [&] { return worker.worker_pid() != pid; }, 300ms)) << "one is still held";
  servers.http.release("/held");
  ASSERT_TRUE(poll_until(worker, done, [&] { return !done.empty(); }));
  EXPECT_EQ(done[0].result.text, "late");
}

TEST(WorkerHttpClient, AWorkerThatEndsOrCannotSetUpFailsWhatItHoldsWithOneLineAndTheNextRequestWorks) {
  Servers servers;
  {
    WorkerHttpClient worker = worker_client(servers.settings());
    worker.start(get(servers.http.url("/silent")));
    worker.start(get(servers.https.url("/silent")));
    // Only the http server is waited for. The https request may not have arrived yet, but the
    // client has started both, so both must be reported as failed.
    ASSERT_TRUE(servers.http.wait_for_requests(1));
    ::kill(worker.worker_pid(), SIGKILL);
    const std::vector<HttpClient::Completion> done = complete(worker, 2);
    ASSERT_EQ(done.size(), 2u);
    for (const HttpClient::Completion& c : done) {
      EXPECT_TRUE(c.result.failed);
      EXPECT_EQ(c.result.text, "the HTTP worker ended (ended by signal 9 (Killed))");
    }
    EXPECT_EQ(worker.worker_pid(), -1);
    worker.start(get(servers.http.url("/ok")));
    const std::vector<HttpClient::Completion> next = complete(worker, 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].result.text, "fine") << "a new worker serves the next request";
  }
  {
    CurlHttpSettings unreadable = servers.settings();
    unreadable.ca_file = (std::filesystem::temp_directory_path() / "no-such-anchors.pem").string();
    std::string refused;
    // The client in this process refuses the missing file by throwing from its constructor. Its
    // message is kept as the text the worker's failure must match, so the test needs no wording of
    // its own.
    try {
      CurlHttpClient own(unreadable);
    } catch (const std::runtime_error& e) {
      refused = e.what();
    }
    ASSERT_FALSE(refused.empty());
    // Building the worker's client with the same bad settings does not throw; the fault arrives as
    // the failed result of the first request.
    WorkerHttpClient worker = worker_client(unreadable);
    worker.start(get(servers.http.url("/ok")));
    const std::vector<HttpClient::Completion> done = complete(worker, 1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].result.failed);
    EXPECT_EQ(done[0].result.text, refused) << "the worker's own line";
    EXPECT_EQ(done[0].result.text.find('\n'), std::string::npos);
  }
}

TEST(WorkerHttpClient, TheProgramsEndEndsTheWorkerWithRequestsUnderWay) {
  Servers servers;
  pid_t pid = -1;
  {
    // A linger of a minute rules out that the worker left by itself for being idle; only the end
    // of the client at the close of this block can explain it.
    WorkerHttpClient worker = worker_client(servers.settings(), 60'000ms);
    worker.start(get(servers.http.url("/silent")));
    pid = worker.worker_pid();
    ASSERT_TRUE(servers.http.wait_for_requests(1));
  }
  // There is no polling here, so the client's destructor must itself have ended the worker and
  // waited for it before it returned.
  EXPECT_FALSE(is_child(pid)) << "gone and waited for";
}

}  // namespace
