// The real binary driven through its automation interface: on stdio with the manual clock and the recording
// host (every command's answer shape, errors as data, the splash handing over to "Main" at exactly 5 s, taps
// on bound controls), on the real clock, and over a unix socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/program.hpp"

namespace {

using e2e::Answer;
using e2e::Program;

// With the manual clock, time moves only when a command runs frames, so times can be compared
// exactly. The data directory lies in the test's own temporary directory, so no stored value
// passes from one test to another.
std::vector<std::string> manual_args(const e2e::TempDir& dir) {
  return {"--headless", "--clock", "manual", "--automation", "stdio", "--host", "record", "--data-dir",
          (dir.path() / "data").string()};
}

// This is a request of its own and uses up one id, which matters where a test compares a later
// answer as a whole line.
std::string scene_of(Program& p) { return p.call("tree").text("scene"); }

// Whole numbers are converted too; an element that is no number makes simdjson throw, which gtest
// reports as a failure of the test.
std::vector<double> numbers(simdjson::dom::element e) {
  std::vector<double> out;
  for (simdjson::dom::element x : e.get_array()) {
    out.push_back(double(x));
  }
  return out;
}

/// The first node of the tree with a bound button that is shown (it and its ancestors active).
std::optional<std::pair<std::string, std::optional<std::int64_t>>> first_shown_binding(simdjson::dom::element node) {
  // An inactive node hides all that is below it, so its children are not searched.
  if (!bool(node["active"])) {
    return std::nullopt;
  }
  simdjson::dom::element binding;
  // A node without a bound control has no such member, and the search goes on into its children. A
  // node is looked at before its children, so an outer control is found before one inside it.
  if (node["binding"].get(binding) == simdjson::SUCCESS) {
    std::optional<std::int64_t> argument;
    // A null argument stays empty, which keeps "takes no argument" apart from the argument 0.
    if (!node["argument"].is_null()) {
      argument = int64_t(node["argument"]);
    }
    return std::pair{std::string(std::string_view(binding)), argument};
  }
  for (simdjson::dom::element child : node["children"].get_array()) {
    if (auto found = first_shown_binding(child)) {
      return found;
    }
  }
  return std::nullopt;
}

/// Width and height from a PNG file's header; 0 x 0 when the file is not a PNG.
std::pair<unsigned, unsigned> png_size(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  // A file that cannot be opened or is shorter than 24 bytes leaves the stream failed, so the
  // header is not looked at. The first 8 bytes are the signature common to all PNG files.
  if (!in || std::memcmp(header, "\x89PNG\r\n\x1a\n", 8) != 0) {
    return {0, 0};
  }
  // PNG stores numbers with the highest byte first: the bytes 00 00 04 38 are 4 * 256 + 56 = 1080.
  // Each byte is made unsigned before the shift, because a signed int could not hold a large byte
  // moved up by 24 bits.
  const auto big_endian = [&](int at) {
    return (unsigned{header[at]} << 24) | (unsigned{header[at + 1]} << 16) | (unsigned{header[at + 2]} << 8) |
           unsigned{header[at + 3]};
  };
  // After the signature come the length and the type of the first chunk, 4 bytes each, so the
  // width starts at byte 16 and the height at byte 20.
  return {big_endian(16), big_endian(20)};
}

TEST(AutomationE2e, AScheduledScreenshotRunsToItsTimeWritesThePictureAndEnds) {
  e2e::TempDir dir;
  const std::filesystem::path shot = dir.path() / "splash.png";
  // No automation channel is given, so the program has to run the clock to 2 s by itself and then
  // end, and its standard output must stay empty.
  const e2e::Run run = e2e::run_program({"--headless", "--clock", "manual", "--host", "record", "--data-dir",
                                         (dir.path() / "data").string(), "--screenshot", shot.string(), "--at", "2"});
  EXPECT_EQ(run.ending.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(png_size(shot), (std::pair{1080u, 1920u}));

  // The folders above the file do not exist, so writing fails. The program must end with status 1
  // and name the option and the path; the reason after them is left open because its wording is
  // not fixed here.
  const std::filesystem::path nowhere = dir.path() / "no" / "such" / "dir" / "x.png";
  const e2e::Run failed = e2e::run_program({"--headless", "--clock", "manual", "--host", "record", "--data-dir",
                                            (dir.path() / "data").string(), "--screenshot", nowhere.string(), "--at", "0"});
  EXPECT_EQ(failed.ending.status, 1);
  EXPECT_TRUE(failed.err.starts_with("vpnui: --screenshot " + nowhere.string() + ": ")) << failed.err;
}

TEST(AutomationE2e, TheSplashHandsOverToMainAtExactlyFiveSecondsOnTheManualClock) {
  e2e::TempDir dir;
  Program p(manual_args(dir));
  EXPECT_EQ(scene_of(p), "Splash");
  Answer a = p.call("advance", R"("frames":299)");
  // A frame is 1/60 s, so 299 frames are 4.983 s. This compares within rounding, while the 5.0
  // below is compared exactly: 300 / 60 gives it without error, which adding up 300 rounded steps
  // need not do.
  EXPECT_DOUBLE_EQ(a.number("time"), 299.0 / 60.0);
  EXPECT_EQ(scene_of(p), "Splash") << "not a frame before 5 s";
  a = p.call("advance", R"("frames":1)");
  EXPECT_EQ(a.number("time"), 5.0);
  EXPECT_EQ(scene_of(p), "Main");
  // The id counts the requests so far: three readings of the scene, two advances and this one.
  // Another call above changes the number.
  EXPECT_EQ(p.call("quit").line(), R"({"id":6,"ok":true})");
  const e2e::Ending end = p.wait_end();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(p.rest_of_stdout(), "") << "nothing after the quit answer";
}

TEST(AutomationE2e, EveryCommandAnswersInItsShape) {
  e2e::TempDir dir;
  // Requests are numbered in the order they are sent, and several answers below are compared as
  // whole lines with their ids. A call added or removed in the middle shifts the ids 6, 7, 15, 17
  // and 19.
  Program p(manual_args(dir));

  Answer a = p.call("advance", R"("seconds":0.5)");
  EXPECT_EQ(a.number("time"), 0.5);

  a = p.call("tree");
  EXPECT_EQ(a.text("scene"), "Splash");
  simdjson::dom::array roots = a.at("roots").get_array();
  ASSERT_GT(roots.size(), 0u);
  // Copied into a string, because the element points into the parsed answer, and the next
  // assignment to a replaces that answer.
  const std::string root_name(std::string_view(roots.at(0)["name"]));

  a = p.call("get", R"("path":")" + root_name + R"(")");
  ASSERT_TRUE(a.ok()) << a.line();
  EXPECT_TRUE(a.flag("active"));
  EXPECT_TRUE(a.flag("visible"));
  // The member is present either way: a node without text answers null and does not leave it out.
  EXPECT_TRUE(a.is_null("text") || a.at("text").is_string());
  EXPECT_EQ(numbers(a.at("position")).size(), 3u);
  EXPECT_EQ(numbers(a.at("scale")).size(), 3u);
  // The node is the first of the roots, so its index among them is 0.
  EXPECT_EQ(a.number("sibling"), 0);
  EXPECT_GE(a.number("siblings"), 1);
  EXPECT_TRUE(a.at("children").is_array());
  for (const char* member : {"color", "picture", "fill", "alpha"}) {
    EXPECT_TRUE(a.has(member)) << member;
  }
  EXPECT_EQ(numbers(a.at("rect")).size(), 4u);
  EXPECT_TRUE(a.at("on_screen").is_bool());
  EXPECT_FALSE(a.has("scroll")) << "only a scroll view answers scroll";

  a = p.call("tap_at", R"("x":-539,"y":959)");
  EXPECT_TRUE(a.ok()) << a.line();
  // What was hit is not checked, only that the answer says so; that member is part of the shape
  // even where no control was met.
  EXPECT_TRUE(a.has("hit"));
  // Advancing by 0 frames reads the clock without moving it. The half second was 30 frames, and
  // the tap made it 31.
  EXPECT_EQ(p.call("advance", R"("frames":0)").number("time"), 0.5 + 1.0 / 60.0) << "a tap runs one frame";

  a = p.call("key", R"("key":"back")");
  EXPECT_EQ(a.line(), R"({"id":6,"ok":true})");

  // The answer confirms that the message was handed on, not that anything understood it. An
  // unknown message shows up in the log alone, which is searched next.
  a = p.call("send", R"("object":"AndroidHelper","message":"NoSuchMessage","payload":"{}")");
  EXPECT_EQ(a.line(), R"({"id":7,"ok":true})");

  a = p.call("log");
  ASSERT_TRUE(a.ok());
  bool logged = false;
  for (simdjson::dom::element line : a.at("lines").get_array()) {
    logged = logged || std::string_view(line).find("NoSuchMessage") != std::string_view::npos;
  }
  EXPECT_TRUE(logged) << "the sent message reached the engine, which logged it: " << a.line();
  a = p.call("log", R"("clear":true)");
  EXPECT_GT(a.at("lines").get_array().size(), 0u) << "clear answers the lines from before it";
  // A second reading proves that the lines are gone; the command that cleared them still answered
  // with the old ones.
  a = p.call("log");
  EXPECT_EQ(a.at("lines").get_array().size(), 0u) << a.line();

  a = p.call("host_calls");
  // The type is checked and not the content, since the splash gives no reason to expect a host
  // call.
  EXPECT_TRUE(a.at("calls").is_array());
  a = p.call("host_calls", R"("clear":true)");
  EXPECT_TRUE(a.at("calls").is_array());

  a = p.call("store");
  EXPECT_TRUE(a.at("values").is_object()) << a.line();

  a = p.call("field", R"("path":"AdControl.m_AdInfo.SDKInfo")");
  EXPECT_EQ(a.text("value"), "") << "no SDK info reported yet";

  const std::filesystem::path shot = dir.path() / "shot.png";
  a = p.call("screenshot", R"("path":")" + shot.string() + R"(")");
  EXPECT_EQ(a.line(), R"({"id":15,"ok":true})");
  EXPECT_EQ(png_size(shot), (std::pair{1080u, 1920u}));

  // At 60 frames a second, 0.05 s makes 3 frames of movement.
  a = p.call("drag", R"("from":[540,960],"to":[540,700],"seconds":0.05)");
  ASSERT_TRUE(a.ok()) << a.line();
  EXPECT_TRUE(a.is_null("hit")) << "a press that moved past the slop is no tap";
  EXPECT_EQ(a.number("frames"), 4) << "the press, then a move in each of 3 frames";

  a = p.call("wheel", R"("x":540,"y":960,"dy":2)");
  EXPECT_EQ(a.line(), R"({"id":17,"ok":true})");

  a = p.call("help");
  // The count covers the 15 commands sent in this test and "tap", which has a test of its own. A
  // new command needs this number raised.
  EXPECT_EQ(a.at("commands").get_array().size(), 16u);

  EXPECT_EQ(p.call("quit").line(), R"({"id":19,"ok":true})");
  EXPECT_EQ(p.wait_end().status, 0);
}

TEST(AutomationE2e, FaultsComeBackAsDataAndTheSessionGoesOn) {
  e2e::TempDir dir;
  Program p(manual_args(dir));
  struct Row {
    std::string line;
    std::string answer_start;
  };
  // The answers are compared by their beginning. Rows that end in a closing brace give the whole
  // answer, the others leave the details open. The id comes back as null when the line is no JSON
  // or has none, and otherwise as it was sent. The "~" in one raw string is needed because its
  // text contains a bracket followed by a quote, which would end a plain raw string too early.
  const std::vector<Row> rows = {
      {"this is not json", R"({"id":null,"ok":false,"error":"request is not JSON)"},
      {R"({"cmd":"tree"})", R"({"id":null,"ok":false,"error":"request has no id"})"},
      {R"({"id":1,"cmd":"warp"})", R"~({"id":1,"ok":false,"error":"unknown command \"warp\" (see help)"})~"},
      {R"({"id":2,"cmd":"get"})", R"({"id":2,"ok":false,"error":"get needs path"})"},
      {R"({"id":3,"cmd":"get","path":"MainView.m_txtVpnState"})", R"({"id":3,"ok":false,"error":")"},
      {R"({"id":4,"cmd":"get","path":"Nowhere/at/all"})", R"({"id":4,"ok":false,"error":"no component or root node)"},
      {R"({"id":5,"cmd":"field","path":"MainApp.m_NodeData"})", R"({"id":5,"ok":false,"error":")"},
      {R"({"id":6,"cmd":"tap","op":"Nobody.ClickNothing"})", R"({"id":6,"ok":false,"error":"no control on screen)"},
      {R"({"id":7,"cmd":"advance","frames":-1})", R"({"id":7,"ok":false,"error":"frames: )"},
      {R"({"id":8,"cmd":"key","key":"menu"})", R"({"id":8,"ok":false,"error":"unknown key)"},
      {R"({"id":9,"cmd":"send","object":"AndroidHelper"})", R"({"id":9,"ok":false,"error":"send needs message"})"},
      {R"({"id":10,"cmd":"advance","frames":1000000000000})", R"({"id":10,"ok":false,"error":"advance of 1000000000000 frames refused)"},
      {R"({"id":11,"cmd":"advance","seconds":1e18})", R"({"id":11,"ok":false,"error":"seconds: at most 86400)"},
  };
  for (const Row& row : rows) {
    // The lines are sent as they stand, since call would write the id and the JSON itself and
    // could not send a broken request.
    p.send_line(row.line);
    const Answer a = p.next_answer();
    EXPECT_TRUE(a.line().starts_with(row.answer_start)) << row.line << "\n -> " << a.line();
  }
  // The clock stands at one frame after this advance, so neither the negative count nor the two
  // huge ones moved it.
  EXPECT_EQ(p.call("advance", R"("frames":1)").number("time"), 1.0 / 60.0) << "refused requests ran no frame";
}

TEST(AutomationE2e, ATapOnABoundControlReportsItsHit) {
  e2e::TempDir dir;
  Program p(manual_args(dir));
  // The first bound control found in either scene decides the test: it is tapped, checked, and the
  // test returns. The move to "Main" is made only if the splash has none.
  for (const std::string_view scene : {"Splash", "Main"}) {
    if (scene == "Main") {
      p.call("advance", R"("seconds":5)");
    }
    const Answer tree = p.call("tree");
    ASSERT_EQ(tree.text("scene"), scene);
    for (simdjson::dom::element root : tree.at("roots").get_array()) {
      const auto binding = first_shown_binding(root);
      if (!binding) {
        continue;
      }
      std::string members = R"("op":")" + binding->first + R"(")";
      // The argument is sent only for a control that has one. A list row, for instance, shares its
      // operation name with the other rows and is told apart by this number.
      if (binding->second) {
        members += ",\"arg\":" + std::to_string(*binding->second);
      }
      const Answer a = p.call("tap", members);
      ASSERT_TRUE(a.ok()) << a.line();
      EXPECT_EQ(a.text("hit"), binding->first);
      // The main scene's start-up asks the host for adverts; each recorded call has its shape.
      const Answer calls = p.call("host_calls");
      std::size_t count = 0;
      for (simdjson::dom::element call : calls.at("calls").get_array()) {
        EXPECT_TRUE(call["method"].is_string()) << calls.line();
        EXPECT_TRUE(call["args"].is_array()) << calls.line();
        EXPECT_TRUE(call["time"].is_number()) << calls.line();
        ++count;
      }
      // This holds in both directions: in "Main" calls must have been recorded, on the splash
      // there must be none.
      EXPECT_EQ(count > 0, scene == "Main") << calls.line();
      return;
    }
  }
  // Reached only when no active control was found in either scene; the test is then reported as
  // skipped, not as passed.
  GTEST_SKIP() << "the splash and \"Main\" layouts have no bound control yet";
}

TEST(AutomationE2e, TheDemoRunsCatalogueArrivesInRealTimeUnderTheManualClock) {
  e2e::TempDir dir;
  Program p(manual_args(dir));
  p.call("advance", R"("seconds":5)");
  ASSERT_EQ(scene_of(p), "Main");
  // The loopback catalogue service answers in real time; each frame takes what has arrived by then.
  const auto deadline = std::chrono::steady_clock::now() + e2e::kDeadline;
  std::string country;
  while (country.empty() && std::chrono::steady_clock::now() < deadline) {
    p.call("advance", R"("frames":1)");
    const e2e::Answer answer = p.call("field", R"("path":"MainApp.m_VpnData")");
    // Copied out, as the answer it points into ends with this pass of the loop. An empty country
    // means that no catalogue has been taken in yet.
    country = std::string(std::string_view(answer.at("value")["c"]));
  }
  // If the deadline passed, the country is still empty, and the program's error output is shown
  // with the failure.
  EXPECT_EQ(country, "de") << p.stderr_text();
  EXPECT_FALSE(p.call("field", R"("path":"MainApp.m_NodeData")").text("value").empty());
}

TEST(AutomationE2e, EndOfStdinEndsTheProgram) {
  e2e::TempDir dir;
  Program p(manual_args(dir));
  p.send_line(R"({"id":1,"cmd":"advance","frames":2})");
  // Standard input is closed right behind the command, before its answer has been read. The
  // command must still be carried out and answered before the program ends.
  p.close_stdin();
  const std::string rest = p.rest_of_stdout();
  // An ASSERT, because the next line cuts off the last character: on empty output the length minus
  // one would wrap round to a huge number.
  ASSERT_TRUE(rest.ends_with("}\n")) << rest;
  EXPECT_DOUBLE_EQ(Answer(rest.substr(0, rest.size() - 1)).number("time"), 2.0 / 60.0);
  const e2e::Ending end = p.wait_end();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.status, 0);
}

