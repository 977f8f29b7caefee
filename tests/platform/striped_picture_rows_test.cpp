// A striped background keeps only the stripes of rows that recent draws read, gives the pages of the rest
// back, and inflates them again when a draw reads them: what is drawn from it must stay exact whichever
// stripes are held, for regions repainted at its size, at another size and under a picture over it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/region.hpp"
#include "engine/ui/resources.hpp"
#include "platform/sdl/frame_rotate.hpp"
#include "platform/sdl/sdl_canvas.hpp"
#include "platform/sdl/sdl_pictures.hpp"
#include "platform/sdl/sdl_text.hpp"
#include "platform/sdl/striped_png.hpp"
#include "support/png_fixture.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 300;
constexpr int kHeight = 640;
// The 640 rows make ten stripes of 64. Stripe n covers rows 64n to 64n + 63, so row 300 lies in
// stripe 4, which is rows 256 to 319.
constexpr int kRowsPerStripe = 64;
constexpr const char* kStriped = "Texture/UI/bg";
constexpr const char* kPlain = "Texture/UI/bg_plain";

struct RendererFree {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

// Every pixel its own, so that a row taken from the wrong place or left unfilled shows.
Uint32 art(int x, int y) {
  // Rows 256 apart agree in red and green, and blue tells them apart: 3 * 256 is 768, which leaves
  // 15 modulo 251. A stripe inflated into the wrong place therefore can't pass for the right one.
  return (static_cast<Uint32>(x * 7 % 256) << 16U) | (static_cast<Uint32>(y % 256) << 8U) |
         static_cast<Uint32>((x + 3 * y) % 251);
}

// The same art as a striped PNG ("bg") and as a plain one ("bg_plain"), and a soft glow to draw over it.
class StripedRowsTest : public ::testing::Test {
 protected:
  // Writes the same pixels through two encoders, then opens the store on the folder and a software
  // renderer on frame_. Tests can so compare what the striped path draws with the plain path, or
  // with art() directly.
  void SetUp() override {
    engine::Log::instance().set_echo(false);
    dir_ = fs::temp_directory_path() / ("vpnui-striped-rows-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "ui");
    std::vector<std::uint8_t> rgb;
    const test_png::Surface plain(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888));
    ASSERT_TRUE(plain);
    for (int y = 0; y < kHeight; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(plain->pixels) + static_cast<std::ptrdiff_t>(y) * plain->pitch);
      for (int x = 0; x < kWidth; ++x) {
        const Uint32 c = art(x, y);
        row[x] = 0xFF000000U | c;
        // The striped writer is given packed red, green and blue bytes, three to a pixel with no
        // row padding, unlike the four-byte pixels of the surface filled alongside.
        rgb.push_back(static_cast<std::uint8_t>(c >> 16U));
        rgb.push_back(static_cast<std::uint8_t>(c >> 8U));
        rgb.push_back(static_cast<std::uint8_t>(c));
      }
    }
    std::ofstream(dir_ / "ui" / "bg.png", std::ios::binary)
        << platform::write_striped_png(kWidth, kHeight, rgb.data(), kRowsPerStripe);
    ASSERT_EQ(test_png::save(*plain, dir_ / "ui" / "bg_plain.png"), "");
    const test_png::Surface glow(SDL_CreateRGBSurfaceWithFormat(0, 80, 80, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(glow);
    for (int y = 0; y < 80; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(glow->pixels) + static_cast<std::ptrdiff_t>(y) * glow->pitch);
      for (int x = 0; x < 80; ++x) {
        // Distance is taken from the pixel's centre to the middle of the 80 by 80 picture, as a
        // fraction of its radius of 40. Pixel (40, 40) gives about 0.018 and so alpha 216; the
        // corner gives about 1.4, which max() holds at alpha 0 instead of a negative number.
        const double d = std::hypot(x + 0.5 - 40.0, y + 0.5 - 40.0) / 40.0;
        row[x] = (static_cast<Uint32>(std::max(0.0, 1.0 - d) * 220.0) << 24U) | 0x40C060U;
      }
    }
    ASSERT_EQ(test_png::save(*glow, dir_ / "ui" / "glow.png"), "");
    store_ = std::make_unique<engine::PictureStore>(dir_);
    frame_.reset(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888));
    renderer_.reset(SDL_CreateSoftwareRenderer(frame_.get()));
    ASSERT_TRUE(renderer_);
  }
  void TearDown() override {
    // With an error_code the removal reports failure without throwing, so a leftover folder
    // doesn't fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    engine::Log::instance().take();
  }

