// The connection timer's text: whole seconds as hh:mm:ss.
#include <gtest/gtest.h>

#include "src/pages/connection_timer.hpp"

namespace {

// Part seconds are dropped, so 3661.5 reads 01:01:01, yet 59.9999999 counts as the full minute.
// Negative input reads as zero, and hours grow past two digits at 100.
TEST(ElapsedText, WholeSecondsAsHoursMinutesSeconds) {
  struct Row {
    double seconds;
    const char* text;
  };
  const Row rows[] = {
      {0.0, "00:00:00"},        {0.99, "00:00:00"},        {1.0, "00:00:01"},
      {61.0 / 60 * 60, "00:01:01"}, {59.9999999, "00:01:00"}, {3661.5, "01:01:01"},
      {100.0 * 3600, "100:00:00"}, {-3.0, "00:00:00"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(elapsed_text(row.seconds), row.text) << row.seconds;
  }
}

}  // namespace
