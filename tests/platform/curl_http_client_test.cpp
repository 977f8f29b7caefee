/*
 * Runs the curl-based HTTP client against real loopback servers, plain and TLS, and checks both
 * what the client reports and what the servers received. Most tests are tables: a row shapes the
 * settings or the request, `start` hands back an id, polling collects completions, and these are
 * matched by id and text. Failures of a request arrive as completions too, while an unusable trust
 * file makes the constructor throw. Servers outlive the rows that use them, so request counts are
 * compared with a count taken before each request. Trust in a server comes from the certificate
 * files named in the settings, which must be set before the client is built.
 */
#include "platform/http/curl_http_client.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.hpp"
#include "tests/support/drive_until.hpp"
#include "tests/support/loopback_server.hpp"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using platform::CurlHttpClient;
using platform::CurlHttpSettings;
using test_support::Answer;
using test_support::LoopbackServer;
using namespace std::chrono_literals;

using test_support::drive_until;

// The method stays at the default of HttpRequest, which the header test below sees arrive as GET.
HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

/// Polls until `count` completions have arrived or the deadline has passed.
std::vector<HttpClient::Completion> poll_until(HttpClient& client, std::size_t count) {
  // On a time-out this returns what has come so far, possibly nothing, so callers assert the size
  // before they index. One poll may also deliver more than `count`.
  std::vector<HttpClient::Completion> out;
  drive_until(client, out, [&] { return out.size() >= count; });
  return out;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Header names are case-insensitive in HTTP, so they are lowered before comparing. The set also
// drops order and repeats: a header sent twice shows up once here.
std::set<std::string> header_names(const test_support::ReceivedRequest& request) {
  std::set<std::string> names;
  for (const auto& header : request.headers) {
    names.insert(lowered(header.first));
  }
  return names;
}

/// The two loopback servers the cases run against, with one path per server behaviour.
struct Servers {
  LoopbackServer http{LoopbackServer::Scheme::http};
  LoopbackServer https{LoopbackServer::Scheme::https};

  // Both servers answer the same paths, so a row can move from http to https by changing only the
  // server it takes its URL from.
  Servers() {
    for (LoopbackServer* server : {&http, &https}) {
      server->answer("/ok", {200, "catalogue", "application/json"});
      server->answer("/empty", {200, "", "text/plain"});
      server->answer("/missing", {404, "secret not-found page", "text/html"});
      server->answer("/broken", {500, "stack trace of the server", "text/plain"});
      server->answer("/thousand", {200, std::string(1000, 'x'), "text/plain"});
      server->reset_mid_answer("/reset", "partial answer", 100000);
      server->never_answer("/silent");
      server->endless_body("/endless");
      server->answer("/echo", {200, "received", "text/plain"});
    }
  }
};

// A row holds functions for its request and settings, as ports and certificate paths come from the
// running servers. Each row gets a client of its own, so limits set for one don't reach the next.
TEST(CurlHttpClient, OutcomeOfEachKindOfAnswerAndFailure) {
  Servers servers;
  const int closed_port = test_support::unused_port();
  struct Row {
    const char* name;
    std::function<HttpRequest(Servers&)> request;
    std::function<void(CurlHttpSettings&, Servers&)> settings;
    bool failed;
    std::string text;      // the exact text, when not empty or when the request succeeds
    std::string contains;  // otherwise a part the failure description must hold
    bool reaches_server = true;
  };
  // Without this anchor an https row would end at certificate verification and never get to the
  // answer it is about.
  const auto trust_https = [](CurlHttpSettings& s, Servers& sv) { s.ca_file = sv.https.certificate_file(); };
  const auto defaults = [](CurlHttpSettings&, Servers&) {};
  // The size rows sit on both sides of the limit: 1000 bytes pass a cap of 1000 and fail one of
  // 999. The status wins over the cap: the 404 page has 21 bytes against a cap of 10, yet the text
  // is "HTTP 404". The two time limits are told apart by their wording, "too slow" for the stall
  // and "timed out" for the total.
  const Row rows[] = {
      {"200 gives the body", [](Servers& s) { return get(s.http.url("/ok")); }, defaults, false, "catalogue", ""},
      {"200 with an empty body gives the empty text", [](Servers& s) { return get(s.http.url("/empty")); },
       defaults, false, "", ""},
      {"404 fails with the status and drops the body", [](Servers& s) { return get(s.http.url("/missing")); },
       defaults, true, "HTTP 404", ""},
      {"500 fails with the status and drops the body", [](Servers& s) { return get(s.http.url("/broken")); },
       defaults, true, "HTTP 500", ""},
      {"https trusted through ca_file gives the body", [](Servers& s) { return get(s.https.url("/ok")); },
       trust_https, false, "catalogue", ""},
      {"https 404 fails with the status", [](Servers& s) { return get(s.https.url("/missing")); }, trust_https,
       true, "HTTP 404", ""},
      {"https without the server's certificate as anchor fails verification",
       [](Servers& s) { return get(s.https.url("/ok")); }, defaults, true, "", "certificate", false},
      {"https to a name the certificate does not hold fails host verification",
       [](Servers& s) { return get("https://localhost:" + std::to_string(s.https.port()) + "/ok"); }, trust_https,
       true, "", "localhost", false},
      {"a port nobody listens on fails to connect",
       [closed_port](Servers&) { return get("http://127.0.0.1:" + std::to_string(closed_port) + "/"); }, defaults,
       true, "", "Failed to connect", false},
      {"a connection reset mid-answer fails", [](Servers& s) { return get(s.http.url("/reset")); }, defaults, true,
       "", "reset"},
      {"a TLS connection reset mid-answer fails", [](Servers& s) { return get(s.https.url("/reset")); },
       trust_https, true, "", "reset"},
      {"a server that never answers trips the stall limit", [](Servers& s) { return get(s.http.url("/silent")); },
       [](CurlHttpSettings& s, Servers&) { s.stall_timeout = 1s; }, true, "", "too slow"},
      {"a server that never answers trips the total time-out",
       [](Servers& s) { return get(s.http.url("/silent")); },
       [](CurlHttpSettings& s, Servers&) { s.total_timeout = 700ms; }, true, "", "timed out"},
      {"an answer exactly at the size cap is kept", [](Servers& s) { return get(s.http.url("/thousand")); },
       [](CurlHttpSettings& s, Servers&) { s.max_answer_bytes = 1000; }, false, std::string(1000, 'x'), ""},
      {"an answer one byte over the size cap fails", [](Servers& s) { return get(s.http.url("/thousand")); },
       [](CurlHttpSettings& s, Servers&) { s.max_answer_bytes = 999; }, true, "answer larger than 999 bytes", ""},
      {"an error answer larger than the size cap still names its status",
       [](Servers& s) { return get(s.http.url("/missing")); },
       [](CurlHttpSettings& s, Servers&) { s.max_answer_bytes = 10; }, true, "HTTP 404", ""},
      {"an endless answer fails at the size cap", [](Servers& s) { return get(s.https.url("/endless")); },
       [](CurlHttpSettings& s, Servers& sv) {
         // Both settings are needed: the certificate lets the transfer reach the body, and the cap
         // is then what ends it.
         s.ca_file = sv.https.certificate_file();
         s.max_answer_bytes = 100000;
       },
       true, "answer larger than 100000 bytes", ""},
      {"a malformed URL fails", [](Servers&) { return get("http://[::1"); }, defaults, true, "", "URL", false},
      {"a scheme other than http and https is refused", [](Servers&) { return get("file:///etc/hostname"); },
       defaults, true, "", "file", false},
      {"a header value with a line break is refused",
       [](Servers& s) {
         // Sent as it stands, this value would end its header line and begin a second one,
         // x-injected. The row expects a failed completion that names the header, and no request
         // at the server.
         HttpRequest request = get(s.http.url("/echo"));
         request.headers = {{"x-probe", "a\r\nx-injected: 1"}};
         return request;
       },
       defaults, true, "header \"x-probe\" holds a line break or NUL byte", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CurlHttpSettings settings;
    row.settings(settings, servers);
    CurlHttpClient client(settings);
    // The servers keep their requests across rows, so only the difference counts. Adding up both
    // servers also catches a request that went to the wrong one.
    const std::size_t sent_before = servers.http.requests().size() + servers.https.requests().size();
    const HttpClient::Id id = client.start(row.request(servers));
    // This holds even for a request refused before anything is sent: its failure waits for a poll
    // like any other completion, so `start` needs no separate error path.
    EXPECT_TRUE(client.busy());
    const auto done = poll_until(client, 1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].id, id);
    EXPECT_EQ(done[0].result.failed, row.failed) << done[0].result.text;
    // A success is compared exactly even when the expected text is empty, or the empty-body row
    // would check nothing. Only a failure without an exact text falls to the `contains` check,
    // which leaves room for the library's own wording.
    if (!row.failed || !row.text.empty()) {
      EXPECT_EQ(done[0].result.text, row.text);
    } else {
      EXPECT_NE(done[0].result.text.find(row.contains), std::string::npos) << done[0].result.text;
    }
    EXPECT_FALSE(client.busy());
    // Reaching the server doesn't depend on getting an answer: the silent and reset rows count one
    // request each, while failed verification, a refused connection or a rejected URL count none.
    EXPECT_EQ(servers.http.requests().size() + servers.https.requests().size() - sent_before,
              row.reaches_server ? 1u : 0u);
  }
}

// The final text shows where a chain ended, and the count at the plain server shows whether an
// http request was made on the way, even one whose answer was then thrown away.
TEST(CurlHttpClient, FollowsUpToFiveRedirectsNeverDownToHttpAndFailsOnAThreeHundredLeftOver) {
  LoopbackServer http{LoopbackServer::Scheme::http};
  LoopbackServer https{LoopbackServer::Scheme::https};
  for (LoopbackServer* server : {&http, &https}) {
    server->answer("/ok", {200, "catalogue", "application/json"});
    // /hop/N redirects to /hop/N-1, /hop/0 to /ok: /hop/4 takes five redirects, /hop/5 six.
    for (int n = 0; n <= 5; ++n) {
      server->redirect("/hop/" + std::to_string(n), 302, n == 0 ? "/ok" : "/hop/" + std::to_string(n - 1));
    }
    server->redirect("/stuck", 302, "");
  }
  // These three cross between the servers. The last goes http to https and back, so a check of
  // only the scheme the request started with would let it through.
  http.redirect("/up", 301, https.url("/ok"));
  https.redirect("/down", 302, http.url("/ok"));
  http.redirect("/up-then-down", 302, https.url("/down"));
  struct Row {
    const char* name;
    std::string url;
    bool failed;
    std::string text;
    std::size_t plain_requests;  // how many requests the plain server receives
  };
  // The plain count covers redirects and the final answer: /hop/0 on http takes two requests,
  // itself and /ok. For /up-then-down it is one, the first hop; a second would mean that the step
  // back down to http was taken.
  const Row rows[] = {
      {"one redirect is followed", http.url("/hop/0"), false, "catalogue", 2},
      {"five redirects are followed over https", https.url("/hop/4"), false, "catalogue", 0},
      {"a sixth redirect fails the request", https.url("/hop/5"), true, "", 0},
      {"a 3xx without a place to go fails and its body is not the answer", https.url("/stuck"), true, "HTTP 302", 0},
      {"http may move up to https", http.url("/up"), false, "catalogue", 1},
      {"https never moves down to http", https.url("/down"), true, "redirect from https to http refused", 0},
      {"nor does a request that started on http once it is on https", http.url("/up-then-down"), true,
       "redirect from https to http refused", 1},
  };
  CurlHttpSettings settings;
  settings.ca_file = https.certificate_file();
  // One client serves all rows, so a refused or overlong chain must also leave it fit for the next
  // request.
  CurlHttpClient client(settings);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t plain_before = http.requests().size();
    client.start(get(row.url));
    const auto done = poll_until(client, 1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].result.failed, row.failed) << done[0].result.text;
    // The sixth-redirect row gives no text, so for it only the failure and the request count are
    // checked.
    if (!row.text.empty()) {
      EXPECT_EQ(done[0].result.text, row.text);
    }
    EXPECT_EQ(http.requests().size() - plain_before, row.plain_requests);
  }
}

