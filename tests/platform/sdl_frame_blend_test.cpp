// The direct drawing of pictures (tinted, faded, plain, opaque) and of colours must look as SDL's own
// software renderer draws the same copy or fill: within one of SDL's pixels when unscaled (a picture's
// blended sum is divided by 255 once where SDL divides its two terms apart, so a channel may come out one
// above), the same pixels for a filled colour, within SDL's stretch rounding when scaled. A clipped draw (a repaint of a changed region) must give inside the clip what the
// whole picture gives there, so that a partly repainted picture shows no seam, and leave everything
// outside the clip alone.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/sdl/frame_blend.hpp"
#include "support/noise_frame.hpp"

namespace {

constexpr int kFrame = 300;

using test_support::Surface;

Surface frame_with_noise() { return test_support::frame_with_noise(kFrame); }

// Alpha runs through all values, and those from 256 to 299 become 0: at x = 40, y = 0 the sum 280
// gives a fully clear pixel. Such pixels keep their colour, so a blend that mishandles clear
// pixels shows up.
Uint32 picture_pixel(int x, int y) {
  Uint32 a = static_cast<Uint32>((x * 7 + y * 3) % 300);
  if (a > 255) {
    a = 0;
  }
  return (a << 24) | (static_cast<Uint32>(x * 5 % 256) << 16) | (static_cast<Uint32>(y * 9 % 256) << 8) |
         static_cast<Uint32>((x + y) % 256);
}

struct Row {
  const char* name;
  int width;
  int height;
  SDL_Rect to;
  SDL_Rect clip;
  SDL_Color mod;
  int tolerance;
  bool opaque = false;
};

// The largest difference of a colour channel between two frames inside `clip`, and whether `after`
// differs from `before` outside it.
struct Comparison {
  int worst = 0;
  bool outside_changed = false;
};

Comparison compare(const SDL_Surface* by_sdl, const SDL_Surface* by_us, const SDL_Surface* before,
                   const SDL_Rect& clip) {
  Comparison c;
  for (int y = 0; y < kFrame; ++y) {
    for (int x = 0; x < kFrame; ++x) {
      const int i = y * kFrame + x;
      const Uint32 a = static_cast<const Uint32*>(by_sdl->pixels)[i];
      const Uint32 b = static_cast<const Uint32*>(by_us->pixels)[i];
      const SDL_Point p{x, y};
      if (!SDL_PointInRect(&p, &clip)) {
        c.outside_changed = c.outside_changed || ((b ^ static_cast<const Uint32*>(before->pixels)[i]) & 0xFFFFFFU) != 0;
        continue;
      }
      for (int shift = 0; shift < 24; shift += 8) {
        c.worst = std::max(c.worst,
                           std::abs(static_cast<int>((a >> shift) & 255U) - static_cast<int>((b >> shift) & 255U)));
      }
    }
  }
  return c;
}

TEST(FrameBlend, MatchesSdlsSoftwareRendererAndKeepsToTheClip) {
  ASSERT_EQ(SDL_InitSubSystem(0), 0);
  const SDL_Rect whole{0, 0, kFrame, kFrame};
  const Row rows[] = {
      {"unscaled, faded", 90, 70, {20, 30, 90, 70}, whole, {255, 255, 255, 128}, 1},
      {"unscaled, tinted and faded", 64, 64, {5, 5, 64, 64}, whole, {200, 255, 100, 77}, 1},
      {"unscaled, tinted, opaque modulation", 120, 40, {100, 200, 120, 40}, whole, {255, 180, 255, 255}, 1},
      {"grown by half, faded", 100, 80, {30, 40, 150, 120}, whole, {255, 255, 255, 200}, 3},
      {"shrunk, tinted and faded", 160, 160, {10, 10, 107, 107}, whole, {100, 200, 255, 40}, 3},
      {"grown past the frame edge", 100, 100, {220, 220, 150, 150}, whole, {255, 255, 255, 150}, 3},
      {"cut to a clip rectangle", 100, 100, {50, 50, 150, 150}, {80, 90, 40, 30}, {255, 255, 255, 180}, 3},
      // SDL's own loops for a plain blend and for a faded opaque copy round otherwise than its modulated
      // one (a channel differs by up to 2); the direct draw rounds as the modulated one does.
      {"unscaled, plain blend", 90, 70, {20, 30, 90, 70}, whole, {255, 255, 255, 255}, 2},
      {"grown, plain blend", 100, 80, {30, 40, 150, 120}, whole, {255, 255, 255, 255}, 3},
      {"opaque, copied", 90, 70, {20, 30, 90, 70}, {30, 35, 70, 50}, {255, 255, 255, 255}, 0, true},
      {"opaque, grown past the frame edge", 100, 100, {220, 220, 150, 150}, whole, {255, 255, 255, 255}, 3, true},
      {"opaque, shrunk and cut to a clip", 160, 160, {10, 10, 107, 107}, {20, 20, 50, 60}, {255, 255, 255, 255}, 3,
       true},
      {"opaque, faded", 90, 70, {20, 30, 90, 70}, whole, {255, 255, 255, 100}, 2, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Surface by_sdl = frame_with_noise();
    Surface by_us = frame_with_noise();
    const Surface before = frame_with_noise();
    ASSERT_TRUE(platform::can_blend_into(by_us.get()));
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(by_sdl.get());
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    // Opaque pictures are kept in the frame's own format, as the picture cache keeps them.
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, row.opaque ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888,
                          SDL_TEXTUREACCESS_STREAMING, row.width, row.height);
    void* pixels = nullptr;
    int pitch = 0;
    ASSERT_EQ(SDL_LockTexture(texture, nullptr, &pixels, &pitch), 0);
    for (int y = 0; y < row.height; ++y) {
      auto* line = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
      for (int x = 0; x < row.width; ++x) {
        line[x] = picture_pixel(x, y) | (row.opaque ? 0xFF000000U : 0U);
      }
    }
    SDL_UnlockTexture(texture);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(texture, row.opaque && row.mod.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(texture, row.mod.r, row.mod.g, row.mod.b);
    SDL_SetTextureAlphaMod(texture, row.mod.a);
    const SDL_Rect from{0, 0, row.width, row.height};
    SDL_RenderCopy(renderer, texture, &from, &row.to);
    SDL_RenderFlush(renderer);

    const platform::PicturePixels picture{static_cast<const Uint32*>(pixels), pitch, row.width, row.height,
                                          row.opaque};
    platform::blend_copy(picture, from, by_us.get(), row.to, row.clip, row.mod);

    const Comparison c = compare(by_sdl.get(), by_us.get(), before.get(), row.clip);
    EXPECT_LE(c.worst, row.tolerance);
    EXPECT_FALSE(c.outside_changed);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
  }
}

// A picture's pixel over the frame is (src * a + dst * (255 - a)) / 255 rounded down in each channel,
// after the alpha and colour are modulated (each rounded down): four pixels at a time and one at a time
// alike (7 columns: one group of four and three left over), scaled or not, up to the largest sums.
TEST(FrameBlend, BlendsEachChannelWithOneDivision) {
  ASSERT_EQ(SDL_InitSubSystem(0), 0);
  struct Case {
    const char* name;
    Uint32 src;
    Uint32 dst;
    SDL_Color mod;
  };
  const Case cases[] = {
      {"half alpha: SDL's two divisions give one less red", 0x80C86432U, 0x00647D96U, {255, 255, 255, 255}},
      {"faded and tinted", 0xC0F0A010U, 0x00102030U, {90, 200, 255, 170}},
      {"white nearly whole over black", 0xFFFFFFFFU, 0x00000000U, {255, 255, 255, 254}},
      {"black barely over white", 0x01000000U, 0x00FFFFFFU, {255, 255, 255, 255}},
      {"opaque white over white", 0xFFFFFFFFU, 0x00FFFFFFU, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Uint32 a = (c.src >> 24U) * c.mod.a / 255U;
    const Uint32 mods[3] = {c.mod.b, c.mod.g, c.mod.r};
    Uint32 want = 0;
    for (int channel = 0; channel < 3; ++channel) {
      const Uint32 shift = 8U * static_cast<Uint32>(channel);
      const Uint32 s = ((c.src >> shift) & 255U) * mods[channel] / 255U;
      const Uint32 d = (c.dst >> shift) & 255U;
      want |= ((s * a + d * (255U - a)) / 255U) << shift;
    }
    const std::vector<Uint32> pixels(7 * 3, c.src);
    const platform::PicturePixels picture{pixels.data(), 7 * 4, 7, 3, false};
    for (const SDL_Rect& to : {SDL_Rect{10, 10, 7, 3}, SDL_Rect{10, 10, 11, 5}}) {
      Surface frame(SDL_CreateRGBSurfaceWithFormat(0, kFrame, kFrame, 32, SDL_PIXELFORMAT_RGB888));
      SDL_FillRect(frame.get(), nullptr, c.dst);
      platform::blend_copy(picture, {0, 0, 7, 3}, frame.get(), to, {0, 0, kFrame, kFrame}, c.mod);
      int wrong = 0;
      for (int y = to.y; y < to.y + to.h; ++y) {
        for (int x = to.x; x < to.x + to.w; ++x) {
          wrong += (static_cast<const Uint32*>(frame->pixels)[y * kFrame + x] & 0xFFFFFFU) != want ? 1 : 0;
        }
      }
      EXPECT_EQ(wrong, 0) << "drawn " << to.w << " x " << to.h << ", want " << std::hex << want;
    }
  }
}

TEST(FrameBlend, FillsColoursAsSdlsSoftwareRenderer) {
  ASSERT_EQ(SDL_InitSubSystem(0), 0);
  struct Fill {
    const char* name;
    SDL_Rect to;
    SDL_Rect clip;
    SDL_Color colour;
  };
  const Fill fills[] = {
      {"opaque", {10, 20, 100, 50}, {0, 0, kFrame, kFrame}, {30, 60, 90, 255}},
      {"half transparent", {10, 20, 100, 50}, {0, 0, kFrame, kFrame}, {250, 10, 128, 128}},
      {"faint, cut to a clip and the frame edge", {250, 250, 100, 100}, {260, 240, 100, 30}, {200, 200, 200, 20}},
  };
  for (const Fill& fill : fills) {
    SCOPED_TRACE(fill.name);
    Surface by_sdl = frame_with_noise();
    Surface by_us = frame_with_noise();
    const Surface before = frame_with_noise();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(by_sdl.get());
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    SDL_RenderSetClipRect(renderer, &fill.clip);
    SDL_SetRenderDrawBlendMode(renderer, fill.colour.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, fill.colour.r, fill.colour.g, fill.colour.b, fill.colour.a);
    SDL_RenderFillRect(renderer, &fill.to);
    SDL_RenderFlush(renderer);

    platform::fill_rect(by_us.get(), fill.to, fill.clip, fill.colour);

    const Comparison c = compare(by_sdl.get(), by_us.get(), before.get(), fill.clip);
    EXPECT_EQ(c.worst, 0);
    EXPECT_FALSE(c.outside_changed);
    SDL_DestroyRenderer(renderer);
  }
}

// A picture drawn before an opaque one that covers part of it leaves the covered pixels alone and
// draws every other pixel as it would with no cover: scaled or not, the cover cutting rows in two or
// hiding them whole.
TEST(FrameBlend, LeavesWhatACoverHidesAlone) {
  ASSERT_EQ(SDL_InitSubSystem(0), 0);
  std::vector<Uint32> pixels(120 * 100);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 120; ++x) {
      pixels[static_cast<std::size_t>(y * 120 + x)] = picture_pixel(x, y);
    }
  }
  const platform::PicturePixels picture{pixels.data(), 120 * 4, 120, 100, false};
  // A cover of 80 x 60 whose rows hide ever more of the middle, the last ten rows whole, some none.
  platform::Cover cover{{60, 70, 80, 60}, {}};
  for (int row = 0; row < 60; ++row) {
    cover.spans.push_back(row >= 50 ? platform::RowSpan{0, 80} : (row % 9 == 0 ? platform::RowSpan{}
                                                                                  : platform::RowSpan{40 - row / 2, 41 + row / 2}));
  }
  struct Case {
    const char* name;
    SDL_Rect to;
    SDL_Color mod;
  };
  const Case cases[] = {
      {"unscaled", {40, 50, 120, 100}, {255, 255, 255, 255}},
      {"grown by half, faded", {30, 40, 180, 150}, {255, 255, 255, 120}},
      {"shrunk, tinted", {50, 60, 100, 83}, {120, 255, 80, 255}},
  };
  const SDL_Rect whole{0, 0, kFrame, kFrame};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface uncovered = frame_with_noise();
    Surface covered = frame_with_noise();
    const Surface before = frame_with_noise();
    const SDL_Rect from{0, 0, 120, 100};
    platform::blend_copy(picture, from, uncovered.get(), c.to, whole, c.mod);
    platform::blend_copy(picture, from, covered.get(), c.to, whole, c.mod, std::span(&cover, 1));
    int wrong = 0;
    int changed_under_cover = 0;
    for (int y = 0; y < kFrame; ++y) {
      for (int x = 0; x < kFrame; ++x) {
        const auto i = static_cast<std::size_t>(y * kFrame + x);
        const int row = y - cover.at.y;
        const bool hidden = row >= 0 && row < cover.at.h && x >= cover.at.x + cover.spans[static_cast<std::size_t>(row)].begin &&
                            x < cover.at.x + cover.spans[static_cast<std::size_t>(row)].end;
        const Uint32 got = static_cast<Uint32*>(covered->pixels)[i];
        if (hidden) {
          changed_under_cover += got != static_cast<Uint32*>(before->pixels)[i] ? 1 : 0;
        } else {
          wrong += got != static_cast<Uint32*>(uncovered->pixels)[i] ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(changed_under_cover, 0);
  }
}

// Skipping the wholly transparent ends of each row changes no pixel, whether the picture is copied as it
// is, grown (a frame row then samples two picture rows of different extents) or shrunk.
TEST(FrameBlend, SkipsTheTransparentEndsOfRowsWithoutChangingAPixel) {
  ASSERT_EQ(SDL_InitSubSystem(0), 0);
  constexpr int kWidth = 120;
  constexpr int kHeight = 100;
  std::vector<Uint32> pixels(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool clear = x < 10 + y % 13 || x >= kWidth - 5 - y % 7 || (y >= 20 && y < 26);
      pixels[static_cast<std::size_t>(y * kWidth + x)] = clear ? 0x00FFFFFFU : (picture_pixel(x, y) | 0x01000000U);
    }
  }
  const platform::PicturePixels whole_rows{pixels.data(), kWidth * 4, kWidth, kHeight, false};
  const std::vector<platform::RowSpan> spans = platform::shown_spans(whole_rows);
  ASSERT_EQ(spans.size(), static_cast<std::size_t>(kHeight));
  EXPECT_EQ(spans[0].begin, 10);
  EXPECT_EQ(spans[0].end, kWidth - 5);
  EXPECT_GE(spans[22].begin, spans[22].end) << "a wholly transparent row shows nothing";
  platform::PicturePixels trimmed = whole_rows;
  trimmed.shown = spans.data();
  struct Case {
    const char* name;
    SDL_Rect from;
    SDL_Rect to;
    SDL_Color mod;
  };
  const Case cases[] = {
      {"unscaled", {0, 0, kWidth, kHeight}, {40, 50, kWidth, kHeight}, {255, 255, 255, 255}},
      {"a part, unscaled, cut by the frame edge", {20, 10, 90, 80}, {250, 240, 90, 80}, {255, 255, 255, 200}},
      {"grown by half, faded", {0, 0, kWidth, kHeight}, {30, 40, 180, 150}, {255, 255, 255, 120}},
      {"grown a lot", {0, 0, kWidth, kHeight}, {0, 0, 290, 290}, {255, 255, 255, 255}},
      {"shrunk, tinted", {0, 0, kWidth, kHeight}, {50, 60, 70, 53}, {120, 255, 80, 255}},
  };
  const SDL_Rect frame{0, 0, kFrame, kFrame};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface full = frame_with_noise();
    Surface skipped = frame_with_noise();
    platform::blend_copy(whole_rows, c.from, full.get(), c.to, frame, c.mod);
    platform::blend_copy(trimmed, c.from, skipped.get(), c.to, frame, c.mod);
    EXPECT_EQ(std::memcmp(full->pixels, skipped->pixels, static_cast<std::size_t>(kFrame * kFrame * 4)), 0);
  }
}

// Copying the opaque middle of each row of a plain (untinted, unfaded) draw gives the pixels blending
// it would; a tinted or faded draw still blends it.
TEST(FrameBlend, CopiesTheOpaqueMiddleOfAPlainDrawAsABlendWould) {
  ASSERT_EQ(SDL_InitSubSystem(0), 0);
  constexpr int kWidth = 100;
  constexpr int kHeight = 80;
  std::vector<Uint32> pixels(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool middle = std::abs(x - kWidth / 2) < 30 - std::abs(y - kHeight / 2) / 2;
      pixels[static_cast<std::size_t>(y * kWidth + x)] = picture_pixel(x, y) | (middle ? 0xFF000000U : 0U);
    }
  }
  const platform::PicturePixels blended{pixels.data(), kWidth * 4, kWidth, kHeight, false};
  const std::vector<platform::RowSpan> runs = platform::opaque_spans(blended);
  platform::PicturePixels copied = blended;
  copied.opaque_runs = runs.data();
  struct Case {
    const char* name;
    SDL_Rect from;
    SDL_Rect to;
    SDL_Rect clip;
    SDL_Color mod;
  };
  const Case cases[] = {
      {"whole", {0, 0, kWidth, kHeight}, {40, 50, kWidth, kHeight}, {0, 0, kFrame, kFrame}, {255, 255, 255, 255}},
      {"a part, cut by a clip through the middle", {10, 5, 80, 70}, {100, 100, 80, 70}, {140, 90, 100, 60},
       {255, 255, 255, 255}},
      {"faded", {0, 0, kWidth, kHeight}, {40, 50, kWidth, kHeight}, {0, 0, kFrame, kFrame}, {255, 255, 255, 90}},
      {"tinted", {0, 0, kWidth, kHeight}, {40, 50, kWidth, kHeight}, {0, 0, kFrame, kFrame}, {90, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface by_blend = frame_with_noise();
    Surface by_copy = frame_with_noise();
    const Surface before = frame_with_noise();
    platform::blend_copy(blended, c.from, by_blend.get(), c.to, c.clip, c.mod);
    platform::blend_copy(copied, c.from, by_copy.get(), c.to, c.clip, c.mod);
    const Comparison result = compare(by_blend.get(), by_copy.get(), before.get(), c.clip);
    EXPECT_EQ(result.worst, 0);
    EXPECT_FALSE(result.outside_changed);
  }
}

TEST(FrameBlend, FindsTheLongestOpaqueRunOfEachRow) {
  constexpr Uint32 kSolid = 0xFF102030U;
  constexpr Uint32 kSeeThrough = 0x80102030U;
  const std::vector<Uint32> pixels = {
      kSolid,      kSolid,      kSolid,      kSeeThrough, kSolid,      kSolid,      kSolid,      kSolid,  // 4..8
      kSeeThrough, kSeeThrough, kSeeThrough, kSeeThrough, kSeeThrough, kSeeThrough, kSeeThrough, kSeeThrough,
      kSolid,      kSolid,      kSolid,      kSolid,      kSolid,      kSolid,      kSolid,      kSolid,
  };
  const platform::PicturePixels picture{pixels.data(), 8 * 4, 8, 3, false};
  const std::vector<platform::RowSpan> spans = platform::opaque_spans(picture);
  ASSERT_EQ(spans.size(), 3U);
  EXPECT_EQ(spans[0].begin, 4);
  EXPECT_EQ(spans[0].end, 8);
  EXPECT_GE(spans[1].begin, spans[1].end);
  EXPECT_EQ(spans[2].begin, 0);
  EXPECT_EQ(spans[2].end, 8);
  // An opaque picture's alpha bytes mean nothing: every row is opaque whole.
  const platform::PicturePixels opaque{pixels.data(), 8 * 4, 8, 3, true};
  for (const platform::RowSpan& span : platform::opaque_spans(opaque)) {
    EXPECT_EQ(span.begin, 0);
    EXPECT_EQ(span.end, 8);
  }
}

}  // namespace

namespace {

// A picture of `w` x `h` with every kind of alpha, opaque when asked.
std::vector<Uint32> pattern(int w, int h, bool opaque) {
  std::vector<Uint32> pixels(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      pixels[static_cast<std::size_t>(y * w + x)] = picture_pixel(x, y) | (opaque ? 0xFF000000U : 0U);
    }
  }
  return pixels;
}

int differing(const SDL_Surface* a, const SDL_Surface* b) {
  int count = 0;
  for (int i = 0; i < kFrame * kFrame; ++i) {
    count += static_cast<const Uint32*>(a->pixels)[i] != static_cast<const Uint32*>(b->pixels)[i] ? 1 : 0;
  }
  return count;
}

// Rows blended eight pixels at a time give exactly the pixels of rows blended four at a time, for every
// modulation, scaled either way or not, with row lengths that leave every remainder.
TEST(FrameBlend, EightPixelsAtATimeGiveThePixelsOfFourAtATime) {
  if (!platform::set_wide_rows(true)) {
    GTEST_SKIP() << "this processor blends four pixels at a time only";
  }
  struct Case {
    const char* name;
    int width;
    int height;
    SDL_Rect to;
    SDL_Color mod;
    bool opaque;
  };
  const Case cases[] = {
      {"unscaled, plain", 123, 61, {7, 9, 123, 61}, {255, 255, 255, 255}, false},
      {"unscaled, faded", 45, 30, {100, 100, 45, 30}, {255, 255, 255, 90}, false},
      {"unscaled, tinted and faded", 77, 40, {3, 200, 77, 40}, {30, 200, 120, 200}, false},
      {"grown, faded", 101, 67, {10, 20, 173, 131}, {255, 255, 255, 170}, false},
      {"grown, tinted", 64, 64, {50, 50, 203, 203}, {200, 90, 255, 255}, false},
      {"shrunk, faded", 251, 199, {5, 5, 129, 103}, {255, 255, 255, 60}, false},
      {"opaque, grown, faded", 90, 90, {11, 13, 157, 141}, {255, 255, 255, 128}, true},
      {"opaque, shrunk, plain", 250, 250, {20, 20, 119, 133}, {255, 255, 255, 255}, true},
  };
  const SDL_Rect whole{0, 0, kFrame, kFrame};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Uint32> pixels = pattern(c.width, c.height, c.opaque);
    const platform::PicturePixels picture{pixels.data(), c.width * 4, c.width, c.height, c.opaque};
    const SDL_Rect from{0, 0, c.width, c.height};
    Surface wide = frame_with_noise();
    Surface narrow = frame_with_noise();
    platform::set_wide_rows(true);
    platform::blend_copy(picture, from, wide.get(), c.to, whole, c.mod);
    platform::set_wide_rows(false);
    platform::blend_copy(picture, from, narrow.get(), c.to, whole, c.mod);
    EXPECT_EQ(differing(wide.get(), narrow.get()), 0);
    const Surface before = frame_with_noise();
    EXPECT_GT(differing(wide.get(), before.get()), 0) << "the draw changed the frame";
  }
  platform::set_wide_rows(true);
}

