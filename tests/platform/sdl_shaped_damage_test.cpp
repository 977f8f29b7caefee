// Frames repainted only where they changed look exactly like frames drawn whole: the connected pulse (a soft
// round glow growing and fading under a still button with an opaque middle, over a card and a label) is
// stepped through a whole round in one window and drawn whole at every step in another, and the two
// windows' pixels are compared, at both window sizes the program runs at.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/resources.hpp"
#include "engine/ui/widgets.hpp"
#include "platform/sdl/sdl_display.hpp"
#include "support/png_fixture.hpp"

namespace {

namespace fs = std::filesystem;

enum class Art { gradient, glow, button, card };

// Alpha of each art at pixel (x, y) of a w x h picture.
float alpha_of(Art art, float x, float y, float w, float h) {
  const float d = std::hypot(x - w / 2.0F, y - h / 2.0F);
  switch (art) {
    case Art::gradient:
      return 1.0F;
    case Art::glow: {
      const float t = d / (w / 2.0F * 318.0F / 320.0F);
      return t < 0.8F ? 0.32F - 0.02F * t / 0.8F : std::max(0.0F, 0.30F * (1.0F - (t - 0.8F) / 0.2F));
    }
    case Art::button:
      // Opaque to 270/280 of its radius, a soft rim beyond.
      return std::clamp((w / 2.0F - d) / (w / 2.0F * 10.0F / 280.0F), 0.0F, 1.0F);
    case Art::card: {
      const float r = h / 5.0F;
      const float cx = std::clamp(x, r, w - r);
      const float cy = std::clamp(y, r, h - r);
      return std::clamp(r - std::hypot(x - cx, y - cy), 0.0F, 1.0F);
    }
  }
  return 1.0F;
}

void save_art(const fs::path& file, int w, int h, Art art) {
  const test_png::Surface s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  ASSERT_TRUE(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
    for (int x = 0; x < w; ++x) {
      const float a = alpha_of(art, static_cast<float>(x) + 0.5F, static_cast<float>(y) + 0.5F, static_cast<float>(w),
                               static_cast<float>(h));
      const auto alpha = static_cast<Uint32>(a * 255.0F);
      const auto shade = static_cast<Uint32>(120 + (y * 100) / h + (x * 30) / w);
      row[x] = art == Art::glow ? (alpha << 24U) | 0x27C068U : (alpha << 24U) | (shade << 16U) | (shade / 2 << 8U) | 200U;
    }
  }
  ASSERT_EQ(test_png::save(*s, file), "");
}

// The newest window SDL knows of.
SDL_Window* newest_window() {
  SDL_Window* found = nullptr;
  for (Uint32 id = 1; id < 1000; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) {
      found = window;
    }
  }
  return found;
}