  // The first row whose pixels differ from the art, or -1.
  static int first_wrong_row(const platform::SdlPictures::Picture& p, int from, int until) {
    for (int y = from; y < until; ++y) {
      // The pitch counts bytes, so the row is found through a byte pointer before it is read as
      // 32-bit pixels. The top byte is masked off in the comparison because it carries no colour.
      const auto* row = reinterpret_cast<const Uint32*>(reinterpret_cast<const Uint8*>(p.pixels.pixels) +
                                                        static_cast<std::ptrdiff_t>(y) * p.pixels.pitch);
      for (int x = 0; x < p.width; ++x) {
        if ((row[x] & 0xFFFFFFU) != art(x, y)) {
          return y;
        }
      }
    }
    return -1;
  }

  fs::path dir_;
  std::unique_ptr<engine::PictureStore> store_;
  test_png::Surface frame_;
  // Declared after frame_ so that it is destroyed first: the renderer draws into that surface and
  // must not outlive it.
  std::unique_ptr<SDL_Renderer, RendererFree> renderer_;
};

TEST_F(StripedRowsTest, OnlyTheStripesRecentDrawsReadAreHeldAndTheRestAreInflatedAgainExactly) {
  struct Case {
    const char* name;
    platform::PictureReach reach;
    int rows_held;
  };
  // After the leading flag, a reach gives the picture's top row in the frame, its drawn height,
  // and the frame rows being read. Placed at 500 and read from 400 to 520, the picture is touched
  // in its first 20 rows, so one stripe is held; read from 700 to 800, a picture ending at 640
  // isn't touched at all.
  const Case cases[] = {
      // Rows 148 to 252 with the filter's margin: stripes 2 and 3.
      {"drawn at its size, read in frame rows 150 to 250", {false, 0, kHeight, 150, 250}, 2 * kRowsPerStripe},
      // Drawn over 320 rows, frame rows 100 to 140 sample picture rows 198 to 282: stripes 3 and 4.
      {"drawn at half its size, read in frame rows 100 to 140", {false, 0, kHeight / 2, 100, 140}, 2 * kRowsPerStripe},
      {"placed lower, read in its first rows", {false, 500, kHeight, 400, 520}, kRowsPerStripe},
      {"read where it is not", {false, 0, kHeight, 700, 800}, 0},
      {"read for its size only", platform::PictureReach::none(), 0},
      {"read whole", {}, kHeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SdlPictures pictures(renderer_.get(), *store_, SDL_PIXELFORMAT_RGB888);
    const platform::SdlPictures::Picture& p = pictures.get(kStriped, c.reach);
    ASSERT_NE(p.pixels.pixels, nullptr);
    // The first get fills every row whatever the reach says. The stripes outside the reach go at
    // end_draw, which is why the count is taken after it.
    EXPECT_EQ(first_wrong_row(p, 0, kHeight), -1) << "decoded whole at first";
    pictures.end_draw();
    EXPECT_EQ(pictures.rows_held(kStriped), c.rows_held);
    // Makes one draw fewer than kStripeDraws, each asking for the picture without reading rows.
    // The stripes must outlast these and go on the next such draw, which pins the limit from both
    // sides.
    for (std::uint64_t draw = 0; draw + 1 < platform::SdlPictures::kStripeDraws; ++draw) {
      pictures.get(kStriped, platform::PictureReach::none());
      pictures.end_draw();
    }
    EXPECT_EQ(pictures.rows_held(kStriped), c.rows_held) << "held while recent draws read them";
    pictures.get(kStriped, platform::PictureReach::none());
    pictures.end_draw();
    EXPECT_EQ(pictures.rows_held(kStriped), 0) << "let go of once no draw has read them for a while";
    EXPECT_TRUE(pictures.holds(kStriped)) << "the picture itself stays";

    // Without a reach the whole picture is asked for, so every stripe has to be inflated again
    // before get returns.
    const platform::SdlPictures::Picture& again = pictures.get(kStriped);
    EXPECT_EQ(pictures.rows_held(kStriped), kHeight);
    EXPECT_EQ(first_wrong_row(again, 0, kHeight), -1) << "every stripe inflated again exactly";
  }
}

TEST_F(StripedRowsTest, StripesLetGoOfGiveTheirPagesBackAndSettlingLetsGoOfAll) {
  platform::SdlPictures pictures(renderer_.get(), *store_, SDL_PIXELFORMAT_RGB888);
  const platform::SdlPictures::Picture& p = pictures.get(kStriped);
  ASSERT_NE(p.pixels.pixels, nullptr);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = static_cast<std::size_t>(p.pixels.pitch) * kHeight;
  // The same address is examined after stripes are released and read again, so this test relies on
  // the pixel buffer staying where it is. mincore also requires a page-aligned start, so its zero
  // result shows that the buffer begins on a page boundary.
  auto* base = const_cast<Uint32*>(p.pixels.pixels);
  const auto resident_pages = [&] {
    // mincore writes one byte per page, so the count is rounded up to cover a partly used last
    // page. With a pitch of 1200 bytes and 4096-byte pages, 768000 bytes need 188 entries.
    std::vector<unsigned char> in((bytes + page - 1) / page);
    EXPECT_EQ(mincore(base, bytes, in.data()), 0);
    std::size_t count = 0;
    for (const unsigned char c : in) {
      // The lowest bit says whether the page is resident; the other bits are not to be relied on.
      count += c & 1U;
    }
    return count;
  };
  const std::size_t whole = resident_pages();
  EXPECT_GE(whole * page, bytes) << "all of it is in memory after the first decode";
  pictures.end_draw();

  pictures.get(kStriped, {false, 0, kHeight, 300, 310});
  pictures.end_draw();
  // settle() drops the stripes at once, without the run of idle draws that end_draw alone would
  // need.
  pictures.settle();
  EXPECT_EQ(pictures.rows_held(kStriped), 0);
  EXPECT_EQ(resident_pages(), 0U) << "every page given back";

  const platform::SdlPictures::Picture& read = pictures.get(kStriped, {false, 0, kHeight, 300, 310});
  EXPECT_EQ(pictures.rows_held(kStriped), kRowsPerStripe);
  // Checks the rows of stripe 4 and no others. Reading released rows would touch their pages and
  // could bring them back into memory before the count below.
  EXPECT_EQ(first_wrong_row(read, 4 * kRowsPerStripe, 5 * kRowsPerStripe), -1);
  // A stripe needn't begin or end on a page boundary, so two extra pages are allowed for the
  // partial ones at its ends.
  EXPECT_LE(resident_pages() * page, static_cast<std::size_t>(kRowsPerStripe) * static_cast<std::size_t>(p.pixels.pitch) + 2 * page)
      << "only the stripe read is in memory";
}

// Drawn through the canvas, the striped picture with none of its stripes held must give the very frame
// the plain one gives, for a region repainted alone, at another size, under a glow and through a shape.
TEST_F(StripedRowsTest, RegionsRepaintedAfterTheStripesWentLookAsFromThePlainPicture) {
  struct Case {
    const char* name;
    SDL_Rect region;
    SDL_Rect background;
    bool glow;
    bool shaped;
  };
  // The first region spans rows 100 to 159 and crosses the edge between stripes 1 and 2 at row
  // 128; the second lies wholly in the last stripe, which starts at row 576.
  const Case cases[] = {
      {"a band of rows across a stripe's edge", {0, 100, kWidth, 60}, {0, 0, kWidth, kHeight}, false, false},
      {"a small box low down", {200, 590, 50, 50}, {0, 0, kWidth, kHeight}, false, false},
      {"under a glow, the two painted in one pass", {40, 250, 200, 200}, {0, 0, kWidth, kHeight}, true, false},
      {"through a shaped region", {0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Uint32> shown[2];
    for (const int which : {0, 1}) {
      const char* background = which == 0 ? kStriped : kPlain;
      // Both passes start from the same fill, so pixels that neither paints compare equal and a
      // difference can only come from drawing.
      SDL_FillRect(frame_.get(), nullptr, 0x123456U);
      // A fresh picture cache for each pass keeps the striped pass from leaving anything decoded
      // for the plain one.
      platform::SdlPictures pictures(renderer_.get(), *store_, SDL_PIXELFORMAT_RGB888);
      platform::SdlText text(renderer_.get(), platform::FontChoice{}, true);
      platform::SdlCanvas canvas(renderer_.get(), pictures, text, frame_.get());
      const auto draw = [&](std::string_view path, const SDL_Rect& r) {
        engine::PictureDraw d;
        d.picture = path;
        d.rect = {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h)};
        canvas.draw_picture(d);
      };
      const engine::ScreenRect whole{0.0F, 0.0F, static_cast<float>(kWidth), static_cast<float>(kHeight)};
      // This full draw loads the picture, and settle() then drops its stripes, so the region drawn
      // next has to inflate the ones it needs. In the plain pass the striped picture was never
      // asked for, so the zero below holds trivially.
      canvas.begin_region(whole);
      draw(background, {0, 0, kWidth, kHeight});
      canvas.end_region();
      pictures.end_draw();
      pictures.settle();
      ASSERT_EQ(pictures.rows_held(kStriped), 0);

      const engine::ScreenRect area{static_cast<float>(c.region.x), static_cast<float>(c.region.y),
                                    static_cast<float>(c.region.w), static_cast<float>(c.region.h)};
      // The pieces share rows 280 to 299 but leave columns 120 to 149 uncovered, so those rows are
      // painted in two separate spans. In the shaped case the glow covers columns 30 to 159 and is
      // cut by the first piece's right edge at 120.
      const engine::ScreenRect pieces[] = {{0.0F, 0.0F, 120.0F, 300.0F}, {150.0F, 280.0F, 150.0F, 200.0F}};
      if (c.shaped) {
        canvas.begin_shape(engine::Region::of(pieces));
      } else {
        canvas.begin_region(area);
      }
      draw(background, c.background);
      if (c.glow) {
        draw("Texture/UI/glow", {c.region.x + 30, c.region.y + 20, 130, 150});
      }
      canvas.end_region();
      pictures.end_draw();
      const auto* px = static_cast<const Uint32*>(frame_->pixels);
      // Copied out because the second pass draws over the same frame.
      shown[which].assign(px, px + kWidth * kHeight);
    }
    int differing = 0;
    int first = -1;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      // The increment sits after the && and so runs for differing pixels alone; its old value is
      // zero just once, which records the first of them.
      if (((shown[0][static_cast<std::size_t>(i)] ^ shown[1][static_cast<std::size_t>(i)]) & 0xFFFFFFU) != 0 &&
          differing++ == 0) {
        first = i;
      }
    }
    EXPECT_EQ(differing, 0) << "first at " << first % kWidth << "," << first / kWidth;
  }
}

TEST_F(StripedRowsTest, APictureDrawnAtAnotherSizeIsReadWholeForItsCopy) {
  platform::SdlPictures pictures(renderer_.get(), *store_, SDL_PIXELFORMAT_RGB888);
  // Loads the picture and lets its stripes go, so the scaled copy can't be made from rows that
  // happen to be held already.
  pictures.get(kStriped, platform::PictureReach::none());
  pictures.end_draw();
  pictures.settle();
  const platform::SdlPictures::Picture* copy = nullptr;
  // at_size returns null until the size has been asked for in enough draws. The loop stops at the
  // first copy and gives up after kCopyDraws draws, which the assertion after it reports.
  for (std::uint64_t draw = 0; draw < platform::SdlPictures::kCopyDraws && copy == nullptr; ++draw) {
    copy = pictures.at_size(kStriped, kWidth / 2, kHeight / 2);
    pictures.end_draw();
  }
  ASSERT_NE(copy, nullptr);
  platform::SdlPictures plain(renderer_.get(), *store_, SDL_PIXELFORMAT_RGB888);
  const platform::SdlPictures::Picture* expected = nullptr;
  for (std::uint64_t draw = 0; draw < platform::SdlPictures::kCopyDraws && expected == nullptr; ++draw) {
    expected = plain.at_size(kPlain, kWidth / 2, kHeight / 2);
    plain.end_draw();
  }
  ASSERT_NE(expected, nullptr);
  // Rows are compared one at a time because the two copies may have different pitches. Each row is
  // 150 pixels of four bytes, the top byte included.
  for (int y = 0; y < kHeight / 2; ++y) {
    ASSERT_EQ(std::memcmp(reinterpret_cast<const Uint8*>(copy->pixels.pixels) + static_cast<std::ptrdiff_t>(y) * copy->pixels.pitch,
                          reinterpret_cast<const Uint8*>(expected->pixels.pixels) + static_cast<std::ptrdiff_t>(y) * expected->pixels.pitch,
                          static_cast<std::size_t>(kWidth / 2) * 4),
              0)
        << "row " << y;
  }
}

// A striped background of few runs a row (soft bands) is kept as runs, made stripe by stripe, with no
// pixels; one whose late stripe is busy stays pixels, the stripes turned into runs before it inflated
// again; and drawn turned, a picture kept as runs gives what its pixels give.
// On the same folder, store and frame as the striped rows.
class StripedRunsTest : public StripedRowsTest {
 protected:
  // Bands twelve to thirty pixels wide whose edges lean from row to row; from `busy_from` on, every pixel
  // its own.
  static Uint32 bands(int x, int y, int busy_from) {
    if (y >= busy_from) {
      return art(x, y);
    }
    // The band width depends on the row, from 12 to 30, and the start shifts by one column every
    // three rows. In row 20 the width is 13 and the shift 6, so x = 6 is still in band 0 and x = 7
    // begins band 1. Neighbouring bands differ by 40 in red modulo 256, so each edge really starts
    // a new run.
    const int band = (x + y / 3) / (12 + y % 19);
    return (static_cast<Uint32>(band * 40 % 256) << 16U) | (static_cast<Uint32>(y % 256) << 8U) | 0x80U;
  }
  // Must run before the picture is asked for. The name given here is the last part of the
  // Texture/UI path that the tests pass to get().
  void write(const char* name, int busy_from) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Uint32 c = bands(x, y, busy_from);
        rgb.push_back(static_cast<std::uint8_t>(c >> 16U));
        rgb.push_back(static_cast<std::uint8_t>(c >> 8U));
        rgb.push_back(static_cast<std::uint8_t>(c));
      }
    }
    std::ofstream(dir_ / "ui" / (std::string(name) + ".png"), std::ios::binary)
        << platform::write_striped_png(kWidth, kHeight, rgb.data(), kRowsPerStripe);
  }
  // Reads one pixel from whichever form the picture is kept in, so the same check serves both. For
  // runs, it expands the single column from x up to but not including x + 1.
  static Uint32 at(const platform::SdlPictures::Picture& p, int x, int y) {
    if (p.runs) {
      Uint32 colour = 0;
      p.runs->expand(y, x, x + 1, &colour);
      return colour & 0xFFFFFFU;
    }
    return reinterpret_cast<const Uint32*>(reinterpret_cast<const Uint8*>(p.pixels.pixels) +
                                           static_cast<std::ptrdiff_t>(y) * p.pixels.pitch)[x] &
           0xFFFFFFU;
  }

};

