// The JNI host channel against a real Java VM running the test activity of tests/java (built by javac into
// the build tree). A process can start only one VM, so every test here shares it.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "platform/host/jni_signature.hpp"
#include "support/app_host_contract.hpp"
#include "platform/host/host_factory.hpp"
#include "platform/host/jni_host.hpp"

namespace {

using engine::HostArg;
using engine::HostMessage;
using Longs = std::vector<std::int64_t>;
using namespace std::string_literals;

const std::string kTestClasses = VPNUI_BINARY_DIR "/tests/java-classes";
// The test classes first: their player class stands in for the jar's.
const std::string kClassPath = kTestClasses + ":" VPNUI_BINARY_DIR "/java/vpnui-host.jar";

// The check comes before the VM starts because the class path cannot be mended afterwards in the
// same process. Every later call gets the VM that already runs, so all tests must agree on one
// class path.
JavaVM* test_vm() {
  if (!std::filesystem::exists(kTestClasses + "/net/vpnui/test/TestActivity.class")) {
    throw std::runtime_error("the Java test classes are not built in " + kTestClasses);
  }
  return platform::created_java_vm(kClassPath);
}

// Tests share the VM and the log, both of which outlive a fixture, while the host channel is made
// anew by each test. received() and call_fault() cover the two outcomes of a host call: the
// activity's answer, or a HostCallError.
class JniHostTest : public ::testing::Test {
 protected:
  // The log is one object for the whole process. Lines left by an earlier test would break the
  // exact comparisons made on take() below.
  void SetUp() override { engine::Log::instance().take(); }

  // Only one host may exist at a time, so a test has to destroy the returned one before it opens
  // another. With default settings, calls reach net.vpnui.test.TestActivity.
  std::unique_ptr<platform::JniHost> open(platform::JniSettings settings = {}) {
    return std::make_unique<platform::JniHost>(test_vm(), std::move(settings));
  }

  // Whatever has already arrived is taken, without waiting. A test whose messages come from
  // another thread must wait on wait_fd() first.
  static std::vector<HostMessage> drain(platform::JniHost& host) {
    std::vector<HostMessage> out;
    host.poll(0.0, out);
    return out;
  }

  // Makes the call and returns what the test activity says it received.
  static std::string received(platform::JniHost& host, std::string_view method, const std::vector<HostArg>& args) {
    // There is no wait between the call and the drain, so the activity's answer must be queued by
    // the time call() returns. Anything but exactly one "Received" message is recorded as a
    // failure, and the empty result lets the remaining rows still run.
    host.call(method, args);
    const std::vector<HostMessage> out = drain(host);
    if (out.size() != 1 || out[0].message != "Received") {
      ADD_FAILURE() << method << ": " << out.size() << " messages";
      return {};
    }
    return out[0].payload;
  }

