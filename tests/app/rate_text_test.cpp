// The rate readouts' text: two decimals and "kb/s" with no space.
#include <gtest/gtest.h>

#include <string>

#include "src/pages/rate_text.hpp"

namespace {

// Formats a table of rates with rate_text and one number with f2_text, which leaves the unit off.
TEST(RateText, TwoDecimalsThenUnit) {
  struct Row {
    float rate;
    const char* text;
  };
  // 0.0029296875 is 3/1024 and rounds down to 0.00; 0.009765625 is 10/1024 and rounds up to 0.01.
  const Row rows[] = {
      {0.0F, "0.00kb/s"},        {2.0F, "2.00kb/s"},        {0.5F, "0.50kb/s"},
      {12.5F, "12.50kb/s"},      {5120.0F, "5120.00kb/s"},  {0.0029296875F, "0.00kb/s"},
      {0.009765625F, "0.01kb/s"}, {-2097152.0F, "-2097152.00kb/s"}, {2097152.0F, "2097152.00kb/s"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(rate_text(row.rate), row.text) << row.rate;
  }
  EXPECT_EQ(f2_text(5120.0F), "5120.00");
}

}  // namespace