// Through a mask of overlapping rectangles a draw changes exactly the pixels it changes unmasked inside
// the rectangles and nothing outside them; a filled colour likewise.
TEST(FrameBlend, AMaskLetsADrawChangeOnlyItsRectangles) {
  const SDL_Rect rects[] = {{40, 40, 100, 30}, {90, 60, 80, 90}, {20, 200, 50, 10}, {60, 200, 40, 40}};
  platform::ClipMask mask;
  mask.assign(rects);
  const auto inside = [&](int x, int y) {
    return std::any_of(std::begin(rects), std::end(rects), [&](const SDL_Rect& r) {
      return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
    });
  };
  const std::vector<Uint32> pixels = pattern(150, 150, false);
  const platform::PicturePixels picture{pixels.data(), 150 * 4, 150, 150, false};
  const SDL_Rect whole{0, 0, kFrame, kFrame};
  const std::function<void(SDL_Surface*, const platform::ClipMask*)> draws[] = {
      [&](SDL_Surface* f, const platform::ClipMask* m) {
        platform::blend_copy(picture, {0, 0, 150, 150}, f, {10, 10, 260, 260}, whole, {255, 255, 255, 200}, {}, m);
      },
      [&](SDL_Surface* f, const platform::ClipMask* m) {
        platform::blend_copy(picture, {0, 0, 150, 150}, f, {30, 30, 150, 150}, whole, {255, 255, 255, 255}, {}, m);
      },
      [&](SDL_Surface* f, const platform::ClipMask* m) {
        platform::fill_rect(f, {0, 0, kFrame, kFrame}, whole, {10, 20, 30, 255}, m);
      },
      [&](SDL_Surface* f, const platform::ClipMask* m) {
        platform::fill_rect(f, {0, 0, kFrame, kFrame}, whole, {200, 20, 30, 100}, m);
      },
  };
  const char* names[] = {"scaled picture", "unscaled picture", "opaque colour", "blended colour"};
  for (std::size_t d = 0; d < std::size(draws); ++d) {
    SCOPED_TRACE(names[d]);
    Surface masked = frame_with_noise();
    Surface unmasked = frame_with_noise();
    const Surface before = frame_with_noise();
    draws[d](masked.get(), &mask);
    draws[d](unmasked.get(), nullptr);
    int wrong = 0;
    for (int y = 0; y < kFrame; ++y) {
      for (int x = 0; x < kFrame; ++x) {
        const auto i = static_cast<std::size_t>(y * kFrame + x);
        const SDL_Surface* want = inside(x, y) ? unmasked.get() : before.get();
        wrong += static_cast<Uint32*>(masked->pixels)[i] != static_cast<const Uint32*>(want->pixels)[i] ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace

namespace {

// A text block kept as coverage, one byte a pixel, must draw the very colour channels that the same
// block kept as white pixels with the coverage in alpha gave through the picture path: for every
// coverage value, every kind of colour (plain, tinted, faded, both, nearly clear), cut to a clip, partly
// off the frame, under a cover and through a mask; and it must leave every pixel outside alone.
TEST(FrameBlend, CoverageInAColourBlendsAsAWhitePictureWithThatAlpha) {
  constexpr int kWidth = 256;
  constexpr int kHeight = 40;
  std::vector<Uint8> coverage(static_cast<std::size_t>(kWidth * kHeight));
  std::vector<Uint32> white(coverage.size());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Every value in each row, shifted row by row, with runs of clear and full coverage between.
      const int v = (x + y * 37) % 320;
      const Uint8 c = static_cast<Uint8>(v >= 256 ? (v < 288 ? 0 : 255) : v);
      coverage[static_cast<std::size_t>(y * kWidth + x)] = c;
      white[static_cast<std::size_t>(y * kWidth + x)] = (static_cast<Uint32>(c) << 24U) | 0xFFFFFFU;
    }
  }
  const platform::CoveragePixels block{coverage.data(), kWidth, kWidth, kHeight};
  const platform::PicturePixels picture{white.data(), kWidth * 4, kWidth, kHeight, false};
  platform::Cover cover{{60, 100, 80, 20}, std::vector<platform::RowSpan>(20, platform::RowSpan{10, 70})};
  platform::ClipMask mask;
  const SDL_Rect open[] = {{0, 95, 300, 8}, {100, 100, 30, 40}};
  mask.assign(open);
  struct Case {
    const char* name;
    SDL_Point at;
    SDL_Rect clip;
    SDL_Color colour;
    bool covered = false;
    bool masked = false;
  };
  const SDL_Rect whole{0, 0, kFrame, kFrame};
  const Case cases[] = {
      {"white", {20, 90}, whole, {255, 255, 255, 255}},
      {"tinted", {20, 90}, whole, {20, 140, 230, 255}},
      {"faded", {20, 90}, whole, {255, 255, 255, 128}},
      {"tinted and faded", {20, 90}, whole, {250, 30, 60, 201}},
      {"nearly clear", {20, 90}, whole, {0, 0, 0, 1}},
      {"clipped", {20, 90}, {47, 93, 101, 19}, {20, 140, 230, 255}},
      {"off the top left", {-100, -17}, whole, {90, 90, 90, 230}},
      {"off the bottom right", {200, 280}, whole, {90, 200, 90, 255}},
      {"under a cover", {20, 90}, whole, {20, 140, 230, 180}, true},
      {"through a mask", {20, 90}, whole, {200, 140, 30, 255}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface by_picture = frame_with_noise();
    Surface by_coverage = frame_with_noise();
    const Surface before = frame_with_noise();
    const std::span<const platform::Cover> covers = c.covered ? std::span(&cover, 1) : std::span<const platform::Cover>{};
    const platform::ClipMask* through = c.masked ? &mask : nullptr;
    platform::blend_copy(picture, {0, 0, kWidth, kHeight}, by_picture.get(), {c.at.x, c.at.y, kWidth, kHeight}, c.clip,
                         c.colour, covers, through);
    platform::blend_coverage(block, by_coverage.get(), c.at, c.clip, c.colour, covers, through);
    int differing = 0;
    int changed = 0;
    for (int i = 0; i < kFrame * kFrame; ++i) {
      const Uint32 got = static_cast<const Uint32*>(by_coverage->pixels)[i] & 0xFFFFFFU;
      differing += got != (static_cast<const Uint32*>(by_picture->pixels)[i] & 0xFFFFFFU) ? 1 : 0;
      changed += got != (static_cast<const Uint32*>(before->pixels)[i] & 0xFFFFFFU) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(changed, 0) << "the draw shows";
  }
}

}  // namespace

namespace {

// A repaint cut to a band of rows shows no seam: pictures scaled up and down, cut by the frame's edge,
// faded and tinted, each painted band by band through clips of a few rows (each band's draws in turn
// before the next band), give the pixels they give painted whole.
TEST(FrameBlend, DrawsPaintedBandByBandGiveThePixelsOfWholeDraws) {
  const std::vector<Uint32> glow = pattern(150, 150, false);
  const std::vector<Uint32> other = pattern(150, 150, true);
  std::vector<Uint32> ring = pattern(150, 150, false);
  for (std::size_t i = 0; i < ring.size(); i += 3) {
    ring[i] &= 0x00FFFFFFU;
  }
  const platform::PicturePixels glow_pixels{glow.data(), 150 * 4, 150, 150, false};
  const platform::PicturePixels other_pixels{other.data(), 150 * 4, 150, 150, true};
  const std::vector<platform::RowSpan> ring_spans = platform::shown_spans({ring.data(), 150 * 4, 150, 150, false});
  platform::PicturePixels ring_pixels{ring.data(), 150 * 4, 150, 150, false};
  ring_pixels.shown = ring_spans.data();
  struct Draw {
    const platform::PicturePixels* picture;
    SDL_Rect from;
    SDL_Rect to;
    SDL_Color mod;
  };
  const Draw draws[] = {
      {&other_pixels, {0, 0, 150, 150}, {0, 0, 300, 300}, {255, 255, 255, 255}},
      {&glow_pixels, {0, 0, 150, 150}, {20, 15, 247, 251}, {255, 255, 255, 130}},
      {&ring_pixels, {0, 0, 150, 150}, {20, 15, 247, 251}, {255, 255, 255, 255}},
      {&glow_pixels, {0, 0, 150, 150}, {-60, 80, 247, 251}, {255, 255, 255, 160}},
      {&glow_pixels, {10, 20, 120, 100}, {-30, 40, 200, 170}, {90, 200, 255, 255}},
      {&ring_pixels, {0, 0, 150, 150}, {100, 90, 61, 77}, {255, 255, 255, 200}},
      {&glow_pixels, {0, 0, 150, 150}, {5, 200, 150, 150}, {255, 255, 255, 255}},
      {&other_pixels, {30, 30, 90, 90}, {150, 0, 140, 290}, {255, 255, 255, 90}},
  };
  const SDL_Rect whole{0, 0, kFrame, kFrame};
  Surface at_once = frame_with_noise();
  for (const Draw& d : draws) {
    platform::blend_copy(*d.picture, d.from, at_once.get(), d.to, whole, d.mod);
  }
  for (const int rows : {1, 7, 33, 128}) {
    SCOPED_TRACE("bands of " + std::to_string(rows) + " rows");
    Surface in_bands = frame_with_noise();
    for (int top = 0; top < kFrame; top += rows) {
      const SDL_Rect band{0, top, kFrame, std::min(rows, kFrame - top)};
      for (const Draw& d : draws) {
        platform::blend_copy(*d.picture, d.from, in_bands.get(), d.to, band, d.mod);
      }
    }
    EXPECT_EQ(differing(at_once.get(), in_bands.get()), 0);
  }
}

}  // namespace

namespace {

// A growing picture (a glow whose size changes every frame) is sampled straight from its one kept source as
// it is blended, eight frame pixels at a time where the processor can: over a table of sizes, from one pixel
// larger to half as large again, parts and the frame's edges included, with a cover cutting rows into pieces
// that start anywhere, it stays within a small bound of a copy stretched by SDL at that size and blended
// unscaled, and gives exactly the pixels of the four-at-a-time rows.
TEST(FrameBlend, AGrowingPictureSampledAsItIsBlendedStaysNearItsStretchedCopy) {
  ASSERT_EQ(SDL_InitSubSystem(0), 0);
  // Soft enough to be a glow (alpha and colour change by a few steps a pixel), with a clear rim.
  const auto glow_pixel = [](int x, int y, int w, int h) {
    const double dx = (x + 0.5) / w - 0.5;
    const double dy = (y + 0.5) / h - 0.5;
    const double d = std::sqrt(dx * dx + dy * dy) * 2.0;
    const auto a = static_cast<Uint32>(std::clamp(255.0 * (1.0 - d), 0.0, 255.0));
    return (a << 24U) | (static_cast<Uint32>(x * 3 % 256) << 16U) | (static_cast<Uint32>(200 - y % 100) << 8U) | 90U;
  };
  struct Case {
    const char* name;
    int width;
    int height;
    SDL_Rect from;
    SDL_Rect to;
    SDL_Color mod;
  };
  const Case cases[] = {
      {"one pixel larger", 160, 160, {0, 0, 160, 160}, {40, 40, 161, 161}, {255, 255, 255, 200}},
      {"a few pixels larger", 150, 150, {0, 0, 150, 150}, {20, 30, 157, 155}, {255, 255, 255, 255}},
      {"a third larger, tinted and faded", 120, 120, {0, 0, 120, 120}, {30, 20, 160, 160}, {120, 255, 90, 140}},
      {"half as large again", 180, 180, {0, 0, 180, 180}, {15, 15, 270, 270}, {255, 255, 255, 90}},
      {"cut by every edge of the frame", 200, 200, {0, 0, 200, 200}, {-7, -9, 301, 307}, {255, 255, 255, 160}},
      {"a part of the picture", 200, 160, {13, 7, 150, 121}, {60, 50, 211, 170}, {255, 255, 255, 230}},
      {"wider only", 140, 140, {0, 0, 140, 140}, {30, 30, 199, 140}, {255, 255, 255, 128}},
      {"narrower than a group of pixels", 6, 40, {0, 0, 6, 40}, {100, 100, 19, 60}, {255, 255, 255, 255}},
  };
  // A cover whose rows hide a middle run of ever other width, so pieces begin and end at every column.
  platform::Cover cover{{90, 80, 120, 140}, {}};
  for (int row = 0; row < cover.at.h; ++row) {
    cover.spans.push_back(row % 11 == 0 ? platform::RowSpan{} : platform::RowSpan{30 + row % 13, 70 + row % 17});
  }
  const SDL_Rect whole{0, 0, kFrame, kFrame};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Uint32> pixels(static_cast<std::size_t>(c.width * c.height));
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        pixels[static_cast<std::size_t>(y * c.width + x)] = glow_pixel(x, y, c.width, c.height);
      }
    }
    const platform::PicturePixels picture{pixels.data(), c.width * 4, c.width, c.height, false};
    Surface source(SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), c.width, c.height, 32, c.width * 4,
                                                      SDL_PIXELFORMAT_ARGB8888));
    Surface stretched(SDL_CreateRGBSurfaceWithFormat(0, c.to.w, c.to.h, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_EQ(SDL_SoftStretchLinear(source.get(), &c.from, stretched.get(), nullptr), 0) << SDL_GetError();
    const platform::PicturePixels copy{static_cast<const Uint32*>(stretched->pixels), stretched->pitch, c.to.w, c.to.h,
                                       false};
    Surface by_copy = frame_with_noise();
    platform::blend_copy(copy, {0, 0, c.to.w, c.to.h}, by_copy.get(), c.to, whole, c.mod, std::span(&cover, 1));
    Surface wide = frame_with_noise();
    const bool eight = platform::set_wide_rows(true);
    platform::blend_copy(picture, c.from, wide.get(), c.to, whole, c.mod, std::span(&cover, 1));
    platform::set_wide_rows(false);
    Surface narrow = frame_with_noise();
    platform::blend_copy(picture, c.from, narrow.get(), c.to, whole, c.mod, std::span(&cover, 1));
    platform::set_wide_rows(true);

    const Surface before = frame_with_noise();
    const Comparison against_copy = compare(by_copy.get(), wide.get(), before.get(), whole);
    EXPECT_LE(against_copy.worst, 2) << "against the stretched copy";
    EXPECT_GT(differing(wide.get(), before.get()), 0) << "the draw changed the frame";
    if (eight) {
      EXPECT_EQ(differing(wide.get(), narrow.get()), 0) << "eight at a time against four at a time";
    }
  }
}

}  // namespace