  // The error text is handed back so that callers can compare it with the log. Only HostCallError
  // is caught; another exception type leaves the helper and fails the test.
  static std::string call_fault(platform::JniHost& host, std::string_view method, const std::vector<HostArg>& args) {
    try {
      host.call(method, args);
    } catch (const engine::HostCallError& error) {
      return error.what();
    }
    ADD_FAILURE() << method << ": no HostCallError";
    return {};
  }
};

TEST_F(JniHostTest, CallsTheMethodDeclaredWithTheArgumentsTypes) {
  const auto host = open();
  struct Row {
    std::string method;
    std::vector<HostArg> args;
    std::string received;
  };
  // The activity answers with its name and arguments, and puts two lengths after each text: UTF-16
  // units, then code points. The text of U+00E9, U+4E2D and U+1F600 gives /4/3, since the last one
  // takes two units. A NUL counts as an ordinary character, so that row's expected text needs the
  // s suffix to keep its full length.
  const Row rows[] = {
      {"connectVpn",
       {std::string(R"({"c":"de","i":"10.0.0.1","p":443})")},
       R"(connectVpn("{"c":"de","i":"10.0.0.1","p":443}"/33/33))"},
      {"connectVpn", {}, "connectVpn()"},
      {"connectVpn",
       {std::string("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80")},
       "connectVpn(\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"/4/3)"},
      {"connectVpn", {std::string("a\0b", 3)}, "connectVpn(\"a\0b\"/3/3)"s},
      {"disconnectVpn", {}, "disconnectVpn()"},
      {"showIntAd", {std::string("start_app")}, R"(showIntAd("start_app"/9/9))"},
      {"showIntAd", {std::string()}, R"(showIntAd(""/0/0))"},
      {"showBannerAd", {std::int32_t{0}}, "showBannerAd(0)"},
      {"showBannerAd", {std::int32_t{-2147483647 - 1}}, "showBannerAd(-2147483648)"},
      {"showRwAd", {std::string("r")}, R"(showRwAd("r"/1/1))"},
      {"showRwAd", {}, "showRwAd()"},
      {"showSplash", {}, "showSplash()"},
      {"hideBanner", {}, "hideBanner()"},
      {"feedback", {}, "feedback()"},
      {"share", {}, "share()"},
      {"term", {}, "term()"},
      {"UMOnEvent", {std::string("open")}, R"(UMOnEvent("open"/4/4))"},
      {"UMOnEvent", {std::string("open"), std::string("main")}, R"(UMOnEvent("open"/4/4,"main"/4/4))"},
      {"SDKInfo", {}, "SDKInfo()"},
      {"StartShock", {Longs{0, -5}, std::int32_t{-1}}, "StartShock([0, -5],-1)"},
      {"StartShock", {Longs{0, 9223372036854775807}, std::int32_t{3}}, "StartShock([0, 9223372036854775807],3)"},
      {"endMission", {std::string("p"), true, std::string("f")}, R"(endMission("p"/1/1,true,"f"/1/1))"},
      {"endMission", {std::string("p"), false, std::string()}, R"(endMission("p"/1/1,false,""/0/0))"},
  };
  for (const Row& row : rows) {
    // The signature is part of the trace because several rows share a name: connectVpn()V and
    // connectVpn(Ljava/lang/String;)V are different Java methods.
    SCOPED_TRACE(row.method + platform::jni_signature(row.args));
    EXPECT_EQ(received(*host, row.method, row.args), row.received);
  }
  // Successful calls must leave no log line, whatever their arguments.
  EXPECT_TRUE(engine::Log::instance().take().empty());
}

TEST_F(JniHostTest, TheTestActivityDeclaresEveryMethodOfTheContract) {
  const auto host = open();
  // One sample argument list per signature, found by its exact text. A contract method with a
  // signature not listed here fails the test until a sample is added.
  const std::pair<std::string_view, std::vector<HostArg>> samples[] = {
      {"()V", {}},
      {"(Ljava/lang/String;)V", {std::string("a")}},
      {"(I)V", {std::int32_t{1}}},
      {"(Ljava/lang/String;Ljava/lang/String;)V", {std::string("a"), std::string("b")}},
      {"([JI)V", {Longs{0, 1}, std::int32_t{-1}}},
  };
  for (const engine::HostMethod& method : test_support::app_host_contract().methods) {
    SCOPED_TRACE(std::string(method.name) + std::string(method.signature));
    const auto sample = std::find_if(std::begin(samples), std::end(samples),
                                     [&](const auto& entry) { return entry.first == method.signature; });
    // ASSERT and not EXPECT, because the iterator is dereferenced in the next statement.
    ASSERT_NE(sample, std::end(samples));
    // Only the name and its opening bracket are compared, as the arguments are covered by the test
    // above. For "share" that is the six characters "share(", so a longer name with the same
    // beginning does not pass.
    EXPECT_EQ(received(*host, method.name, sample->second).substr(0, method.name.size() + 1),
              std::string(method.name) + "(");
  }
}

TEST_F(JniHostTest, AMethodDeclaredWithOtherParametersFailsTheCallAndIsLogged) {
  const auto host = open();
  // Four of these names do exist with other parameters: showBannerAd takes an int and gets the
  // text "0", StartShock lacks its int. The host must neither convert an argument nor fall back to
  // another overload.
  const std::pair<std::string, std::vector<HostArg>> rows[] = {
      {"showBannerAd", {std::string("0")}}, {"showIntAd", {}},    {"disconnectVpn", {std::int32_t{1}}},
      {"StartShock", {Longs{0, 1}}},        {"noSuchMethod", {}},
  };
  for (const auto& [method, args] : rows) {
    const std::string call = method + platform::jni_signature(args);
    SCOPED_TRACE(call);
    const std::string fault = call_fault(*host, method, args);
    EXPECT_NE(fault.find("host method " + call + " not found on net.vpnui.test.TestActivity"), std::string::npos)
        << fault;
    EXPECT_NE(fault.find("java.lang.NoSuchMethodError"), std::string::npos) << fault;
    // The log holds the very text of the exception, once. take() also empties the log, so each row
    // starts with none.
    EXPECT_EQ(engine::Log::instance().take(), std::vector<std::string>{fault});
    EXPECT_TRUE(drain(*host).empty());
  }
  // A Java exception left pending would spoil the JNI calls that follow, so a good call after the
  // failures shows that each was cleared.
  EXPECT_EQ(received(*host, "showBannerAd", {std::int32_t{0}}), "showBannerAd(0)");
}

TEST_F(JniHostTest, AJavaExceptionIsClearedLoggedAndFailsTheCall) {
  const auto host = open();
  const std::string fault = call_fault(*host, "explode", {std::string("why")});
  // The whole text is compared: the method with its signature, then the Java exception's class and
  // message.
  EXPECT_EQ(fault,
            "JNI host: host method explode(Ljava/lang/String;)V threw java.lang.IllegalStateException: boom: why");
  EXPECT_EQ(engine::Log::instance().take(), std::vector<std::string>{fault});
  // The same host has to remain usable after Java code has thrown.
  EXPECT_EQ(received(*host, "share", {}), "share()");
}

TEST_F(JniHostTest, AMissingPlayerFieldOrActivityFailsEveryCall) {
  struct Row {
    const char* name;
    platform::JniSettings settings;
    std::string fault;
  };
  // The settings give the player class first and then its static field. The three rows fail at
  // successive steps of the lookup: the class, the field, and the field's value.
  const Row rows[] = {
      {"no such class",
       {"net.vpnui.test.NoSuchPlayer", "currentActivity"},
       "JNI host: player class net.vpnui.test.NoSuchPlayer not found (java.lang.NoClassDefFoundError: "
       "net/vpnui/test/NoSuchPlayer)"},
      {"no such field",
       {"net.vpnui.player.VpnuiPlayer", "activity"},
       "JNI host: static field activity (java.lang.Object) of net.vpnui.player.VpnuiPlayer not found "
       "(java.lang.NoSuchFieldError: activity)"},
      {"no activity yet",
       {"net.vpnui.test.EmptyPlayer", "currentActivity"},
       "JNI host: net.vpnui.test.EmptyPlayer.currentActivity is null: there is no current activity"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Opening succeeds even with wrong player settings; the fault only appears with a call. The
    // host dies at the end of each round, which frees the single channel for the next row.
    const auto host = open(row.settings);
    // The second attempt must fail and be logged just like the first, so a failed lookup may not
    // leave a state that changes or hides the reason.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(call_fault(*host, "share", {}), row.fault);
    }
    EXPECT_EQ(engine::Log::instance().take(), (std::vector<std::string>{row.fault, row.fault}));
  }
}

TEST_F(JniHostTest, MessagesFromAnotherJavaThreadArriveInOrderThroughTheWaitDescriptor) {
  const auto host = open();
  constexpr int kCount = 200;
  host->call("sendFromThread", std::vector<HostArg>{std::int32_t{kCount}});
  std::vector<HostMessage> messages;
  // The deadline turns a lost message into a failure instead of an endless loop. The wait below
  // ends after a second at the latest, so the deadline is looked at regularly.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (messages.empty() || messages.back().message != "ThreadDone") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    pollfd ready{host->wait_fd(), POLLIN, 0};
    // The host is polled only after its descriptor has become readable. A message queued without
    // waking the descriptor would therefore run into the deadline.
    if (::poll(&ready, 1, 1000) == 1) {
      host->poll(0.0, messages);
    }
  }
  // Besides the 200 numbered messages there are Stray, NullPayload and ThreadDone, 203 in all. The
  // message dropped for its null name or object is not among them and shows up only in the log.
  ASSERT_EQ(messages.size(), kCount + 3u);
  for (int i = 0; i < kCount; ++i) {
    // Stray and NullPayload sit at places 1 and 2, right after the first numbered message. Number
    // 0 is thus at place 0, number 1 at place 3 and number 199 at place 201, followed by
    // ThreadDone at 202.
    const HostMessage& message = messages[i == 0 ? 0 : i + 2];
    EXPECT_EQ(message.object, "AndroidHelper");
    EXPECT_EQ(message.message, "Threaded");
    EXPECT_EQ(message.payload, std::to_string(i));
  }
  // A message for another object is passed on as it came: the engine's delivery judges it.
  EXPECT_EQ(messages[1].object, "Elsewhere");
  EXPECT_EQ(messages[1].message, "Stray");
  EXPECT_EQ(messages[2].message, "NullPayload");
  EXPECT_EQ(messages[2].payload, "");
  EXPECT_EQ(engine::Log::instance().take(),
            std::vector<std::string>{"JNI host: message with a null object or message name dropped"});
  // A zero timeout asks for the state right now. A descriptor that stayed readable with nothing
  // queued would wake a waiting loop over and over.
  pollfd ready{host->wait_fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&ready, 1, 0), 0) << "the wait descriptor stays readable after a drain";
}