class ShapedDamage : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    engine::Log::instance().set_echo(false);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    dir_ = fs::temp_directory_path() / ("vpnui-shaped-" + std::to_string(getpid()) + "-" + std::to_string(GetParam()));
    fs::create_directories(dir_ / "ui");
    // Each picture also at half size, as the build makes them, so that the small window draws its button at
    // the button's own size.
    const struct {
      const char* name;
      int w;
      int h;
      Art art;
    } art[] = {{"bg", 1080, 1920, Art::gradient},
               {"glow", 640, 640, Art::glow},
               {"button", 560, 560, Art::button},
               {"card", 1000, 180, Art::card}};
    for (const auto& a : art) {
      save_art(dir_ / "ui" / (std::string(a.name) + ".png"), a.w, a.h, a.art);
      save_art(dir_ / "ui" / (std::string(a.name) + "@half.png"), a.w / 2, a.h / 2, a.art);
    }
    store_ = std::make_unique<engine::PictureStore>(dir_);
    platform::DisplayOptions options;
    options.window_width = GetParam();
    options.window_height = GetParam() * 16 / 9;
    try {
      stepped_ = platform::create_display(options, *store_);
      stepped_window_ = newest_window();
      whole_ = platform::create_display(options, *store_);
      whole_window_ = newest_window();
    } catch (const platform::DisplayError& e) {
      GTEST_SKIP() << "no window on this machine: " << e.what();
    }
    engine::Node& root = tree_.add_root("Canvas");
    root.set_size({1080, 1920});
    picture(root, "bg", {0, 0}, {1080, 1920});
    picture(root, "card", {0, 620}, {1000, 180});
    engine::Node& connect = root.add_child("Connect");
    connect.set_position({0, 170, 0});
    connect.set_size({640, 640});
    glow_ = &picture(connect, "glow", {0, 0}, {640, 640});
    picture(connect, "button", {0, 0}, {560, 560});
    engine::Node& state = root.add_child("State");
    state.set_position({0, -190, 0});
    state.set_size({900, 70});
    label_ = &state.add_component<engine::Label>();
    label_->set_text("status: connected");
    label_->set_font_size(46);
    label_->set_color({0.2F, 0.2F, 0.2F, 1});
  }
  void TearDown() override {
    stepped_.reset();
    whole_.reset();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_RENDER_DRIVER");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    engine::Log::instance().take();
  }

  engine::Image& picture(engine::Node& parent, const std::string& name, engine::Vec2 at, engine::Vec2 size) {
    engine::Node& n = parent.add_child(name);
    n.set_position({at.x, at.y, 0});
    n.set_size(size);
    auto& image = n.add_component<engine::Image>();
    image.set_picture("Texture/UI/" + name);
    return image;
  }

  // The pixels where the two windows differ, and the first of them.
  static int differing(SDL_Window* a, SDL_Window* b, std::string& first) {
    SDL_Surface* sa = SDL_GetWindowSurface(a);
    SDL_Surface* sb = SDL_GetWindowSurface(b);
    if (sa == nullptr || sb == nullptr || sa->w != sb->w || sa->h != sb->h) {
      first = "the windows' surfaces do not match";
      return -1;
    }
    int count = 0;
    for (int y = 0; y < sa->h; ++y) {
      const auto* ra = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(sa->pixels) + y * sa->pitch);
      const auto* rb = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(sb->pixels) + y * sb->pitch);
      for (int x = 0; x < sa->w; ++x) {
        if (((ra[x] ^ rb[x]) & 0xFFFFFFU) != 0 && count++ == 0) {
          first = std::to_string(x) + "," + std::to_string(y);
        }
      }
    }
    return count;
  }

  fs::path dir_;
  std::unique_ptr<engine::PictureStore> store_;
  std::unique_ptr<platform::Display> stepped_;
  std::unique_ptr<platform::Display> whole_;
  SDL_Window* stepped_window_ = nullptr;
  SDL_Window* whole_window_ = nullptr;
  engine::SceneTree tree_;
  engine::Image* glow_ = nullptr;
  engine::Label* label_ = nullptr;
};

TEST_P(ShapedDamage, ThePulseSteppedThroughARoundLooksAsDrawnWholeAtEveryStep) {
  ASSERT_NE(stepped_window_, whole_window_);
  stepped_->draw(tree_);
  constexpr int kSteps = 45;
  float smallest_share = 1.0F;
  // A round and a half, so the jump back to the small glow is among the steps; the label changes midway.
  for (int step = 1; step <= kSteps * 3 / 2; ++step) {
    const float t = static_cast<float>(step % kSteps) / static_cast<float>(kSteps);
    glow_->node().set_scale({1.0F + 0.5F * t, 1.0F + 0.5F * t, 1});
    glow_->set_alpha(1.0F - t);
    if (step == 20) {
      label_->set_text("status: connected 1");
    }
    const engine::DrawReport report = stepped_->draw(tree_);
    whole_->invalidate();
    whole_->draw(tree_);
    SCOPED_TRACE("step " + std::to_string(step));
    std::string first;
    ASSERT_EQ(differing(stepped_window_, whole_window_, first), 0) << "the first at " << first;
    const float box = (640.0F * (1.0F + 0.5F * t) + 2.0F) * (640.0F * (1.0F + 0.5F * t) + 2.0F);
    if (step != 20 && step % kSteps != 0) {
      smallest_share = std::min(smallest_share, report.area / box);
    }
  }
  EXPECT_LT(smallest_share, 0.6F) << "the glow's corners and the button's still middle are not repainted";
}

INSTANTIATE_TEST_SUITE_P(WindowWidths, ShapedDamage, ::testing::Values(540, 1080),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