TEST_F(StripedRunsTest, ABackgroundOfFewRunsIsKeptAsRunsAndABusyOneAsPixelsEitherExactly) {
  struct Case {
    const char* name;
    int busy_from;
    bool as_runs;
  };
  // Busy rows begin at 394 in the second case, inside the stripe of rows 384 to 447, and at 620 in
  // the third, inside the last stripe. Earlier stripes suit runs in both, yet the whole picture
  // must end up as pixels, since one form is used for all of it.
  const Case cases[] = {
      {"bands", kHeight, true},
      // The first stripes are runs by the time the busy one is met, on whichever thread.
      {"busy_from_the_seventh_stripe", 6 * kRowsPerStripe + 10, false},
      {"busy_in_the_last_rows", kHeight - 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.name, c.busy_from);
    platform::SdlPictures pictures(renderer_.get(), *store_, SDL_PIXELFORMAT_RGB888);
    const std::string path = std::string("Texture/UI/") + c.name;
    const platform::SdlPictures::Picture& p = pictures.get(path);
    ASSERT_FALSE(p.missing());
    // A picture has runs or pixels, never both: each of the two checks is tied to the same flag.
    EXPECT_EQ(p.runs != nullptr, c.as_runs);
    EXPECT_EQ(p.pixels.pixels == nullptr, c.as_runs);
    if (c.as_runs) {
      EXPECT_LT(p.runs->bytes(), static_cast<std::size_t>(kWidth) * kHeight * 4 / 4) << "a quarter of the pixels at most";
    }
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        wrong += at(p, x, y) != bands(x, y, c.busy_from) ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(StripedRunsTest, APictureKeptAsRunsDrawnTurnedLooksAsItsPixelsTurned) {
  write("bands", kHeight);
  platform::SdlPictures pictures(renderer_.get(), *store_, SDL_PIXELFORMAT_RGB888);
  // Confirms the form before drawing; were the picture kept as pixels, the comparison below would
  // pass without testing runs at all.
  ASSERT_TRUE(pictures.get("Texture/UI/bands").runs);
  platform::SdlText text(renderer_.get(), platform::FontChoice{}, true);
  platform::SdlCanvas canvas(renderer_.get(), pictures, text, frame_.get());
  SDL_FillRect(frame_.get(), nullptr, 0x123456U);
  engine::PictureDraw d;
  d.picture = "Texture/UI/bands";
  d.rect = {20.0F, 40.0F, static_cast<float>(kWidth) / 2.0F, static_cast<float>(kHeight) / 2.0F};
  d.angle = 33.0F;
  canvas.begin_region({0.0F, 0.0F, static_cast<float>(kWidth), static_cast<float>(kHeight)});
  canvas.draw_picture(d);
  canvas.end_region();
  const auto* px = static_cast<const Uint32*>(frame_->pixels);
  // Copied because px points into the live frame, which is cleared and drawn again below. The
  // final loop then compares this copy with the new contents through the same px.
  const std::vector<Uint32> shown(px, px + kWidth * kHeight);

  std::vector<Uint32> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      pixels[static_cast<std::size_t>(y * kWidth + x)] = 0xFF000000U | bands(x, y, kHeight);
    }
  }
  // The region is cleared first, to black.
  SDL_FillRect(frame_.get(), nullptr, 0);
  // The reference is built from bands() directly, not from the decoded file, and turned with the
  // same rectangle and angle as the canvas draw.
  const platform::PicturePixels own{pixels.data(), kWidth * 4, kWidth, kHeight, true};
  platform::rotate_copy(own, frame_.get(), {{20.0F, 40.0F, kWidth / 2.0F, kHeight / 2.0F}, 33.0F}, {0, 0, kWidth, kHeight},
                        {255, 255, 255, 255});
  int differing = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    differing += ((shown[static_cast<std::size_t>(i)] ^ px[i]) & 0xFFFFFFU) != 0 ? 1 : 0;
  }
  EXPECT_EQ(differing, 0);
  // Two blank frames would also match, so the drawn frame must hold more than one colour.
  EXPECT_NE(shown, std::vector<Uint32>(shown.size(), shown.front())) << "the turned picture was drawn";
}

}  // namespace
