// The log keeps every line whole (up to its line cap): on stderr and in the ring, whatever bytes the line
// holds; the ring stays within its line count and byte budget; outside text is cut to an excerpt.
#include "engine/core/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The log is one instance shared by the tests of this process, so the test empties the ring first
// and switches the echo off again once the output is captured.
TEST(Log, ALineWithANulByteOrLineEndsReachesStderrAndTheRingWhole) {
  engine::Log& log = engine::Log::instance();
  log.take();
  log.set_echo(true);
  // The s suffix builds the string with the literal's full length; from a plain char pointer it
  // would end at the NUL byte.
  const std::string line = "host payload a\0b\nc\rd"s;
  const std::string kept = "host payload a\0b c d"s;
  testing::internal::CaptureStderr();
  engine::log_warning(line);
  const std::string echoed = testing::internal::GetCapturedStderr();
  log.set_echo(false);
  EXPECT_EQ(echoed, kept + "\n");
  const auto lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], kept);
}

TEST(Log, StderrShowsWarningsAndErrorsByDefaultAndEveryLineWhenVerboseWhileTheRingKeepsAll) {
  engine::Log& log = engine::Log::instance();
  log.take();
  log.set_echo(true);
  struct Row {
    const char* name;
    engine::LogLevel echo_level;
    std::string expected;
  };
  const Row rows[] = {
      {"by default", engine::LogLevel::warning, "refused\nfailed\n"},
      {"verbose", engine::LogLevel::info, "told\nrefused\nfailed\n"},
  };
  // The take() that ends each round also empties the ring, so the next row again compares against
  // exactly three lines.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log.set_echo_level(row.echo_level);
    testing::internal::CaptureStderr();
    engine::log_line("told");
    engine::log_warning("refused");
    engine::log_error("failed");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.expected);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"told", "refused", "failed"}));
  }
  // Puts the shared log back to its default level for the tests that follow.
  log.set_echo_level(engine::LogLevel::warning);
  log.set_echo(false);
}

TEST(Log, TheRingStaysWithinItsByteBudgetAndALongLineIsCutWithItsLength) {
  engine::Log& log = engine::Log::instance();
  log.set_echo(false);
  log.take();
  // 5 << 20 is 5242880, the length the cut line must report. The suffix "... (5242880 bytes)"
  // takes 19 bytes, which fits the 32 allowed above kMaxLine.
  const std::string huge(5u << 20, 'p');
  engine::log_line(huge);
  const auto cut = log.take();
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_LE(cut[0].size(), engine::Log::kMaxLine + 32);
  EXPECT_NE(cut[0].find("... (5242880 bytes)"), std::string::npos);

  // The lines are 3001 to 3003 bytes long, about 3 million bytes together, so the ring has to drop
  // old ones. Dropping one line too many would cost some 3000 bytes, and the 4000 allowed below
  // the budget covers a single line.
  const std::string line(3000, 'x');
  for (int i = 0; i < 1000; ++i) {
    engine::log_line(line + std::to_string(i));
  }
  const auto kept = log.lines();
  std::size_t bytes = 0;
  for (const std::string& l : kept) {
    bytes += l.size();
  }
  EXPECT_LE(bytes, engine::Log::kByteBudget);
  EXPECT_GT(bytes, engine::Log::kByteBudget - 4000) << "only as many of the oldest lines go as the budget needs";
  EXPECT_EQ(kept.back(), line + "999");
  log.take();
}

TEST(Log, AnExcerptKeepsShortTextWholeAndCutsLongTextAtACharacterBoundary) {
  struct Row {
    std::string text;
    // Counts bytes of the text itself; the suffix comes on top. Eleven letters with a limit of 10
    // give ten letters and "... (11 bytes)", while ten letters stay as they are.
    std::size_t limit;
    std::string shown;
  };
  const Row rows[] = {
      {"{\"tp\":2}", 120, "{\"tp\":2}"},
      {std::string(10, 'a'), 10, std::string(10, 'a')},
      {std::string(11, 'a'), 10, std::string(10, 'a') + "... (11 bytes)"},
      // "ü" is two bytes: the cut falls before it rather than inside it.
      {"abcdefghi\xC3\xBCz", 10, "abcdefghi... (12 bytes)"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(engine::excerpt(row.text, row.limit), row.shown);
  }
}

}  // namespace
