// The in-process host channels: the recording host, the no-host channel, the demo host on the manual clock,
// and the choice of channel by the `--host` value.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <cmath>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "platform/host/demo_host.hpp"
#include "platform/host/exec_host.hpp"
#include "platform/host/host_factory.hpp"
#include "platform/host/no_host.hpp"
#include "platform/host/record_host.hpp"
#include "support/app_host_contract.hpp"

namespace {

using engine::HostArg;
using engine::HostMessage;

// A server entry a tunnel can be opened to.
const HostArg kEntry = std::string(R"({"c":"de","i":"10.0.0.1","p":443})");
// The payload is compared as text, so key order and spacing matter. The tests expect exactly this
// string on a disconnect and on a refused connection.
constexpr std::string_view kZeroTraffic = R"({"In":0,"Out":0,"diffIn":0,"diffOut":0})";

// Matches a fragment anywhere in a line, so a caller need not spell out the whole log line. An
// empty list gives false.
bool has_line(const std::vector<std::string>& lines, std::string_view part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// The first start_frame() leaves the clock at 0.0 and each later one adds 1/60 s. The first call
// is therefore stamped 0.0, and the one made 30 frames later is stamped 30/60 = 0.5.
TEST(RecordHost, KeepsEveryCallWithItsArgumentsAndClockTime) {
  engine::ManualClock clock(60);
  platform::RecordHost host(clock);
  clock.start_frame();
  host.call("disconnectVpn", {});
  for (int i = 0; i < 30; ++i) {
    clock.start_frame();
  }
  // HostArg is a variant, so equality compares the type held as well as the value. The explicit
  // std::int64_t and std::int32_t pick the alternatives for an array of longs and a single int.
  const std::vector<HostArg> shock{std::vector<std::int64_t>{0, -3}, std::int32_t{-1}};
  host.call("StartShock", shock);
  host.call("connectVpn", std::vector<HostArg>{std::string("{}")});

  ASSERT_EQ(host.calls().size(), 3u);
  EXPECT_EQ(host.calls()[0].method, "disconnectVpn");
  EXPECT_TRUE(host.calls()[0].args.empty());
  EXPECT_EQ(host.calls()[0].time, 0.0);
  EXPECT_EQ(host.calls()[1].method, "StartShock");
  EXPECT_EQ(host.calls()[1].args, shock);
  EXPECT_DOUBLE_EQ(host.calls()[1].time, 0.5);
  EXPECT_EQ(std::get<std::string>(host.calls()[2].args.at(0)), "{}");

  // take_calls() hands over the recorded list and leaves the host empty but still recording: the
  // next call brings the count to one, not four.
  const std::vector<platform::RecordedCall> taken = host.take_calls();
  EXPECT_EQ(taken.size(), 3u);
  EXPECT_TRUE(host.calls().empty());
  host.call("share", {});
  EXPECT_EQ(host.calls().size(), 1u);
}

TEST(RecordHost, HandsBackInjectedMessagesOnceInOrder) {
  engine::ManualClock clock;
  platform::RecordHost host(clock);
  host.inject({"AndroidHelper", "ConnectCallback", R"({"tp":1})"});
  host.inject({"AndroidHelper", "AdCloseCallback", ""});
  // The entry already in `out` proves that poll() appends. It stays at index 0 and the injected
  // messages follow in the order they were injected, so one vector can gather messages from
  // several polls.
  std::vector<HostMessage> out{{"x", "earlier", ""}};
  host.poll(0.0, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].message, "earlier");
  EXPECT_EQ(out[1].payload, R"({"tp":1})");
  EXPECT_EQ(out[2].message, "AdCloseCallback");
  out.clear();
  // The first poll emptied the queue, so a later one has nothing to repeat.
  host.poll(1.0, out);
  EXPECT_TRUE(out.empty());
  // Infinity says that no timed work is pending, and -1 says that there is no descriptor to wait
  // on. A loop that sleeps until the next event needs both answers from a channel.
  EXPECT_EQ(host.next_due(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(host.wait_fd(), -1);
}

TEST(NoHost, LogsACallAndAnswersNothing) {
  // The log is one instance shared by the whole test program, so lines left by earlier code are
  // drained first. Otherwise the count of one below would include them.
  engine::Log::instance().take();
  platform::NoHost host;
  host.call("showBannerAd", std::vector<HostArg>{std::int32_t{0}});
  const std::vector<std::string> lines = engine::Log::instance().take();
  ASSERT_EQ(lines.size(), 1u);
  // The dropped call is named by a JNI-style signature made from its argument types: one
  // std::int32_t gives (I), and V marks a call without a result. The argument's value does not
  // appear.
  EXPECT_EQ(lines[0], "no host: host call showBannerAd(I)V dropped");
  std::vector<HostMessage> out;
  host.poll(100.0, out);
  EXPECT_TRUE(out.empty());
}

// Runs the demo host on a 60 fps manual clock, frame by frame, noting the frame of each message.
class DemoHostTest : public ::testing::Test {
 protected:
  // Pairs a message with the frame whose poll delivered it, so that tests can check timing as
  // exact frame numbers instead of comparing floating-point seconds.
  struct Timed {
    std::int64_t frame;
    HostMessage message;
  };

  // Drains the shared log and starts frame 0, so a test body begins at time 0.0. A call made there
  // with a 0.3 s delay falls due at frame 18, since 0.3 * 60 = 18.
  void SetUp() override {
    engine::Log::instance().take();
    clock_.start_frame();
  }

  // Steps the clock one frame at a time up to and including `last`, polling once a frame as a
  // program's main loop would. The number is an absolute frame, not a distance, so a value at or
  // below the current frame does nothing.
  void run_to_frame(std::int64_t last) {
    while (clock_.frame() < last) {
      clock_.start_frame();
      // A fresh vector for each frame keeps the messages of one poll apart, which is what lets
      // each be labelled with the frame it arrived in.
      std::vector<HostMessage> out;
      host_.poll(clock_.now(), out);
      for (HostMessage& message : out) {
        // Checked here for the whole fixture: whatever the demo host sends must be addressed to
        // the receiver named by the application's contract.
        EXPECT_EQ(message.object, "AndroidHelper");
        messages_.push_back({clock_.frame(), std::move(message)});
      }
    }
  }

  void call(std::string_view method, std::vector<HostArg> args = {}) { host_.call(method, args); }

  // An empty `payload` matches any payload, so this can list all reports of one kind or just those
  // with a given text. A message delivered twice in one frame would give that frame twice.
  std::vector<std::int64_t> frames_of(std::string_view message, std::string_view payload = {}) const {
    std::vector<std::int64_t> frames;
    for (const Timed& timed : messages_) {
      if (timed.message.message == message && (payload.empty() || timed.message.payload == payload)) {
        frames.push_back(timed.frame);
      }
    }
    return frames;
  }

  // Leaves out the traffic reports, so a test can compare the whole sequence of connection states.
  // In these payloads tp 1 is connecting, 2 is connected and 0 is not connected.
  std::vector<std::string> state_reports() const {
    std::vector<std::string> payloads;
    for (const Timed& timed : messages_) {
      if (timed.message.message == "ConnectCallback") {
        payloads.push_back(timed.message.payload);
      }
    }
    return payloads;
  }

  // The clock must stay declared before the host. Members are built in this order and destroyed in
  // reverse, and host_ is constructed from clock_.
  engine::ManualClock clock_{60};
  platform::DemoHost host_{clock_, test_support::app_host_contract()};
  std::vector<Timed> messages_;
};

// Follows one session in numbers. Connecting at frame 60 (1.0 s) gives tp 1 after 0.3 s at frame
// 78, tp 2 after 2 s more at frame 198, and then traffic every 60 frames, at 258, 318 and 378.
TEST_F(DemoHostTest, ConnectReportsConnectingThenConnectedThenTrafficEverySecond) {
  EXPECT_EQ(host_.next_due(), std::numeric_limits<double>::infinity());
  run_to_frame(60);
  call("connectVpn", {kEntry});
  // next_due() is an absolute time on the host's clock, not a delay: the call was made at 1.0 s
  // and the first report comes 0.3 s later.
  EXPECT_DOUBLE_EQ(host_.next_due(), 1.3);
  run_to_frame(77);
  EXPECT_TRUE(messages_.empty());
  run_to_frame(78);
  EXPECT_EQ(frames_of("ConnectCallback", R"({"tp":1})"), std::vector<std::int64_t>{78});
  EXPECT_DOUBLE_EQ(host_.next_due(), 3.3);
  run_to_frame(400);
  EXPECT_EQ(frames_of("ConnectCallback", R"({"tp":2})"), std::vector<std::int64_t>{198});
  EXPECT_EQ(frames_of("SpeedCallback"), (std::vector<std::int64_t>{258, 318, 378}));
  EXPECT_DOUBLE_EQ(host_.next_due(), 7.3);

  call("disconnectVpn");
  // The disconnect replaces the traffic report that was due at 7.3 s. Frame 400 plus 18 frames is
  // 418, about 6.97 s, and the schedule is empty after that.
  EXPECT_DOUBLE_EQ(host_.next_due(), 400.0 / 60 + 0.3);
  run_to_frame(1000);
  EXPECT_EQ(frames_of("ConnectCallback", R"({"tp":0})"), std::vector<std::int64_t>{418});
  EXPECT_EQ(frames_of("SpeedCallback"), (std::vector<std::int64_t>{258, 318, 378, 418}));
  EXPECT_EQ(frames_of("SpeedCallback", kZeroTraffic), std::vector<std::int64_t>{418}) << "the last one is zero";
  // Both messages arrive in frame 418, so frame numbers cannot show their order. The last position
  // in the list does: the traffic goes to zero first, then the state becomes not connected.
  EXPECT_EQ(messages_.back().message.message, "ConnectCallback") << "the zero report comes before the state";
  EXPECT_EQ(host_.next_due(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(state_reports(), (std::vector<std::string>{R"({"tp":1})", R"({"tp":2})", R"({"tp":0})"}));
}

// Connecting at 0.0 s reaches tp 2 at 2.3 s, so traffic comes at 3.3, 4.3 and so on up to 39.3 s.
// Within the 40 s run that makes 37 reports.
TEST_F(DemoHostTest, TrafficReportsAreVaryingWholeNumbersInTheReadableRange) {
  call("connectVpn", {kEntry});
  run_to_frame(60 * 40);
  std::vector<std::int64_t> downloads;
  simdjson::dom::parser parser;
  for (const Timed& timed : messages_) {
    if (timed.message.message != "SpeedCallback") {
      continue;
    }
    simdjson::dom::object object;
    // The parsed object and the names read from it point into the parser's own storage. They must
    // be used before the next parse() in this loop, which is why the download figure is copied out
    // as a number.
    ASSERT_EQ(parser.parse(timed.message.payload).get(object), simdjson::SUCCESS) << timed.message.payload;
    std::vector<std::string_view> names;
    for (auto [name, value] : object) {
      names.push_back(name);
      std::int64_t number = 0;
      ASSERT_EQ(value.get_int64().get(number), simdjson::SUCCESS) << timed.message.payload;
      // Each figure must be a whole number that fits a signed 32-bit integer. get_int64() has
      // already refused fractions, and these two checks bound the value from 0 to 2147483647.
      EXPECT_GE(number, 0);
      EXPECT_LE(number, std::numeric_limits<std::int32_t>::max());
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"In", "Out", "diffIn", "diffOut"}));
    downloads.push_back(object["diffIn"].get_int64().value());
  }
  ASSERT_EQ(downloads.size(), 37u);
  // std::unique drops only neighbouring duplicates, so the values must be sorted first. The
  // distance to its result is the count of distinct values, which must be at least 31 of the 37.
  std::sort(downloads.begin(), downloads.end());
  EXPECT_GT(std::unique(downloads.begin(), downloads.end()) - downloads.begin(), 30);
}

// Repeats the same session on a second clock and host, and compares payloads one by one. Figures
// drawn from wall time or from state shared between hosts would make the two runs differ.
TEST_F(DemoHostTest, TrafficFiguresAreTheSameEveryRun) {
  call("connectVpn", {kEntry});
  run_to_frame(600);
  engine::ManualClock other_clock(60);
  platform::DemoHost other(other_clock, test_support::app_host_contract());
  other_clock.start_frame();
  other.call("connectVpn", std::vector<HostArg>{kEntry});
  std::vector<HostMessage> other_messages;
  while (other_clock.frame() < 600) {
    other_clock.start_frame();
    other.poll(other_clock.now(), other_messages);
  }
  ASSERT_EQ(other_messages.size(), messages_.size());
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    EXPECT_EQ(other_messages[i].payload, messages_[i].message.payload);
  }
}

// Connecting is reported at frame 18 and connected at frame 138, so the extra calls at frames 30
// and 200 meet one state each. Neither may restart the timers: the reports stay at 18 and 138.
TEST_F(DemoHostTest, ConnectWhileConnectingOrConnectedChangesNothing) {
  call("connectVpn", {kEntry});
  run_to_frame(30);
  call("connectVpn", {kEntry});
  // lines() is used here instead of take(), so the log is read without being emptied.
  EXPECT_TRUE(has_line(engine::Log::instance().lines(), "demo host: already connecting; connect ignored"));
  run_to_frame(200);
  call("connectVpn", {kEntry});
  EXPECT_TRUE(has_line(engine::Log::instance().lines(), "demo host: already connected; connect ignored"));
  run_to_frame(300);
  EXPECT_EQ(state_reports(), (std::vector<std::string>{R"({"tp":1})", R"({"tp":2})"}));
  EXPECT_EQ(frames_of("ConnectCallback"), (std::vector<std::int64_t>{18, 138}));
}

// The disconnect at frame 30 falls between tp 1 at frame 18 and tp 2, due at frame 138. It answers
// at frame 48 and drops the pending tp 2. A second disconnect at frame 40 must not push that
// answer back.
TEST_F(DemoHostTest, DisconnectWhileConnectingCancelsTheConnection) {
  call("connectVpn", {kEntry});
  run_to_frame(30);
  call("disconnectVpn");
  run_to_frame(40);
  call("disconnectVpn");
  EXPECT_TRUE(has_line(engine::Log::instance().lines(), "demo host: already disconnecting; disconnect ignored"));
  run_to_frame(600);
  EXPECT_EQ(state_reports(), (std::vector<std::string>{R"({"tp":1})", R"({"tp":0})"}));
  EXPECT_EQ(frames_of("ConnectCallback"), (std::vector<std::int64_t>{18, 48}));
  EXPECT_EQ(frames_of("SpeedCallback", kZeroTraffic), std::vector<std::int64_t>{48}) << "every disconnect zeroes";
  EXPECT_EQ(frames_of("SpeedCallback").size(), 1u);
}

// The connect at frame 305 comes while the disconnect from frame 300 is still waiting for frame
// 318. Both stay scheduled: tp 0 at 318, then tp 1 at 305 + 18 = 323 and tp 2 at 443.
TEST_F(DemoHostTest, ConnectRightAfterADisconnectReportsBothInOrder) {
  call("connectVpn", {kEntry});
  run_to_frame(300);
  call("disconnectVpn");
  run_to_frame(305);
  call("connectVpn", {kEntry});
  run_to_frame(600);
  EXPECT_EQ(state_reports(),
            (std::vector<std::string>{R"({"tp":1})", R"({"tp":2})", R"({"tp":0})", R"({"tp":1})", R"({"tp":2})"}));
  EXPECT_EQ(frames_of("ConnectCallback"), (std::vector<std::int64_t>{18, 138, 318, 323, 443}));
  // The old session's next regular report would also fall on frame 318. The frame is listed once
  // and its payload is the zero report, so ending the tunnel replaces the regular figures. The new
  // session counts afresh from 443.
  EXPECT_EQ(frames_of("SpeedCallback"), (std::vector<std::int64_t>{198, 258, 318, 503, 563}));
  EXPECT_EQ(frames_of("SpeedCallback", kZeroTraffic), std::vector<std::int64_t>{318});
}

// A refused connect is still answered: after the usual 18 frames come zero traffic and tp 0, with
// no tp 1 before them. A caller waiting for a state report is therefore not left hanging.
TEST_F(DemoHostTest, AnEntryATunnelCannotReachIsRefusedWithNotConnectedAfterThePause) {
  struct Row {
    std::string name;
    std::vector<HostArg> args;
    std::string line;
  };
  const std::vector<Row> rows = {
      {"the entry before any catalogue", {std::string(R"({"c":"","i":"","p":0})")},
       "demo host: connect refused: the server entry has no address"},
      {"no address at all", {std::string(R"({"c":"de","i":null,"p":443})")},
       "demo host: connect refused: the server entry has no address"},
      {"port 0", {std::string(R"({"c":"de","i":"10.0.0.1","p":0})")},
       "demo host: connect refused: the server entry has port 0"},
      {"no entry given", {}, "demo host: connect refused: no server entry given"},
      {"not an entry", {std::string("[1]")}, "demo host: connect refused: unreadable server entry"},
  };
  // Each row starts where the last one ended, since the clock keeps running through the loop. The
  // expected frames are therefore offsets from this value.
  std::int64_t frame = clock_.frame();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    messages_.clear();
    engine::Log::instance().take();
    call("connectVpn", row.args);
    const std::vector<std::string> lines = engine::Log::instance().take();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. It
    // lets the log line carry further detail after the expected text.
    EXPECT_EQ(lines[0].rfind(row.line, 0), 0u) << lines[0];
    run_to_frame(frame + 300);
    EXPECT_EQ(state_reports(), std::vector<std::string>{R"({"tp":0})"}) << "neither connecting nor connected";
    EXPECT_EQ(frames_of("ConnectCallback"), std::vector<std::int64_t>{frame + 18});
    EXPECT_EQ(frames_of("SpeedCallback", kZeroTraffic), std::vector<std::int64_t>{frame + 18});
    frame = clock_.frame();
  }
  call("connectVpn", {kEntry});
  run_to_frame(frame + 300);
  EXPECT_EQ(frames_of("ConnectCallback", R"({"tp":2})").size(), 1u) << "a refusal leaves the host ready";
}

// A single poll at 10.0 s covers everything due since the connect: tp 1 at 0.3, tp 2 at 2.3 and
// seven traffic times from 3.3 to 9.3. The seven collapse into one report, and the next stays on
// the same one-second grid at 10.3.
TEST_F(DemoHostTest, AStalledProgramGetsOneTrafficReportForTheStall) {
  call("connectVpn", {kEntry});
  std::vector<HostMessage> out;
  host_.poll(10.0, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].message, "SpeedCallback");
  EXPECT_DOUBLE_EQ(host_.next_due(), 10.3);
}