// Each body goes to both servers through one client per server, so a header or body left over from
// the previous request would show up in the next.
TEST(CurlHttpClient, SendsTheBodyBytesAndOnlyTheGivenHeaders) {
  Servers servers;
  const std::string utf8 = " \xE4\xB8\xAD\xE6\x96\x87";
  // The length is given because the constructor would otherwise stop at the NUL and keep 5 of the
  // 10 bytes.
  const std::string with_nul("{\"a\":\0\"b\"}", 10);
  std::string large(2 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) {
    // The i * 7 part repeats every 256 bytes, so alone it would make all 4096-byte blocks equal.
    // Adding i / 4096 shifts each block by one: byte 0 is 0, byte 4096 is 1. A lost block or two
    // swapped neighbours therefore change the body.
    large[i] = static_cast<char>(i * 7 + i / 4096);
  }
  struct Row {
    const char* name;
    std::string body;
    bool with_content_type = true;
  };
  const Row rows[] = {{"non-ASCII text with a leading space", utf8},
                      {"a NUL byte inside", with_nul},
                      {"2 MiB of binary bytes, past curl's Expect threshold", large},
                      {"no content-type given, so none is sent", "{}", false}};
  for (LoopbackServer* server : {&servers.http, &servers.https}) {
    CurlHttpSettings settings;
    settings.ca_file = servers.https.certificate_file();
    CurlHttpClient client(settings);
    for (const Row& row : rows) {
      SCOPED_TRACE(server->url() + " " + row.name);
      HttpRequest request;
      request.method = HttpRequest::Method::post;
      request.url = server->url("/echo");
      request.body = row.body;
      if (row.with_content_type) {
        request.headers = {{"content-type", "application/json;charset=utf-8"}};
      }
      const std::size_t before = server->requests().size();
      client.start(request);
      const auto done = poll_until(client, 1);
      ASSERT_EQ(done.size(), 1u);
      EXPECT_FALSE(done[0].result.failed) << done[0].result.text;
      EXPECT_EQ(done[0].result.text, "received");
      const auto received = server->requests();
      // Exactly one more request means the body went out in one go, without a repeat, and that
      // `back()` is the request of this row.
      ASSERT_EQ(received.size(), before + 1);
      const auto& seen = received.back();
      EXPECT_EQ(seen.method, "POST");
      EXPECT_EQ(seen.target, "/echo");
      // The bodies are compared inside EXPECT_TRUE so that a mismatch prints a size and not 2 MiB
      // of binary data.
      EXPECT_TRUE(seen.body == row.body) << "body of " << seen.body.size() << " bytes differs";
      EXPECT_EQ(seen.header("content-length"), std::to_string(row.body.size()));
      // The whole set must match, so a header that libcurl adds by itself fails the test, such as
      // Expect for a large body or its default content-type for a POST.
      std::set<std::string> expected_names{"host", "accept", "content-length"};
      if (row.with_content_type) {
        EXPECT_EQ(seen.header("content-type"), "application/json;charset=utf-8");
        expected_names.insert("content-type");
      }
      EXPECT_EQ(header_names(seen), expected_names);
    }

    SCOPED_TRACE(server->url() + " GET");
    // This request follows the POSTs on the same client. An empty body and a header set without
    // content-length or content-type show that nothing of them stuck.
    HttpRequest request = get(server->url("/echo?x=1"));
    request.headers = {{"X-Trace", "7"}};
    client.start(request);
    ASSERT_EQ(poll_until(client, 1).size(), 1u);
    const auto seen = server->requests().back();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/echo?x=1");
    EXPECT_EQ(seen.body, "");
    EXPECT_EQ(seen.header("x-trace"), "7");
    EXPECT_EQ(header_names(seen), (std::set<std::string>{"host", "accept", "x-trace"}));
  }
}

