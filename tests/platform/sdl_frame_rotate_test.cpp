// A turned picture drawn straight into the frame. Quarter and half turns of a picture at its own size
// must move its pixels whole (blended exactly as an unturned copy of the turned pixels would be); other
// angles must cover the turned rectangle with smooth edges; a fill is cut in the picture's own frame; and
// nothing outside the clip changes.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/resources.hpp"
#include "platform/sdl/frame_blend.hpp"
#include "platform/sdl/frame_rotate.hpp"
#include "platform/sdl/sdl_canvas.hpp"
#include "platform/sdl/sdl_pictures.hpp"
#include "platform/sdl/sdl_text.hpp"
#include "support/noise_frame.hpp"
#include "support/png_fixture.hpp"

namespace {

constexpr int kFrame = 64;

using test_support::Surface;

Surface frame_with_noise() { return test_support::frame_with_noise(kFrame); }

Uint32 pixel(const SDL_Surface* s, int x, int y) {
  return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
}

// A picture whose every pixel differs from every other, some of them partly transparent.
struct Picture {
  int width;
  int height;
  std::vector<Uint32> pixels;

  Picture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h)) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto alpha = static_cast<Uint32>((x + y) % 3 == 0 ? 128 : 255);
        pixels[static_cast<std::size_t>(y * w + x)] =
            (alpha << 24U) | (static_cast<Uint32>(40 * x) << 16U) | (static_cast<Uint32>(50 * y) << 8U) | 77U;
      }
    }
  }
  Uint32 at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  platform::PicturePixels view() const {
    return {pixels.data(), width * 4, width, height, false};
  }
};