TEST_F(JniHostTest, OneChannelAtATimeAndMessagesAfterItAreDropped) {
  auto host = open();
  // The first host is still alive here, and that alone makes the second opening fail.
  EXPECT_THROW(open(), std::runtime_error);
  host.reset();

  JNIEnv* env = nullptr;
  // GetEnv gives JNI_OK only on an attached thread, so this also requires that closing the channel
  // left the thread attached.
  ASSERT_EQ(test_vm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8), JNI_OK);
  const jclass messages = env->FindClass("net/vpnui/player/HostMessages");
  ASSERT_NE(messages, nullptr);
  const jmethodID send =
      env->GetStaticMethodID(messages, "send", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
  ASSERT_NE(send, nullptr);
  // The arguments are object, message and payload. Java code may send at any time, so without a
  // channel the message is dropped with a log line and no exception reaches the Java caller.
  env->CallStaticVoidMethod(messages, send, env->NewStringUTF("AndroidHelper"), env->NewStringUTF("Late"),
                            env->NewStringUTF(""));
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(engine::Log::instance().take(),
            std::vector<std::string>{"JNI host: message Late dropped: no host channel is open"});

  // Closing is not final: the same VM must accept a new channel.
  host = open();
  EXPECT_EQ(received(*host, "term", {}), "term()");
}

