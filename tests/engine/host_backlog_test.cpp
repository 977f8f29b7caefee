// The bounded backlog of host messages: what goes when too many wait, the order they leave in, and the one
// log line a second that counts the drops; and the engine taking only a bounded batch per frame from it.
#include "engine/host/host_backlog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"

namespace {

using engine::HostMessage;

// The rule the tests hand to set_expendable: reports may be dropped ahead of anything else.
bool is_report(const HostMessage& m) { return m.message == "Report"; }

// Empties the backlog and gives each message as name and payload joined, such as "State1", in the
// order they leave.
std::vector<std::string> take_all(engine::HostBacklog& backlog) {
  std::vector<HostMessage> out;
  backlog.take(backlog.size(), out);
  std::vector<std::string> names;
  for (const HostMessage& m : out) {
    names.push_back(m.message + m.payload);
  }
  return names;
}

class HostBacklogTest : public ::testing::Test {
 protected:
  // The log is one instance shared by the whole process, so lines left by earlier tests are taken
  // away first; otherwise the exact comparisons below would see them.
  void SetUp() override {
    engine::Log::instance().set_echo(false);
    engine::Log::instance().take();
  }
};

TEST_F(HostBacklogTest, PastItsCountTheOldestReportsGoFirstThenTheOldestOfAnyKind) {
  struct Row {
    const char* name;
    std::vector<HostMessage> pushed;
    std::vector<std::string> left;
  };
  // The backlog holds four. In the second row the fifth push drives out Report1 although State1
  // has waited longer; in the third there is no report, so State1 goes.
  const Row rows[] = {
      {"within the bound nothing goes", {{"A", "State", "1"}, {"A", "Report", "1"}, {"A", "State", "2"}},
       {"State1", "Report1", "State2"}},
      {"the oldest report goes before older state messages",
       {{"A", "State", "1"}, {"A", "Report", "1"}, {"A", "State", "2"}, {"A", "Report", "2"}, {"A", "State", "3"}},
       {"State1", "State2", "Report2", "State3"}},
      {"with no report waiting the oldest message goes",
       {{"A", "State", "1"}, {"A", "State", "2"}, {"A", "State", "3"}, {"A", "State", "4"}, {"A", "State", "5"}},
       {"State2", "State3", "State4", "State5"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A megabyte is far beyond these payloads, so only the count decides here.
    engine::HostBacklog backlog(4, 1 << 20);
    backlog.set_expendable(is_report);
    for (const HostMessage& m : row.pushed) {
      backlog.push(m);
    }
    EXPECT_EQ(take_all(backlog), row.left);
    EXPECT_TRUE(backlog.empty());
  }
}

TEST_F(HostBacklogTest, TheByteBoundHoldsForAFewLargeMessages) {
  // Here the count of 1000 is out of reach and the 3000 bytes decide.
  engine::HostBacklog backlog(1000, 3000);
  backlog.set_expendable(is_report);
  for (int i = 0; i < 10; ++i) {
    backlog.push({"A", "Report", std::string(1000, 'x')});
  }
  // Three payloads alone would make up the whole 3000 bytes, so just two of the ten messages stay;
  // the short state message below then fits beside them.
  EXPECT_EQ(backlog.size(), 2u);
  backlog.push({"A", "State", "kept"});
  const std::vector<std::string> left = take_all(backlog);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left.back(), "Statekept");
}

TEST_F(HostBacklogTest, DropsAreCountedInOneLineAtMostEverySecond) {
  engine::HostBacklog backlog(1, 1 << 20);
  backlog.set_expendable(is_report);
  // Nothing has been dropped yet, so this call must leave no line; the exact comparison further
  // down would show one.
  backlog.log_drops(0.0, "test");
  // With room for one message, five pushes drop four, all of them reports.
  for (int i = 0; i < 5; ++i) {
    backlog.push({"A", "Report", ""});
  }
  backlog.log_drops(10.0, "test");
  // The first state message drives out the waiting report and the second drives out the first: two
  // drops, one of them a report.
  backlog.push({"A", "State", ""});
  backlog.push({"A", "State", ""});
  // Only half a second after the last line, so the two new drops are kept for later.
  backlog.log_drops(10.5, "test");
  EXPECT_EQ(engine::Log::instance().take(),
            (std::vector<std::string>{"test: 4 waiting host messages dropped (4 of them traffic reports): they arrive "
                                      "faster than frames take them"}));
  // A full second after the line at 10.0, the held drops are written, counted afresh and not added
  // to the earlier four.
  backlog.log_drops(11.0, "test");
  EXPECT_EQ(engine::Log::instance().take(),
            (std::vector<std::string>{"test: 2 waiting host messages dropped (1 of them traffic reports): they arrive "
                                      "faster than frames take them"}));
}

// Counts the messages it receives.
class Counter : public engine::Component {
 public:
  bool receive_message(std::string_view message, std::string_view) override {
    received.push_back(std::string(message));
    return true;
  }
  std::vector<std::string> received;
};

// A host that has `per_poll` traffic reports waiting at every poll, and one state report at the first.
class FloodingHost : public engine::HostChannel {
 public:
  explicit FloodingHost(std::size_t per_poll) : per_poll_(per_poll) {}
  void call(std::string_view, std::span<const engine::HostArg>) override {}
  // The state message goes in ahead of the first 5000 reports, so it is the oldest of all when the
  // flood sets in and must still be delivered first.
  void poll(double, std::vector<HostMessage>& out) override {
    if (first_) {
      out.push_back({"AndroidHelper", "State", ""});
      first_ = false;
    }
    for (std::size_t i = 0; i < per_poll_; ++i) {
      out.push_back({"AndroidHelper", "Report", ""});
    }
  }

 private:
  std::size_t per_poll_;
  bool first_ = true;
};

TEST_F(HostBacklogTest, AFrameDeliversABoundedBatchAndAFloodNeverGrowsTheBacklogPastItsBound) {
  engine::ManualClock clock(60);
  engine::Engine engine(clock);
  FloodingHost host(5000);
  engine.set_host(&host);
  engine.set_expendable_messages(is_report);
  // The root carries the name the host's messages are addressed to, which is how they reach the
  // counter.
  Counter& counter = engine.tree().add_root("AndroidHelper").add_component<Counter>();
  engine.run_frame();
  ASSERT_EQ(counter.received.size(), engine::Engine::kMessagesPerFrame);
  EXPECT_EQ(counter.received.front(), "State");
  EXPECT_EQ(engine.next_due(), engine.time()) << "messages still wait, so a frame is due at once";
  for (int i = 0; i < 120; ++i) {
    engine.run_frame();
  }
  // One frame above and 120 in the loop make 121, and each delivers a full batch because the flood
  // leaves enough waiting.
  EXPECT_EQ(counter.received.size(), 121 * engine::Engine::kMessagesPerFrame);
  const std::vector<std::string> lines = engine::Log::instance().take();
  // Two seconds of frames: a line at the first drop and one a second later.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("engine: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("waiting host messages dropped"), std::string::npos) << lines[0];
}

}  // namespace