TEST(AutomationE2e, OnTheRealClockTapsAndMessagesAnswerAfterTheNextFrameAndSigtermEndsCleanly) {
  e2e::TempDir dir;
  // Without the clock option the program runs in real time, so frames come by themselves and a
  // request to advance them is refused.
  Program p({"--headless", "--automation", "stdio", "--host", "record", "--data-dir", (dir.path() / "data").string()});
  Answer a = p.call("advance", R"("frames":1)");
  EXPECT_EQ(a.line(), R"~({"id":1,"ok":false,"error":"advance needs the manual clock (--clock manual)"})~");
  a = p.call("tap_at", R"("x":0,"y":0)");
  EXPECT_TRUE(a.ok()) << a.line();
  EXPECT_TRUE(a.has("hit"));
  a = p.call("send", R"("object":"Nobody","message":"Ping")");
  EXPECT_EQ(a.line(), R"({"id":3,"ok":true})");
  // Sending to an unknown object is answered with ok as well; the complaint goes to the error
  // output. Waiting for it also shows that the message was handled before the signal is sent.
  EXPECT_TRUE(p.wait_for_stderr("host message Ping for unknown object Nobody")) << p.stderr_text();
  p.send_signal(SIGTERM);
  const e2e::Ending end = p.wait_end();
  // This tells a normal exit from death by the signal, which is what the default action of SIGTERM
  // would give.
  EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
  EXPECT_EQ(end.status, 0);
}