// These methods have no reply. Each must write exactly one line, which take() both checks and
// clears for the next row, and 600 further frames must bring no message.
TEST_F(DemoHostTest, LogsWhatThePhoneWouldShow) {
  struct Row {
    std::string method;
    std::vector<HostArg> args;
    std::string line;
  };
  const Row rows[] = {
      {"showIntAd", {std::string("start_app")}, "demo host: interstitial advert 'start_app'"},
      {"showBannerAd", {std::int32_t{0}}, "demo host: banner advert at position 0"},
      {"showRwAd", {}, "demo host: rewarded advert"},
      {"showSplash", {std::string("s")}, "demo host: splash advert 's'"},
      {"hideBanner", {}, "demo host: banner hidden"},
      {"share", {}, "demo host: share sheet"},
      {"feedback", {}, "demo host: store rating page"},
      {"term", {}, "demo host: terms page"},
      {"UMOnEvent", {std::string("a"), std::string("b")}, "demo host: statistics event 'a' 'b'"},
      {"SDKInfo", {}, "demo host: SDK information requested"},
      {"StartShock", {std::vector<std::int64_t>{0, 5}, std::int32_t{-1}}, "demo host: vibration [0,5] -1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    call(row.method, row.args);
    EXPECT_EQ(engine::Log::instance().take(), std::vector<std::string>{row.line});
  }
  run_to_frame(600);
  EXPECT_TRUE(messages_.empty());
}

// Name and argument types must match a declared method together: showBannerAd exists for an int,
// but not for a string, even one reading "0". The same text goes into the exception and the log.
TEST_F(DemoHostTest, AMethodTheActivityDoesNotDeclareFailsAsOnThePhone) {
  struct Row {
    std::string method;
    std::vector<HostArg> args;
    std::string fault;
  };
  const Row rows[] = {
      {"showBannerAd", {std::string("0")}, "demo host: no host method showBannerAd(Ljava/lang/String;)V"},
      {"showIntAd", {}, "demo host: no host method showIntAd()V"},
      {"disconnectVpn", {std::string("x")}, "demo host: no host method disconnectVpn(Ljava/lang/String;)V"},
      {"launchRocket", {}, "demo host: no host method launchRocket()V"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    try {
      call(row.method, row.args);
      ADD_FAILURE() << "no HostCallError";
    } catch (const engine::HostCallError& error) {
      EXPECT_EQ(error.what(), row.fault);
    }
    EXPECT_EQ(engine::Log::instance().take(), std::vector<std::string>{row.fault});
  }
  run_to_frame(600);
  EXPECT_TRUE(messages_.empty());
}

// A contract with one method and another receiver shows that neither is fixed in the host.
// `share`, accepted under the application's contract, throws here, and reports go to "Receiver".
TEST(DemoHost, TakesTheMethodsAndAddressesTheReceiverThatItsContractNames) {
  engine::Log::instance().take();
  engine::ManualClock clock(60);
  clock.start_frame();
  platform::DemoHost host(clock, engine::HostContract{"Receiver", {{"connectVpn", "(Ljava/lang/String;)V"}}, {}});
  EXPECT_THROW(host.call("share", {}), engine::HostCallError);
  EXPECT_EQ(engine::Log::instance().take(), std::vector<std::string>{"demo host: no host method share()V"});
  host.call("connectVpn", std::vector<HostArg>{kEntry});
  std::vector<HostMessage> out;
  // The loop stops at the first message, which is due at frame 18. The limit of 60 frames keeps a
  // silent host from looping forever.
  for (int frame = 0; frame < 60 && out.empty(); ++frame) {
    clock.start_frame();
    host.poll(clock.now(), out);
  }
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front().object, "Receiver");
  EXPECT_EQ(out.front().message, "ConnectCallback");
}

// Only the first colon separates the kind from its argument, so "exec:a:b" yields "a:b" and a
// class path keeps its own colons.
TEST(HostChoice, ReadsEveryHostValue) {
  struct Row {
    std::string value;
    platform::HostKind kind;
    std::string argument;
  };
  const Row rows[] = {
      {"record", platform::HostKind::record, ""},
      {"demo", platform::HostKind::demo, ""},
      {"none", platform::HostKind::none, ""},
      {"exec:tools/host/example_host.sh --fast", platform::HostKind::exec, "tools/host/example_host.sh --fast"},
      {"exec:a:b", platform::HostKind::exec, "a:b"},
      {"jni:/opt/a.jar:/opt/b", platform::HostKind::jni, "/opt/a.jar:/opt/b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    const engine::Result<platform::HostChoice> choice = platform::parse_host_choice(row.value);
    ASSERT_TRUE(choice) << choice.error();
    EXPECT_EQ(choice->kind, row.kind);
    EXPECT_EQ(choice->argument, row.argument);
  }
}

// Matching is exact and case-sensitive: "Demo" is unknown, and so is "record:x" because that kind
// takes no argument. An empty argument after "exec:" or "jni:" gets its own message.
TEST(HostChoice, RefusesBadValuesWithOneLine) {
  const std::pair<std::string, std::string> rows[] = {
      {"exec:", "--host exec: needs a command after the colon"},
      {"jni:", "--host jni: needs a class path after the colon"},
      {"exec", "--host: unknown host 'exec' (record, demo, none, exec:CMD or jni:CLASSPATH)"},
      {"record:x", "--host: unknown host 'record:x' (record, demo, none, exec:CMD or jni:CLASSPATH)"},
      {"Demo", "--host: unknown host 'Demo' (record, demo, none, exec:CMD or jni:CLASSPATH)"},
      {"", "--host: unknown host '' (record, demo, none, exec:CMD or jni:CLASSPATH)"},
  };
  engine::ManualClock clock;
  for (const auto& [value, error] : rows) {
    SCOPED_TRACE(value);
    // Parsing and making must give the same text, so a caller can go straight to
    // make_host_channel() and still show the parser's error.
    EXPECT_EQ(platform::parse_host_choice(value).error(), error);
    const engine::Result<platform::MadeHost> made =
        platform::make_host_channel(value, clock, test_support::app_host_contract());
    EXPECT_FALSE(made);
    EXPECT_EQ(made.error(), error);
  }
}

// MadeHost carries the channel plus a typed pointer to the same object when it is a RecordHost.
// For the other kinds made here that pointer is null, so callers can test it instead of casting.
TEST(HostChoice, MakesTheChannelItNamesAndHandsBackARecordHostAsOne) {
  engine::ManualClock clock;
  const auto make = [&clock](std::string_view value) {
    return platform::make_host_channel(value, clock, test_support::app_host_contract()).value();
  };
  const platform::MadeHost record = make("record");
  EXPECT_NE(record.record, nullptr);
  EXPECT_EQ(record.record, dynamic_cast<platform::RecordHost*>(record.channel.get()));
  for (std::string_view value : {"demo", "none", "exec:exit 0"}) {
    SCOPED_TRACE(value);
    const platform::MadeHost made = make(value);
    EXPECT_EQ(made.record, nullptr);
    ASSERT_NE(made.channel, nullptr);
  }
  // The temporary MadeHost lives until the end of the full expression, so the cast looks at a live
  // channel. The pointer is checked for null and not kept.
  EXPECT_NE(dynamic_cast<platform::DemoHost*>(make("demo").channel.get()), nullptr);
  EXPECT_NE(dynamic_cast<platform::NoHost*>(make("none").channel.get()), nullptr);
  EXPECT_NE(dynamic_cast<platform::ExecHost*>(make("exec:exit 0").channel.get()), nullptr);
}

}  // namespace

// The watcher runs inside poll(), in the same frame as the matching state report: with the tunnel
// at tp 2 (frame 138) and with an empty optional at tp 0 (frame 218). It stays silent at tp 1 and
// during the wait after disconnectVpn.
TEST_F(DemoHostTest, TheTunnelWatcherHearsOfTheTunnelWithConnectedAndOfItsEndWithNotConnected) {
  std::vector<std::pair<std::int64_t, std::optional<platform::DemoTunnel>>> heard;
  host_.set_tunnel_watcher([&](std::optional<platform::DemoTunnel> tunnel) { heard.emplace_back(clock_.frame(), tunnel); });
  call("connectVpn", {std::string(R"({"c":"jp","i":"203.0.113.20","p":443})")});
  run_to_frame(100);
  EXPECT_TRUE(heard.empty()) << "connecting is not connected yet";
  run_to_frame(200);
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_EQ(heard[0].first, frames_of("ConnectCallback", R"({"tp":2})").at(0));
  ASSERT_TRUE(heard[0].second);
  EXPECT_EQ(heard[0].second->country, "jp");
  EXPECT_EQ(heard[0].second->address, "203.0.113.20");
  call("disconnectVpn");
  run_to_frame(300);
  ASSERT_EQ(heard.size(), 2U);
  EXPECT_EQ(heard[1].first, frames_of("ConnectCallback", R"({"tp":0})").at(0));
  EXPECT_FALSE(heard[1].second);
}