TEST(FrameRotate, RightAngleTurnsMoveEveryPixelWhole) {
  // 6 x 4 at (10, 12): centre (13, 14); turned a quarter, it stands 4 wide and 6 tall at (11, 11).
  const Picture p(6, 4);
  struct Row {
    const char* name;
    float degrees;
    int width;
    int height;
    // The picture pixel shown at (x, y) of the turned footprint.
    Uint32 (*source)(const Picture&, int x, int y);
  } rows[] = {
      {"a quarter turn anticlockwise brings the right edge to the top", 90, 4, 6,
       [](const Picture& q, int x, int y) { return q.at(q.width - 1 - y, x); }},
      {"a half turn", 180, 6, 4, [](const Picture& q, int x, int y) { return q.at(q.width - 1 - x, q.height - 1 - y); }},
      {"three quarters", 270, 4, 6, [](const Picture& q, int x, int y) { return q.at(y, q.height - 1 - x); }},
      {"a quarter turn clockwise is three quarters", -90, 4, 6,
       [](const Picture& q, int x, int y) { return q.at(y, q.height - 1 - x); }},
  };
  const SDL_Color mod{200, 255, 120, 230};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // What an unturned copy of the turned pixels gives, with the same tint and fade.
    Picture turned(row.width, row.height);
    for (int y = 0; y < row.height; ++y) {
      for (int x = 0; x < row.width; ++x) {
        turned.pixels[static_cast<std::size_t>(y * row.width + x)] = row.source(p, x, y);
      }
    }
    const SDL_Rect at{13 - row.width / 2, 14 - row.height / 2, row.width, row.height};
    const SDL_Rect whole{0, 0, kFrame, kFrame};
    Surface expected = frame_with_noise();
    platform::blend_copy(turned.view(), {0, 0, row.width, row.height}, expected.get(), at, whole, mod);

    Surface frame = frame_with_noise();
    platform::rotate_copy(p.view(), frame.get(), {{10, 12, 6, 4}, row.degrees}, whole, mod);
    int differing = 0;
    for (int y = 0; y < kFrame; ++y) {
      for (int x = 0; x < kFrame; ++x) {
        differing += pixel(frame.get(), x, y) != pixel(expected.get(), x, y) ? 1 : 0;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(FrameRotate, AnEighthTurnCoversTheTurnedSquareWithSoftEdgesAndTheClipHolds) {
  // An opaque red 20 x 20 square centred on (32, 32), turned 45 degrees: a diamond reaching 14.1 pixels
  // from the centre along both axes.
  Picture red(20, 20);
  for (Uint32& px : red.pixels) {
    px = 0xFFFF0000U;
  }
  const SDL_Rect whole{0, 0, kFrame, kFrame};
  const platform::Turn turn{{22, 22, 20, 20}, 45};
  Surface frame = frame_with_noise();
  const Surface before = frame_with_noise();
  platform::rotate_copy(red.view(), frame.get(), turn, whole, {255, 255, 255, 255});
  double covered = 0.0;
  for (int y = 0; y < kFrame; ++y) {
    for (int x = 0; x < kFrame; ++x) {
      // Distance of the pixel centre from the centre along the diamond's own axes.
      const double dx = x + 0.5 - 32.0;
      const double dy = y + 0.5 - 32.0;
      const double reach = (std::fabs(dx) + std::fabs(dy)) / std::sqrt(2.0);
      const Uint32 now = pixel(frame.get(), x, y);
      if (reach < 9.0) {
        EXPECT_EQ(now, 0xFF0000U) << x << "," << y << " lies well inside";
      } else if (reach > 11.0) {
        EXPECT_EQ(now, pixel(before.get(), x, y)) << x << "," << y << " lies well outside";
      }
      // Red's share of a pixel over the noise below it, read from the green channel it replaced.
      const auto g_before = static_cast<double>((pixel(before.get(), x, y) >> 8U) & 0xFFU);
      const auto g_now = static_cast<double>((now >> 8U) & 0xFFU);
      if (g_before > 16.0) {
        covered += 1.0 - g_now / g_before;
      } else if (reach < 10.0) {
        covered += 1.0;
      }
    }
  }
  // Pixels whose noise had little green count by where they lie: the sum is only roughly the area.
  EXPECT_NEAR(covered, 400.0, 12.0) << "the edges' partial pixels add up to the square's area";

  const SDL_Rect clip{30, 20, 6, 6};
  Surface whole_draw = frame_with_noise();
  platform::rotate_copy(red.view(), whole_draw.get(), turn, whole, {255, 255, 255, 255});
  Surface clipped = frame_with_noise();
  platform::rotate_copy(red.view(), clipped.get(), turn, clip, {255, 255, 255, 255});
  for (int y = 0; y < kFrame; ++y) {
    for (int x = 0; x < kFrame; ++x) {
      const SDL_Point p{x, y};
      const Uint32 want = SDL_PointInRect(&p, &clip) ? pixel(whole_draw.get(), x, y) : pixel(before.get(), x, y);
      EXPECT_EQ(pixel(clipped.get(), x, y), want) << x << "," << y;
    }
  }
}

TEST(FrameRotate, APlainColourTurnsAsAnOpaqueWhitePictureTintedByIt) {
  Picture white(16, 10);
  for (Uint32& px : white.pixels) {
    px = 0xFFFFFFFFU;
  }
  const SDL_Rect whole{0, 0, kFrame, kFrame};
  for (const float degrees : {30.0F, 90.0F, 200.0F}) {
    SCOPED_TRACE(degrees);
    const platform::Turn turn{{20.3F, 25.0F, 16, 10}, degrees};
    const SDL_Color colour{30, 200, 90, 180};
    Surface by_picture = frame_with_noise();
    platform::rotate_copy(white.view(), by_picture.get(), turn, whole, colour);
    Surface by_colour = frame_with_noise();
    platform::rotate_fill(by_colour.get(), turn, whole, colour);
    EXPECT_EQ(std::memcmp(by_picture->pixels, by_colour->pixels, static_cast<std::size_t>(kFrame * by_colour->pitch)), 0);
  }
}

TEST(FrameRotate, AFillIsCutInThePicturesOwnFrameBeforeTheTurn) {
  // A 20 x 20 white square at (22, 22); each fill shows one quarter or half of it, then the turn moves
  // that part.
  Picture white(20, 20);
  for (Uint32& px : white.pixels) {
    px = 0xFFFFFFFFU;
  }
  struct Row {
    const char* name;
    engine::FillMethod method;
    float fill;
    float degrees;
    // Which quadrants of the drawn square end up white: top-left, top-right, bottom-left, bottom-right.
    bool shown[4];
  } rows[] = {
      {"the radial fill's top-right quarter, turned a quarter anticlockwise, is the top-left",
       engine::FillMethod::radial, 0.25F, 90, {true, false, false, false}},
      {"the left half, turned half round, is the right half", engine::FillMethod::horizontal, 0.5F, 180,
       {false, true, false, true}},
      {"the bottom half, turned a quarter anticlockwise, is the right half", engine::FillMethod::vertical, 0.5F, 90,
       {false, true, false, true}},
      {"three quarters of the radial fill leave the top-left quarter, turned a quarter clockwise to the top-right",
       engine::FillMethod::radial, 0.75F, -90, {true, false, true, true}},
  };
  const SDL_Rect whole{0, 0, kFrame, kFrame};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Surface frame(SDL_CreateRGBSurfaceWithFormat(0, kFrame, kFrame, 32, SDL_PIXELFORMAT_RGB888));
    SDL_FillRect(frame.get(), nullptr, 0);
    platform::rotate_copy(white.view(), frame.get(), {{22, 22, 20, 20}, row.degrees, row.method, row.fill}, whole,
                          {255, 255, 255, 255});
    // Pixel centres a few pixels into each quadrant, away from the cuts.
    const SDL_Point probes[4] = {{26, 26}, {37, 26}, {26, 37}, {37, 37}};
    for (int q = 0; q < 4; ++q) {
      const Uint32 want = row.shown[q] ? 0xFFFFFFU : 0U;
      EXPECT_EQ(pixel(frame.get(), probes[q].x, probes[q].y) & 0xFFFFFFU, want) << "quadrant " << q;
    }
  }
}

TEST(FrameRotate, TurnedPixelsAreTheTurnedRectanglesBoxRoundedOutwards) {
  struct Row {
    const char* name;
    platform::Turn turn;
    SDL_Rect pixels;
  } rows[] = {
      {"a quarter turn swaps the sides", {{10, 12, 6, 4}, 90}, {11, 11, 4, 6}},
      {"an eighth turn", {{22, 22, 20, 20}, 45}, {17, 17, 30, 30}},
      {"a fractional rectangle", {{10.5F, 12.25F, 6, 4}, 0}, {10, 12, 7, 5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const SDL_Rect got = platform::turned_pixels(row.turn);
    EXPECT_TRUE(SDL_RectEquals(&got, &row.pixels)) << got.x << "," << got.y << " " << got.w << "x" << got.h;
  }
}

// A frame that the canvas cannot blend into (not RGB888) leaves the turn to SDL_RenderCopyEx, as an
// accelerated renderer does: it must turn the same way, and a plain colour must turn too.
TEST(FrameRotate, SdlsOwnPathTurnsTheSameWay) {
  namespace fs = std::filesystem;
  engine::Log::instance().set_echo(false);
  const fs::path dir = fs::temp_directory_path() / ("vpnui-rotate-" + std::to_string(getpid()));
  fs::create_directories(dir / "ui");
  Surface art(SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 32, SDL_PIXELFORMAT_ARGB8888));
  const SDL_Rect left{0, 0, 20, 20};
  const SDL_Rect right{20, 0, 20, 20};
  SDL_FillRect(art.get(), &left, 0xFFFF0000U);
  SDL_FillRect(art.get(), &right, 0xFF0000FFU);
  ASSERT_EQ(test_png::save(*art, (dir / "ui" / "halves.png")), "");
  Surface frame(SDL_CreateRGBSurfaceWithFormat(0, kFrame, kFrame, 32, SDL_PIXELFORMAT_ARGB8888));
  ASSERT_FALSE(platform::can_blend_into(frame.get()));
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(frame.get());
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  {
    engine::PictureStore store(dir);
    platform::SdlPictures pictures(renderer, store, SDL_PIXELFORMAT_ARGB8888);
    platform::SdlText text(renderer, {});
    platform::SdlCanvas canvas(renderer, pictures, text, frame.get());
    canvas.begin_region({0, 0, kFrame, kFrame});
    // Centred on (20, 20); a quarter turn stands it 20 wide and 40 tall.
    canvas.draw_picture({"Texture/UI/halves", {0, 10, 40, 20}, {1, 1, 1, 1}, engine::FillMethod::none, 1.0F,
                         {0, 0, 1, 1}, 90.0F});
    // A green 10 x 10 square centred on (50, 50), an eighth turned: its top point above the square.
    canvas.draw_picture({"", {45, 45, 10, 10}, {0, 1, 0, 1}, engine::FillMethod::none, 1.0F, {0, 0, 1, 1}, 45.0F});
    canvas.end_region();
    SDL_RenderFlush(renderer);
  }
  const auto rgb = [&](int x, int y) { return pixel(frame.get(), x, y) & 0xFFFFFFU; };
  EXPECT_EQ(rgb(20, 5), 0x0000FFU) << "the right half turned to the top";
  EXPECT_EQ(rgb(20, 34), 0xFF0000U) << "the left half turned to the bottom";
  EXPECT_EQ(rgb(3, 20), 0U) << "where the unturned picture's left end was";
  EXPECT_EQ(rgb(50, 50), 0x00FF00U) << "the turned colour's middle";
  EXPECT_EQ(rgb(50, 44), 0x00FF00U) << "its top point reaches above the unturned square";
  EXPECT_EQ(rgb(45, 45), 0U) << "the unturned square's corner is cut off";
  SDL_DestroyRenderer(renderer);
  fs::remove_all(dir);
  engine::Log::instance().take();
}

}  // namespace