/// A client of the unix-socket channel.
class SocketClient {
 public:
  // A failed connection is recorded and not thrown, so that the test can check it and print the
  // program's error output.
  explicit SocketClient(const std::filesystem::path& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The braces set all bytes to zero, and at most one byte less than the field is copied, so the
    // path always ends in a zero byte. The path must fit into sun_path, which is short; a longer
    // one would be cut and name another file.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~SocketClient() { ::close(fd_); }
  // A copy would hold the same descriptor, and both destructors would close it.
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;
  bool connected() const { return connected_; }

  // Sends one line and reads one line back. A time-out, an error or a closed connection ends the
  // reading and returns what has come so far, perhaps nothing, so the caller's comparison fails
  // and the test does not hang.
  std::string ask(const std::string& line) {
    const std::string text = line + "\n";
    // Without MSG_NOSIGNAL, writing to a connection that the program has closed would raise
    // SIGPIPE and end the whole test process; with it, send returns an error that this check
    // reports.
    EXPECT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    // The limit applies to each receive, not to the whole answer, and takes the count of kDeadline
    // as seconds.
    timeval timeout{static_cast<time_t>(e2e::kDeadline.count()), 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    char c = 0;
    // Reading byte by byte stops right at the line end, so nothing of a later answer is taken and
    // lost.
    while (::recv(fd_, &c, 1, 0) == 1 && c != '\n') {
      answer += c;
    }
    return answer;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

TEST(AutomationE2e, TheUnixSocketServesOneClientAfterAnotherAndOnlyThisUser) {
  e2e::TempDir dir;
  const std::filesystem::path socket_path = dir.path() / "vpnui.sock";
  Program p({"--headless", "--clock", "manual", "--automation", "unix:" + socket_path.string(), "--host", "record",
             "--data-dir", (dir.path() / "data").string(), "--verbose"});
  // The socket file exists only once the program listens, so connecting earlier could fail by
  // chance.
  ASSERT_TRUE(p.wait_for_stderr("automation: listening on unix:" + socket_path.string())) << p.stderr_text();
  // Held by pointer so that the connection can be closed in the middle of the test, before the
  // second client connects.
  auto first = std::make_unique<SocketClient>(socket_path);
  ASSERT_TRUE(first->connected()) << p.stderr_text();
  struct stat info {};
  ASSERT_EQ(::stat(socket_path.c_str(), &info), 0);
  // The mask 0077 picks the permission bits of group and others: 0600 passes, 0644 would leave
  // 0044.
  EXPECT_EQ(info.st_mode & 0077, 0u) << "no access for group or others";

  EXPECT_EQ(first->ask(R"({"id":1,"cmd":"advance","frames":60})"), R"({"id":1,"ok":true,"time":1})");
  first.reset();
  SocketClient second(socket_path);
  ASSERT_TRUE(second.connected());
  // The time goes on to 2 where the first client left it at 1, so the session belongs to the
  // program and not to the connection. The ids are the client's own and may start again at 1.
  EXPECT_EQ(second.ask(R"({"id":1,"cmd":"advance","frames":60})"), R"({"id":1,"ok":true,"time":2})");
  EXPECT_TRUE(second.ask("garbage").starts_with(R"({"id":null,"ok":false)"));
  EXPECT_EQ(second.ask(R"({"id":2,"cmd":"quit"})"), R"({"id":2,"ok":true})");
  EXPECT_EQ(p.wait_end().status, 0);
  // Checked after the program has ended, since removing the file is part of its ending.
  EXPECT_FALSE(std::filesystem::exists(socket_path)) << "the socket file goes with the program";
}

TEST(AutomationE2e, SigintEndsAnIdleManualClockRunCleanly) {
  e2e::TempDir dir;
  Program p(manual_args(dir));
  // The answer shows that the program is up and now waits for its next request. The signal must
  // end it from that wait, with no frame running and no further input.
  EXPECT_EQ(scene_of(p), "Splash");
  p.send_signal(SIGINT);
  const e2e::Ending end = p.wait_end();
  EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
  EXPECT_EQ(end.status, 0);
}

}  // namespace