TEST_F(JniHostTest, AMissingMessageClassStopsTheChannelFromOpening) {
  platform::JniSettings settings;
  settings.messages_class = "net.vpnui.test.NoSuchMessages";
  try {
    // Unlike the player class, the message class is needed at once, so the constructor itself
    // throws.
    open(settings);
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("message class net.vpnui.test.NoSuchMessages not found"),
              std::string::npos)
        << error.what();
  }
  // This class can be loaded, as the "no activity yet" row above shows, yet it must be refused as
  // a message class too.
  settings.messages_class = "net.vpnui.test.EmptyPlayer";
  EXPECT_THROW(open(settings), std::runtime_error);
  // Two failed openings must not keep the single channel occupied, otherwise this one would throw.
  // The temporary host lives until the whole expression has been evaluated.
  EXPECT_EQ(received(*open(), "share", {}), "share()");
}

TEST_F(JniHostTest, TheHostValueOpensTheChannelInTheRunningVm) {
  // Makes sure the VM runs with the test class path even when this test is run alone; the refusal
  // at the end depends on it.
  test_vm();
  engine::ManualClock clock;
  const engine::HostContract& contract = test_support::app_host_contract();
  {
    // The class path equals the running VM's, so that VM is used. The enclosing block closes the
    // channel before the next attempt, which can then only be refused for its class path.
    const engine::Result<platform::MadeHost> made = platform::make_host_channel("jni:" + kClassPath, clock, contract);
    ASSERT_TRUE(made) << made.error();
    EXPECT_NE(dynamic_cast<platform::JniHost*>(made->channel.get()), nullptr);
    EXPECT_EQ(made->record, nullptr);
  }
  // A running VM cannot take another class path, so the request is refused with an error value and
  // not silently served with the old one.
  const engine::Result<platform::MadeHost> refused = platform::make_host_channel("jni:/elsewhere", clock, contract);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error(), "--host: the Java VM already runs with the class path '" + kClassPath + "'");
}

}  // namespace
