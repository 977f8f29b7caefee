// A picture kept as runs must draw exactly as the same picture kept as pixels, by every path a draw
// takes (copied, cut, scaled, tinted and faded, under a picture over it, beside covers and through a
// mask), with runs filled eight and four pixels a store; and only pictures of few runs are kept so.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sdl/frame_blend.hpp"
#include "platform/sdl/picture_runs.hpp"

namespace {

// This lets unique_ptr own an SDL surface, so that a failed assertion, which returns at once,
// still frees it.
struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// Rows of runs 1 to 23 pixels long, their lengths and colours changing from row to row, so that a run
// taken from the wrong row or column, or a store reaching too far, shows.
std::vector<Uint32> banded(int width, int height, bool alpha) {
  // Rows follow one another with no padding, so pixel (x, y) is at y * width + x, and callers pass
  // the width again as the row length.
  std::vector<Uint32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    int x = 0;
    for (int run = 0; x < width; ++run) {
      // Row 0 begins with runs of 1, 8, 15, 22 and 6 pixels, row 1 with one of 4, so the edges of
      // runs do not line up from row to row.
      const int length = 1 + (run * 7 + y * 3) % 23;
      const Uint32 a = alpha ? static_cast<Uint32>((run * 53 + y) % 256) : 0xFFU;
      // Red moves on by 37, modulo 256, from one run to the next, so neighbouring runs cannot have
      // the same colour and merge. Green holds the row, which shows a run taken from the wrong
      // one.
      const Uint32 colour = (a << 24U) | (static_cast<Uint32>(run * 37 % 256) << 16U) |
                            (static_cast<Uint32>(y % 256) << 8U) | static_cast<Uint32>((run + y) * 11 % 256);
      // The last run of a row is cut at the width and does not go on into the next row.
      for (int i = 0; i < length && x < width; ++i, ++x) {
        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = colour;
      }
    }
  }
  return pixels;
}

class PictureRunsTest : public ::testing::Test {
 protected:
  // Both switches hold for the whole process, so they are put back even after a failed assertion;
  // later tests would otherwise run with the narrow paths.
  void TearDown() override {
    platform::set_wide_fills(true);
    platform::set_wide_rows(true);
  }
};

TEST_F(PictureRunsTest, EveryPartOfEveryRowExpandsToThePixelsWithNothingWrittenBeside) {
  // 97 is 12 * 8 + 1, so even a whole row leaves a pixel over after stores of eight or of four.
  constexpr int kWidth = 97;
  constexpr int kHeight = 9;
  const std::vector<Uint32> pixels = banded(kWidth, kHeight, false);
  const std::optional<platform::PictureRuns> runs = platform::runs_of(pixels.data(), kWidth, kHeight, kWidth);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->height(), kHeight);
  // The picture is opaque, so each of its pixels has 0xFF in the top byte. The guard has 0xDE
  // there and cannot be mistaken for one.
  constexpr Uint32 kGuard = 0xDEADBEEFU;
  for (const bool wide : {true, false}) {
    platform::set_wide_fills(wide);
    SCOPED_TRACE(wide ? "eight a store" : "four a store");
    for (int y = 0; y < kHeight; ++y) {
      // Every range that is not empty is tried, 97 * 98 / 2 = 4753 for each row, so ranges begin
      // and end at every place within a run.
      for (int begin = 0; begin < kWidth; ++begin) {
        for (int end = begin + 1; end <= kWidth; ++end) {
          // Eight guard pixels stand on each side, as many as the widest store fills, so a store
          // that begins or ends inside the range cannot reach past them unseen.
          std::vector<Uint32> out(static_cast<std::size_t>(end - begin) + 16, kGuard);
          runs->expand(y, begin, end, out.data() + 8);
          for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(out[static_cast<std::size_t>(i)], kGuard) << "written before, row " << y << " " << begin << ".." << end;
            ASSERT_EQ(out[out.size() - 1 - static_cast<std::size_t>(i)], kGuard)
                << "written past, row " << y << " " << begin << ".." << end;
          }
          for (int x = begin; x < end; ++x) {
            ASSERT_EQ(out[static_cast<std::size_t>(8 + x - begin)], pixels[static_cast<std::size_t>(y * kWidth + x)])
                << "row " << y << " column " << x << " of " << begin << ".." << end;
          }
        }
      }
    }
  }
}