// Each server has a certificate of its own and a body of its own, so a completion shows both
// whether the server was trusted and which one answered.
TEST(CurlHttpClient, CaFileAddsToTheSystemBundleRatherThanReplacingIt) {
  // `system` stands for a server whose certificate is in the system bundle, `extra` for the ca_file one.
  LoopbackServer system{LoopbackServer::Scheme::https};
  LoopbackServer extra{LoopbackServer::Scheme::https};
  system.answer("/ok", {200, "system", "text/plain"});
  extra.answer("/ok", {200, "extra", "text/plain"});
  struct Row {
    const char* name;
    bool with_ca_file;
    bool system_trusted;
    bool extra_trusted;
  };
  const Row rows[] = {{"system bundle only", false, true, false}, {"system bundle and ca_file", true, true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CurlHttpSettings settings;
    settings.system_ca_file = system.certificate_file();
    if (row.with_ca_file) {
      settings.ca_file = extra.certificate_file();
    }
    CurlHttpClient client(settings);
    // Both requests are under way at once and may finish in either order, which is why the results
    // are told apart by id and not by position.
    const auto to_system = client.start(get(system.url("/ok")));
    const auto to_extra = client.start(get(extra.url("/ok")));
    const auto done = poll_until(client, 2);
    ASSERT_EQ(done.size(), 2u);
    for (const auto& completion : done) {
      const bool trusted = completion.id == to_system ? row.system_trusted : row.extra_trusted;
      EXPECT_EQ(completion.result.failed, !trusted) << completion.result.text;
      if (trusted) {
        EXPECT_EQ(completion.result.text, completion.id == to_system ? "system" : "extra");
      }
    }
    EXPECT_NE(to_system, to_extra);
  }
}

/// The name OpenSSL's directory lookup looks `pem`'s certificate up by: its subject hash and ".0".
std::string hashed_name(const std::string& pem) {
  // The BIO reads straight from the memory of `pem` without a copy, so `pem` must live until
  // BIO_free. The BIO is freed before the null check, so the throw leaves nothing behind.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (cert == nullptr) {
    throw std::runtime_error("the loopback server's certificate does not parse");
  }
  // Eight hex digits, ".0" and the closing NUL take 11 of the 16 bytes. The zero padding matters,
  // since the lookup expects all eight digits.
  char name[16];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
  X509_free(cert);
  return name;
}

