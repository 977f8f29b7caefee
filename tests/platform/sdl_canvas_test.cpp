// The canvas drawing straight into a frame paints an opaque background and a picture scaled over it (a
// glow growing over the home page) in one pass where that picture lies: the frame must come out exactly as
// the background copied first and the picture blended over it afterwards, wherever the picture sits against
// the region and the frame, under a shaped region and with a still picture over both.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/region.hpp"
#include "engine/ui/resources.hpp"
#include "platform/sdl/frame_blend.hpp"
#include "platform/sdl/sdl_canvas.hpp"
#include "platform/sdl/sdl_pictures.hpp"
#include "platform/sdl/sdl_text.hpp"
#include "support/png_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// Three generated pictures are written as PNG files into a temporary directory and served through
// a picture store. The test then draws the same three onto two frames of identical noise, once
// through the canvas and once with one direct blend per picture. Both ways take their pixels from
// the same picture cache, so a difference between the frames comes from the painting and not from
// loading. Each case runs with both row widths, and the frames are compared pixel by pixel only
// after the region is ended.
constexpr int kFrame = 300;

struct RendererFree {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

class CanvasUnderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::instance().set_echo(false);
    dir_ = fs::temp_directory_path() / ("vpnui-canvas-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "ui");
    // An opaque background that changes along both axes, a soft round glow, and a button opaque in its middle.
    save("bg", kFrame, kFrame, SDL_PIXELFORMAT_RGB888, [](int x, int y, int, int) {
      // Red and green wrap at different rates, so a copy shifted by a pixel shows: at (40, 10) red
      // is 280 % 256 = 24, green 50 and blue 50.
      return 0xFF000000U | (static_cast<Uint32>(x * 7 % 256) << 16U) | (static_cast<Uint32>(y * 5 % 256) << 8U) |
             static_cast<Uint32>((x + y) % 256);
    });
    save("glow", 100, 100, SDL_PIXELFORMAT_ARGB8888, [](int x, int y, int w, int h) {
      // The distance from the centre in radii, measured at pixel centres. It passes 1 in the
      // corners, where the clamp below keeps alpha at 0. The middle pixels reach only 197, so the
      // glow is nowhere opaque.
      const double d = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0) / (w / 2.0);
      const auto a = static_cast<Uint32>(std::max(0.0, 1.0 - d) * 200.0);
      return (a << 24U) | (static_cast<Uint32>(40 + x) << 16U) | (static_cast<Uint32>(190 - y) << 8U) | 100U;
    });
    save("button", 60, 60, SDL_PIXELFORMAT_ARGB8888, [](int x, int y, int w, int h) {
      const double d = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0);
      // Alpha climbs by 64 for each pixel inwards from the rim, so it is full about four pixels
      // in: a wide opaque middle with a narrow soft edge.
      const auto a = static_cast<Uint32>(std::clamp((w / 2.0 - d) * 64.0, 0.0, 255.0));
      return (a << 24U) | 0x3050F0U;
    });
    store_ = std::make_unique<engine::PictureStore>(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload taking an error code keeps a failed removal from throwing out of the teardown.
    fs::remove_all(dir_, ignored);
    engine::Log::instance().take();
  }

  // A failed assertion here leaves only this function, so SetUp goes on to the next picture, but
  // the fatal failure keeps the test body from running.
  template <class PixelOf>
  void save(const std::string& name, int w, int h, Uint32 format, PixelOf pixel_of) {
    const test_png::Surface s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format));
    ASSERT_TRUE(s);
    for (int y = 0; y < h; ++y) {
      // The pitch counts bytes, so the row is found through a byte pointer before it is read as
      // pixels.
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
      for (int x = 0; x < w; ++x) {
        row[x] = pixel_of(x, y, w, h);
      }
    }
    ASSERT_EQ(test_png::save(*s, dir_ / "ui" / (name + ".png")), "");
  }

  fs::path dir_;
  std::unique_ptr<engine::PictureStore> store_;
};

// The noise depends on the index alone, so every call gives the same frame: the two drawn frames
// start equal, and a later call can stand for the untouched one.
test_png::Surface noise_frame() {
  test_png::Surface f(SDL_CreateRGBSurfaceWithFormat(0, kFrame, kFrame, 32, SDL_PIXELFORMAT_RGB888));
  auto* px = static_cast<Uint32*>(f->pixels);
  for (int i = 0; i < kFrame * kFrame; ++i) {
    px[i] = (static_cast<Uint32>(i) * 2654435761U) & 0xFFFFFFU;
  }
  return f;
}

engine::PictureDraw picture_at(std::string_view path, const SDL_Rect& r, float alpha) {
  engine::PictureDraw draw;
  draw.picture = path;
  draw.rect = {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h)};
  draw.tint = {1.0F, 1.0F, 1.0F, alpha};
  return draw;
}