TEST_F(PictureRunsTest, OnlyPicturesOfFewRunsAreKeptAsRuns) {
  constexpr int kWidth = 64;
  constexpr int kHeight = 4;
  // This is the largest number of runs still kept, and the cases below stand right on it and one
  // above it.
  const std::size_t most = kWidth * kHeight / platform::kPixelsPerRun;
  struct Case {
    const char* name;
    std::size_t runs;
    bool kept;
  };
  const Case cases[] = {
      {"one colour a row", kHeight, true},
      {"as many runs as allowed", most, true},
      {"one run more", most + 1, false},
      {"every pixel its own", kWidth * kHeight, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly c.runs runs: each row cut into its share of them, of even widths, each its own colour.
    std::vector<Uint32> pixels(kWidth * kHeight);
    for (std::size_t y = 0; y < kHeight; ++y) {
      // Runs left over from the division go to the first rows: 18 runs over 4 rows would be 5, 5,
      // 4 and 4.
      const std::size_t share = c.runs / kHeight + (y < c.runs % kHeight ? 1 : 0);
      for (std::size_t x = 0; x < kWidth; ++x) {
        // The low byte is the number of the run within its row. With a share of 4 it changes at
        // columns 16, 32 and 48; the share is at most 64, so no number is left out.
        pixels[y * kWidth + x] = 0xFF000000U | static_cast<Uint32>(y << 8U) | static_cast<Uint32>(x * share / kWidth);
      }
    }
    const std::optional<platform::PictureRuns> runs = platform::runs_of(pixels.data(), kWidth, kHeight, kWidth);
    EXPECT_EQ(runs.has_value(), c.kept);
    if (runs) {
      // The count must be exact, which shows that no run was split or lost.
      EXPECT_EQ(runs->runs.size(), c.runs);
      EXPECT_EQ(platform::expand_all(*runs), pixels);
    }
  }
}

TEST_F(PictureRunsTest, DrawsFromRunsGiveTheVeryFrameThatDrawsFromPixelsGive) {
  constexpr int kFrame = 160;
  const std::vector<Uint32> back = banded(kFrame, kFrame, false);
  const std::vector<Uint32> card = banded(90, 70, true);
  const std::optional<platform::PictureRuns> back_runs = platform::runs_of(back.data(), kFrame, kFrame, kFrame);
  ASSERT_TRUE(back_runs);
  // Few runs for a picture with alpha: the card's every run is long enough.
  std::vector<Uint32> flat_card(card.size());
  for (std::size_t i = 0; i < card.size(); ++i) {
    // Each group of nine pixels takes the colour of its first, so index 13 reads index 9. The
    // width of 90 is a multiple of nine, so groups end with their row and a row has at most ten
    // runs.
    flat_card[i] = card[i - i % 9];
  }
  const std::optional<platform::PictureRuns> card_runs = platform::runs_of(flat_card.data(), 90, 70, 90);
  ASSERT_TRUE(card_runs);
  const platform::PicturePixels back_pixels{back.data(), kFrame * 4, kFrame, kFrame, true};
  // The picture kept as runs has no pixel pointer at all, so a path that still read pixels could
  // not quietly give the right result.
  platform::PicturePixels back_as_runs{nullptr, 0, kFrame, kFrame, true};
  // This points into the optional above, which therefore has to outlive the draws.
  back_as_runs.runs = &*back_runs;
  const platform::PicturePixels card_pixels{flat_card.data(), 90 * 4, 90, 70, false};
  platform::PicturePixels card_as_runs{nullptr, 0, 90, 70, false};
  card_as_runs.runs = &*card_runs;

  platform::ClipMask mask;
  // The two openings overlap in columns 30 to 59 of rows 45 to 49, so the mask has rows with one
  // opening as well as rows where both meet.
  const SDL_Rect open[] = {{10, 10, 50, 40}, {30, 45, 100, 60}};
  mask.assign(open);
  std::vector<platform::Cover> covers(1);
  covers[0].at = {40, 20, 30, 30};
  // The cover is 30 pixels high and gets one span for each of its rows.
  covers[0].spans.assign(30, platform::RowSpan{5, 25});

  struct Case {
    const char* name;
    bool card;  // the card drawn rather than the background
    SDL_Rect from;
    SDL_Rect to;
    SDL_Color mod;
    bool under;  // the background under the card, in the same pass
    bool masked;
  };
  const SDL_Color plain{255, 255, 255, 255};
  // The scaled cases use uneven ratios, such as 160 x 160 to 77 x 61 and 90 x 70 to 131 x 97, so
  // the columns read do not fall at regular steps.
  const Case cases[] = {
      {"background copied whole", false, {0, 0, kFrame, kFrame}, {0, 0, kFrame, kFrame}, plain, false, false},
      {"a part of it, placed off the corner", false, {33, 17, 70, 90}, {5, 60, 70, 90}, plain, false, false},
      {"tinted and faded", false, {0, 0, kFrame, kFrame}, {0, 0, kFrame, kFrame}, {200, 120, 255, 140}, false, false},
      {"stretched", false, {10, 10, 60, 50}, {0, 0, kFrame, 130}, plain, false, false},
      {"shrunk and faded", false, {0, 0, kFrame, kFrame}, {20, 30, 77, 61}, {255, 255, 255, 90}, false, false},
      {"through a mask beside a cover", false, {0, 0, kFrame, kFrame}, {0, 0, kFrame, kFrame}, plain, false, true},
      {"a card with alpha at its size", true, {0, 0, 90, 70}, {31, 40, 90, 70}, plain, false, false},
      {"a card scaled and faded", true, {0, 0, 90, 70}, {12, 8, 131, 97}, {255, 255, 255, 160}, false, false},
      {"a card scaled over the background", true, {0, 0, 90, 70}, {12, 8, 131, 97}, {255, 230, 255, 200}, true, false},
      {"a card at its size over the background", true, {0, 0, 90, 70}, {40, 50, 90, 70}, plain, true, false},
      {"a card scaled over the background through a mask", true, {0, 0, 90, 70}, {3, 4, 150, 120}, plain, true, true},
  };
  const SDL_Rect clip{0, 0, kFrame, kFrame};
  for (const bool wide : {true, false}) {
    platform::set_wide_fills(wide);
    platform::set_wide_rows(wide);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wide ? ", wide" : ", narrow"));
      std::vector<Uint32> shown[2];
      for (const int which : {0, 1}) {
        const Surface frame(SDL_CreateRGBSurfaceWithFormat(0, kFrame, kFrame, 32, SDL_PIXELFORMAT_RGB888));
        ASSERT_TRUE(frame);
        // Both frames begin with the same colour, so places the draw leaves alone agree, and faded
        // draws blend with the same ground.
        SDL_FillRect(frame.get(), nullptr, 0x00345678U);
        const platform::PicturePixels& background = which == 0 ? back_pixels : back_as_runs;
        // When the card is drawn from runs, the background under it comes from runs too, so the
        // last cases test both at once.
        const platform::PicturePixels& picture = c.card ? (which == 0 ? card_pixels : card_as_runs) : background;
        const platform::Underlay under{background, {0, 0}};
        const std::span<const platform::Cover> beside = c.masked ? std::span<const platform::Cover>(covers) : std::span<const platform::Cover>();
        platform::blend_copy(picture, c.from, frame.get(), c.to, clip, c.mod, beside, c.masked ? &mask : nullptr,
                             c.under ? &under : nullptr);
        const auto* px = static_cast<const Uint32*>(frame->pixels);
        // The frame can be copied as one block because its rows of 160 * 4 bytes need no padding.
        // The surface itself is freed at the end of each turn.
        shown[which].assign(px, px + kFrame * kFrame);
      }
      int differing = 0;
      int first = -1;
      for (int i = 0; i < kFrame * kFrame; ++i) {
        // The top byte is left out because RGB888 does not use it. The count goes up only when the
        // colours differ, and `first` is set when it was still zero, so it keeps the earliest
        // place.
        if (((shown[0][static_cast<std::size_t>(i)] ^ shown[1][static_cast<std::size_t>(i)]) & 0xFFFFFFU) != 0 &&
            differing++ == 0) {
          first = i;
        }
      }
      EXPECT_EQ(differing, 0) << "first at " << first % kFrame << "," << first / kFrame;
    }
  }
}

}  // namespace
