// The log keeps every line whole: on stderr and in the ring, whatever bytes the line holds.
#include "engine/core/log.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Log, ALineWithANulByteOrLineEndsReachesStderrAndTheRingWhole) {
  engine::Log& log = engine::Log::instance();
  log.take();
  log.set_echo(true);
  const std::string line = "host payload a\0b\nc\rd"s;
  const std::string kept = "host payload a\0b c d"s;
  testing::internal::CaptureStderr();
  engine::log_line(line);
  const std::string echoed = testing::internal::GetCapturedStderr();
  log.set_echo(false);
  EXPECT_EQ(echoed, kept + "\n");
  const auto lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], kept);
}

}  // namespace