TEST_F(CanvasUnderTest, ABackgroundAndAGlowScaledOverItPaintedInOnePassLookAsPaintedOneAfterTheOther) {
  struct Case {
    const char* name;
    SDL_Rect region;
    SDL_Rect glow;
    float alpha;
    bool shaped;
  };
  // Every case enlarges the 100 x 100 glow, by factors from 1.49 to 2.01. The second starts left
  // of and above its region, at (20, 10) against (50, 40).
  const Case cases[] = {
      {"inside the region", {0, 0, kFrame, kFrame}, {60, 70, 150, 150}, 0.8F, false},
      {"across the region's edges", {50, 40, 180, 200}, {20, 10, 161, 173}, 1.0F, false},
      {"past the frame's edges", {0, 0, kFrame, kFrame}, {-30, 190, 149, 151}, 0.5F, false},
      {"wholly faded", {10, 10, 250, 250}, {60, 60, 150, 150}, 0.0F, false},
      {"through a shaped region", {0, 0, kFrame, kFrame}, {40, 50, 201, 190}, 0.7F, true},
  };
  // The button keeps its own size, so it is drawn unscaled. It lies over the glow in every case
  // but the one past the frame's edges.
  const SDL_Rect button{110, 115, 60, 60};
  for (const bool wide : {true, false}) {
    platform::set_wide_rows(wide);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wide ? ", eight pixels at a time where it can" : ", four at a time"));
      test_png::Surface together = noise_frame();
      test_png::Surface apart = noise_frame();
      // Declared after the frame it draws into, so it is destroyed before that surface is freed.
      const std::unique_ptr<SDL_Renderer, RendererFree> renderer(SDL_CreateSoftwareRenderer(together.get()));
      ASSERT_TRUE(renderer);
      platform::SdlPictures pictures(renderer.get(), *store_, SDL_PIXELFORMAT_RGB888);
      platform::SdlText text(renderer.get(), platform::FontChoice{}, true);
      platform::SdlCanvas canvas(renderer.get(), pictures, text, together.get());

      // Two rectangles side by side make a shape whose rows are cut into pieces at a column of their own.
      const engine::ScreenRect whole{static_cast<float>(c.region.x), static_cast<float>(c.region.y),
                                     static_cast<float>(c.region.w), static_cast<float>(c.region.h)};
      // With the full frame, rows 0 to 19 and 280 to 299 have only the left piece, and the rows
      // between have two pieces meeting at column 137.
      const engine::ScreenRect halves[] = {{whole.x, whole.y, 137.0F, whole.h},
                                           {whole.x + 137.0F, whole.y + 20.0F, whole.w - 137.0F, whole.h - 40.0F}};
      // An unshaped case becomes a region of one rectangle, so the mask below is built the same
      // way for both kinds.
      const engine::Region shape = c.shaped ? engine::Region::of(halves) : engine::Region(whole);
      if (c.shaped) {
        canvas.begin_shape(shape);
      } else {
        canvas.begin_region(whole);
      }
      canvas.draw_picture(picture_at("Texture/UI/bg", {0, 0, kFrame, kFrame}, 1.0F));
      canvas.draw_picture(picture_at("Texture/UI/glow", c.glow, c.alpha));
      canvas.draw_picture(picture_at("Texture/UI/button", button, 1.0F));
      canvas.end_region();

      // The same draws one after the other, each through the same clip and mask.
      std::vector<SDL_Rect> rects;
      for (const engine::ScreenRect& r : shape.rects()) {
        rects.push_back({static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h)});
      }
      platform::ClipMask mask;
      mask.assign(rects);
      const SDL_Rect clip = c.region;
      const auto blend = [&](std::string_view path, const SDL_Rect& to, float alpha) {
        const platform::SdlPictures::Picture& p = pictures.get(path);
        ASSERT_NE(p.pixels.pixels, nullptr) << path;
        // Alpha is rounded to the nearest byte, so 0.5 becomes 128. The canvas has to arrive at
        // the same byte for the frames to match.
        platform::blend_copy(p.pixels, {0, 0, p.width, p.height}, apart.get(), to, clip,
                             {255, 255, 255, static_cast<Uint8>(std::lround(alpha * 255.0F))}, {}, &mask);
      };
      blend("Texture/UI/bg", {0, 0, kFrame, kFrame}, 1.0F);
      blend("Texture/UI/glow", c.glow, c.alpha);
      blend("Texture/UI/button", button, 1.0F);

      int differing = 0;
      std::string first;
      for (int i = 0; i < kFrame * kFrame; ++i) {
        const Uint32 a = static_cast<const Uint32*>(together->pixels)[i];
        const Uint32 b = static_cast<const Uint32*>(apart->pixels)[i];
        // The top byte carries no colour in this format and is left out. The count rises only for
        // differing pixels, and the first one's position is kept: index 605 is reported as 5,2.
        if (((a ^ b) & 0xFFFFFFU) != 0 && differing++ == 0) {
          first = std::to_string(i % kFrame) + "," + std::to_string(i / kFrame);
        }
      }
      EXPECT_EQ(differing, 0) << "first at " << first;
      const test_png::Surface before = noise_frame();
      // Two frames left untouched would also be equal, so this makes sure that the canvas painted
      // something.
      EXPECT_NE(std::memcmp(together->pixels, before->pixels, static_cast<std::size_t>(kFrame) * kFrame * 4), 0);
    }
  }
  // The row width is a setting outside this test, so it is put back to wide after the narrow pass.
  platform::set_wide_rows(true);
}

}  // namespace