// Three servers separate the sources of trust: each row says whether the directory's and the
// anchor's certificate count, and the third server must fail in all of them, which shows that
// verification is never simply off.
TEST(CurlHttpClient, SystemStoreIsAHashedDirectoryWhenThereIsOneAndTheBundleOtherwise) {
  // `in_dir` is issued by a certificate of the system directory, `anchored` by the extra anchor or the
  // settings' system bundle, `unknown` by neither.
  LoopbackServer in_dir{LoopbackServer::Scheme::https};
  LoopbackServer anchored{LoopbackServer::Scheme::https};
  LoopbackServer unknown{LoopbackServer::Scheme::https};
  for (LoopbackServer* server : {&in_dir, &anchored, &unknown}) {
    server->answer("/ok", {200, "trusted", "text/plain"});
  }
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vpnui-ca-dir-test-" + std::to_string(getpid()));
  const std::string hashed = root / "hashed";
  const std::string plain = root / "plain";
  const std::string missing = root / "missing";
  std::filesystem::create_directories(hashed);
  std::filesystem::create_directories(plain);
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // client looks for it.
  std::ofstream(root / "hashed" / hashed_name(in_dir.certificate_pem())) << in_dir.certificate_pem();
  // This is the same certificate under a name that the hash lookup can't find. The row using this
  // folder thus differs from the hashed one in the file name alone.
  std::ofstream(root / "plain" / "server.pem") << in_dir.certificate_pem();

  struct Row {
    const char* name;
    std::string system_dir;
    bool extra_anchor;
    bool system_bundle;  // the settings name `anchored`'s certificate as the system bundle
    bool in_dir_trusted;
    bool anchored_trusted;
    std::string warning;  // a part of the one http warning expected, or "" for none
  };
  // In the last row the directory is in hashed form and holds the certificate of `in_dir`, yet
  // that server is not trusted: a bundle named in the settings takes the directory's place and is
  // not added to it. No warning is due there, unlike in the two rows whose directory can't be
  // used.
  const Row rows[] = {
      {"hashed directory beside an extra anchor", hashed, true, false, true, true, ""},
      {"hashed directory alone", hashed, false, false, true, false, ""},
      {"a directory of unhashed names leaves the system bundle in its place", plain, true, false, false, true,
       "\"" + plain + "\" is not in hashed form"},
      {"a missing directory leaves the system bundle in its place", missing, true, false, false, true,
       "\"" + missing + "\" is not in hashed form"},
      {"a system bundle in the settings stands in for the directory", hashed, false, true, false, true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CurlHttpSettings settings;
    settings.system_ca_dir = row.system_dir;
    if (row.extra_anchor) {
      settings.ca_file = anchored.certificate_file();
    }
    if (row.system_bundle) {
      settings.system_ca_file = anchored.certificate_file();
    }
    // Emptying the log first leaves only what the constructor writes, as the lines are taken again
    // before any request starts.
    engine::Log::instance().take();
    CurlHttpClient client(settings);
    std::vector<std::string> http_lines;
    for (std::string& line : engine::Log::instance().take()) {
      // Searching backwards from position 0 can match only at the start, so this keeps the lines
      // that begin with "http:" and leaves out what other parts logged.
      if (line.rfind("http:", 0) == 0) {
        http_lines.push_back(std::move(line));
      }
    }
    if (row.warning.empty()) {
      // The streamed message is evaluated only when the check fails, so `front()` is not called on
      // an empty vector.
      EXPECT_TRUE(http_lines.empty()) << http_lines.front();
    } else {
      ASSERT_EQ(http_lines.size(), 1u);
      EXPECT_NE(http_lines[0].find(row.warning), std::string::npos) << http_lines[0];
    }

    const auto to_dir = client.start(get(in_dir.url("/ok")));
    const auto to_anchored = client.start(get(anchored.url("/ok")));
    client.start(get(unknown.url("/ok")));
    const auto done = poll_until(client, 3);
    ASSERT_EQ(done.size(), 3u);
    for (const auto& completion : done) {
      // A completion that belongs to neither of the two known ids is the one from `unknown`, whose
      // id isn't kept because no row trusts it.
      const bool trusted = completion.id == to_dir        ? row.in_dir_trusted
                           : completion.id == to_anchored ? row.anchored_trusted
                                                          : false;
      EXPECT_EQ(completion.result.failed, !trusted) << completion.id << ": " << completion.result.text;
      // This checks the text both ways: a trusted server must deliver its body, and a failed
      // request must not carry it.
      EXPECT_EQ(completion.result.text == "trusted", trusted) << completion.result.text;
    }
  }
  EXPECT_EQ(unknown.requests().size(), 0u) << "a server no anchor vouches for never sees the request";
  std::filesystem::remove_all(root);
}

// The three rows fail at different points: nothing at the path, something that isn't a file, and a
// readable file without a certificate. In each the constructor must throw, so a bad setting shows
// before any request is made.
TEST(CurlHttpClient, UnusableCaFileIsRefusedAtConstructionNamingTheFile) {
  const std::string dir = std::filesystem::temp_directory_path() / ("vpnui-ca-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string not_pem = dir + "/not-a-certificate.pem";
  std::ofstream(not_pem) << "just some text\n";
  struct Row {
    const char* name;
    std::string path;
  };
  const Row rows[] = {{"missing file", dir + "/missing.pem"}, {"a folder", dir}, {"no PEM certificate", not_pem}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CurlHttpSettings settings;
    settings.ca_file = row.path;
    try {
      CurlHttpClient client(settings);
      // Reached only if nothing was thrown. ADD_FAILURE records the failure and goes on, so the
      // remaining rows still run and the folder is removed.
      ADD_FAILURE() << "constructed with " << row.path;
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(row.path), std::string::npos) << message;
      // The message must stay on one line, whatever text the library underneath supplies.
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
  std::filesystem::remove_all(dir);
}

// All completions go into the one vector `done`, so a cancelled request reported at any later poll
// would spoil the final count of one.
TEST(CurlHttpClient, CancelledRequestsAreNeverReported) {
  LoopbackServer server;
  server.never_answer("/silent");
  server.answer_when_released("/held", {200, "late", "text/plain"});
  server.answer("/ok", {200, "catalogue", "text/plain"});
  CurlHttpClient client;
  std::vector<HttpClient::Completion> done;

  const auto waiting = client.start(get(server.url("/silent")));
  const auto answered = client.start(get(server.url("/held")));
  // Both requests must have reached the server before the cancels, or these would only hit
  // transfers that hadn't begun.
  ASSERT_TRUE(drive_until(client, done, [&] { return server.requests().size() == 2; }));
  client.cancel(waiting);
  server.release("/held");  // the server answers, but no poll runs before the cancel
  client.cancel(answered);

  // The line break makes the client refuse this request without sending it, so what the cancel has
  // to remove is a failure waiting to be reported and not a running transfer.
  HttpRequest refused = get(server.url("/ok"));
  refused.headers = {{"x-probe", "line\nbreak"}};
  client.cancel(client.start(refused));
  // An id that `start` didn't return here must be ignored. The /ok request below shows that the
  // client still works afterwards.
  client.cancel(12345);
  EXPECT_FALSE(client.busy());

  const auto later = client.start(get(server.url("/ok")));
  ASSERT_TRUE(drive_until(client, done, [&] { return !done.empty(); }));
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, later);
  EXPECT_EQ(done[0].result.text, "catalogue");
  // The three are /silent, /held and the later /ok; a fourth would be the refused one.
  EXPECT_EQ(server.requests().size(), 3u) << "the refused request never reached the server";

  // The client goes while a transfer still waits: destruction releases it.
  client.start(get(server.url("/silent")));
  // `client` is declared after `server`, so it is destroyed first, while the server still holds
  // the unanswered connection.
  EXPECT_TRUE(client.busy());
}

// The server holds every answer until it is released, so the test alone decides the order of
// arrival and needs no sleeps.
TEST(CurlHttpClient, CompletionsComeInTheOrderTheAnswersArrive) {
  LoopbackServer server;
  for (const char* path : {"/a", "/b", "/c"}) {
    server.answer_when_released(path, {200, std::string("answer ") + path, "text/plain"});
  }
  CurlHttpClient client;
  const HttpClient::Id a = client.start(get(server.url("/a")));
  const HttpClient::Id b = client.start(get(server.url("/b")));
  const HttpClient::Id c = client.start(get(server.url("/c")));
  std::vector<HttpClient::Completion> done;
  // All three requests must be at the server before the first release; otherwise the time they
  // took to get there could decide the order.
  ASSERT_TRUE(drive_until(client, done, [&] { return server.requests().size() == 3; }));
  EXPECT_TRUE(done.empty());

  // The order c, a, b is neither the order of starting nor its reverse, so a client that reports
  // by id or by age in either direction fails.
  const std::pair<const char*, HttpClient::Id> arrivals[] = {{"/c", c}, {"/a", a}, {"/b", b}};
  for (const auto& [path, id] : arrivals) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(client.busy());
    server.release(path);
    // Each completion is awaited before the next release, so two answers can't arrive together and
    // leave their order open.
    const auto one = poll_until(client, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].id, id);
    EXPECT_EQ(one[0].result.text, std::string("answer ") + path);
  }
  EXPECT_FALSE(client.busy());
}

}  // namespace
