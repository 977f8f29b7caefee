// CPU time of drawing frames of a small page: a background picture, a pulsing button picture, a progress
// ring, three labels and a pulse effect (a soft 640 x 640 ring, hidden until a benchmark shows it). Most
// benchmarks draw on the headless software frame (1080 x 1920); the Window ones draw through the window
// path the program uses (SDL's offscreen video driver, the renderer the program picks) at 540 x 960 and
// 1080 x 1920, with a 600 x 600 picture turning round as the one animated element, warm (its pictures and
// texts cached) and cold (a new display every frame, so every picture and text is made afresh), a 600 x
// 600 ring sweeping round as a progress ring does, a new display's first frame, and the connected pulse as
// the home page draws it (a soft 640 x 640 glow growing and fading under a still 560 x 560 button with an
// opaque middle, the glow's half-size art serving the small window), warm and with the caches emptied
// before every frame as the program meets them after its loop sleeps. The pictures are made in memory for
// the run, so the benchmark needs no built assets.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/resources.hpp"
#include "engine/ui/widgets.hpp"
#include "platform/sdl/picture_codec.hpp"
#include "platform/sdl/sdl_display.hpp"

namespace {

namespace fs = std::filesystem;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// An opaque vertical gradient, or a rounded bar / ring / square with soft edges in alpha, or a green glow
// whose alpha falls off towards its rim, or a disc opaque but for its soft edge.
enum class Art { gradient, pill, ring, tile, glow, disc };

// The glow's opacity at `t` of its radius: nearly even over most of it, falling to nothing at the rim.
float glow_alpha(float t) {
  if (t < 0.8F) {
    return 0.32F - 0.02F * t / 0.8F;
  }
  return std::max(0.0F, 0.30F * (1.0F - (t - 0.8F) / 0.2F));
}

void save_art(const fs::path& file, int w, int h, Art art) {
  std::unique_ptr<SDL_Surface, SurfaceDeleter> s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!s) {
    throw std::runtime_error(SDL_GetError());
  }
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
    for (int x = 0; x < w; ++x) {
      float alpha = 1.0F;
      if (art == Art::pill) {
        const float r = static_cast<float>(h) / 2.0F;
        const float cx = std::clamp(static_cast<float>(x) + 0.5F, r, static_cast<float>(w) - r);
        alpha =
            std::clamp(r - std::hypot(static_cast<float>(x) + 0.5F - cx, static_cast<float>(y) + 0.5F - r), 0.0F, 1.0F);
      } else if (art == Art::ring) {
        const float d = std::hypot(static_cast<float>(x - w / 2), static_cast<float>(y - h / 2));
        alpha = std::clamp(12.0F - std::fabs(d - static_cast<float>(w) / 2.0F + 16.0F), 0.0F, 1.0F);
      } else if (art == Art::glow) {
        const float d = std::hypot(static_cast<float>(x) + 0.5F - static_cast<float>(w) / 2.0F,
                                   static_cast<float>(y) + 0.5F - static_cast<float>(h) / 2.0F);
        alpha = glow_alpha(d / (static_cast<float>(w) / 2.0F * 318.0F / 320.0F));
      } else if (art == Art::disc) {
        const float d = std::hypot(static_cast<float>(x) + 0.5F - static_cast<float>(w) / 2.0F,
                                   static_cast<float>(y) + 0.5F - static_cast<float>(h) / 2.0F);
        alpha = std::clamp(static_cast<float>(w) / 2.0F - 2.0F - d, 0.0F, 1.0F);
      } else if (art == Art::tile) {
        // Rounded corners of a fifth of the side, so the turn shows.
        const float r = static_cast<float>(w) / 5.0F;
        const float cx = std::clamp(static_cast<float>(x) + 0.5F, r, static_cast<float>(w) - r);
        const float cy = std::clamp(static_cast<float>(y) + 0.5F, r, static_cast<float>(h) - r);
        alpha = std::clamp(r - std::hypot(static_cast<float>(x) + 0.5F - cx, static_cast<float>(y) + 0.5F - cy), 0.0F,
                           1.0F);
      }
      const auto a = static_cast<Uint32>(alpha * 255.0F);
      // The tile's shade runs across it as well as down, so that every turn of it looks different.
      const auto shade = static_cast<Uint32>(160 + (y * 80) / h - (art == Art::tile ? (x * 60) / w : 0));
      row[x] = art == Art::glow ? (a << 24U) | 0x27C068U : (a << 24U) | (shade / 2 << 16U) | (shade << 8U) | 255U;
    }
  }
  platform::write_png(*s, file);
}

// The page's pictures, written once for the whole run and removed at its end.
class ArtDir {
 public:
  static const fs::path& path() {
    static const ArtDir dir;
    return dir.dir_;
  }

 private:
  ArtDir() : dir_(fs::temp_directory_path() / ("vpnui-frame-bench-" + std::to_string(getpid()))) {
    fs::create_directories(dir_ / "ui");
    save_art(dir_ / "ui" / "bg.png", 1080, 1920, Art::gradient);
    save_art(dir_ / "ui" / "button.png", 600, 140, Art::pill);
    save_art(dir_ / "ui" / "ring.png", 640, 640, Art::ring);
    save_art(dir_ / "ui" / "tile.png", 600, 600, Art::tile);
    save_art(dir_ / "ui" / "glow.png", 640, 640, Art::glow);
    save_art(dir_ / "ui" / "glow@half.png", 320, 320, Art::glow);
    save_art(dir_ / "ui" / "disc.png", 560, 560, Art::disc);
    save_art(dir_ / "ui" / "disc@half.png", 280, 280, Art::disc);
  }
  ~ArtDir() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  ArtDir(const ArtDir&) = delete;
  ArtDir& operator=(const ArtDir&) = delete;
  fs::path dir_;
};

// The window size of a Window benchmark, from its two arguments.
struct WindowSize {
  int width = 0;
  int height = 0;
};

class MinimalPage {
 public:
  /// On the headless frame, or in a window of `window` points; with `turn`, the turning tile is shown
  /// turned that far from the first frame on.
  explicit MinimalPage(WindowSize window = {}, std::optional<float> turn = std::nullopt) {
    engine::Log::instance().set_echo(false);
    store_ = std::make_unique<engine::PictureStore>(ArtDir::path());
    platform::DisplayOptions options;
    options.headless = window.width <= 0;
    if (!options.headless) {
      // No display is needed: the offscreen driver serves only when asked for by name.
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
      options.window_width = window.width;
      options.window_height = window.height;
    }
    display_ = platform::create_display(options, *store_);

    engine::Node& root = tree_.add_root("Canvas");
    root.set_size({1080, 1920});
    picture(root, "bg", {0, 0}, {1080, 1920});
    ring_ = &picture(root, "ring", {0, 300}, {640, 640});
    ring_->set_fill_method(engine::FillMethod::radial);
    ring_->set_fill_amount(0.3F);
    button_ = &picture(root, "button", {0, -500}, {600, 140}).node();
    pulse_ = &picture(root, "ring", {0, 300}, {640, 640});
    pulse_->set_alpha(0.0F);
    sweep_ = &picture(root, "ring", {0, 300}, {600, 600});
    sweep_->set_fill_method(engine::FillMethod::radial);
    sweep_->set_alpha(0.0F);
    tile_ = &picture(root, "tile", {0, 300}, {600, 600});
    tile_->set_alpha(turn ? 1.0F : 0.0F);
    tile_->set_rotation(turn.value_or(0.0F));
    glow_ = &picture(root, "glow", {0, 300}, {640, 640});
    glow_->set_alpha(0.0F);
    disc_ = &picture(root, "disc", {0, 300}, {560, 560});
    disc_->set_alpha(0.0F);
    label(root, "vpnui", {0, 800}, 64);
    state_ = &label(root, "Not connected", {0, -250}, 48);
    label(root, "Germany", {0, -700}, 40);
    display_->draw(tree_);
  }
  MinimalPage(const MinimalPage&) = delete;
  MinimalPage& operator=(const MinimalPage&) = delete;

  engine::DrawReport draw() { return display_->draw(tree_); }
  void invalidate() { display_->invalidate(); }
  engine::Node& button() { return *button_; }
  engine::Image& ring() { return *ring_; }
  engine::Image& pulse() { return *pulse_; }
  /// The 600 x 600 ring that sweeps round in the Window benchmarks, hidden until one shows it.
  engine::Image& sweep() { return *sweep_; }
  /// The 600 x 600 picture that turns in the Window benchmarks, hidden unless the page was made with a turn.
  engine::Image& tile() { return *tile_; }
  /// The connected glow and the still button over it, both hidden until a benchmark shows them.
  engine::Image& glow() { return *glow_; }
  engine::Image& disc() { return *disc_; }
  engine::Label& state_label() { return *state_; }

 private:
  engine::Image& picture(engine::Node& parent, const std::string& name, engine::Vec2 at, engine::Vec2 size) {
    engine::Node& n = parent.add_child(name);
    n.set_position({at.x, at.y, 0});
    n.set_size(size);
    auto& image = n.add_component<engine::Image>();
    image.set_picture("Texture/UI/" + name);
    return image;
  }
  engine::Label& label(engine::Node& parent, const std::string& text, engine::Vec2 at, float size) {
    engine::Node& n = parent.add_child(text);
    n.set_position({at.x, at.y, 0});
    n.set_size({900, 100});
    auto& l = n.add_component<engine::Label>();
    l.set_text(text);
    l.set_font_size(size);
    l.set_color({0.1F, 0.1F, 0.2F, 1});
    return l;
  }

  std::unique_ptr<engine::PictureStore> store_;
  std::unique_ptr<platform::Display> display_;
  engine::SceneTree tree_;
  engine::Node* button_ = nullptr;
  engine::Image* ring_ = nullptr;
  engine::Image* pulse_ = nullptr;
  engine::Image* sweep_ = nullptr;
  engine::Image* tile_ = nullptr;
  engine::Image* glow_ = nullptr;
  engine::Image* disc_ = nullptr;
  engine::Label* state_ = nullptr;
};

void report_area(benchmark::State& state, double area, std::int64_t frames) {
  state.counters["repainted_share"] = frames > 0 ? area / static_cast<double>(frames) / (1080.0 * 1920.0) : 0.0;
}

// One animated element: the button pulses (its scale changes every frame); only its region is redrawn.
void BM_FrameOneAnimatedElement(benchmark::State& state) {
  MinimalPage page;
  int frame = 0;
  double area = 0;
  for (auto _ : state) {
    const float s = 1.0F + 0.08F * std::sin(static_cast<float>(frame++) * 0.1F);
    page.button().set_scale({s, s, 1});
    area += page.draw().area;
  }
  report_area(state, area, frame);
}
BENCHMARK(BM_FrameOneAnimatedElement)->Unit(benchmark::kMillisecond);

// A running progress ring: the radial fill grows every frame.
void BM_FrameProgressRing(benchmark::State& state) {
  MinimalPage page;
  int frame = 0;
  double area = 0;
  for (auto _ : state) {
    page.ring().set_fill_amount(static_cast<float>(frame++ % 120) / 120.0F);
    area += page.draw().area;
  }
  report_area(state, area, frame);
}
BENCHMARK(BM_FrameProgressRing)->Unit(benchmark::kMillisecond);

// Frames of a pulse: the 640 x 640 `pulse` growing to 1.5 times its size while it fades out, every 90
// frames, so its pixel size changes every frame.
void pulse_frames(benchmark::State& state, MinimalPage& page, engine::Image& pulse) {
  int frame = 0;
  double area = 0;
  for (auto _ : state) {
    const float t = static_cast<float>(frame++ % 90) / 90.0F;
    pulse.node().set_scale({1.0F + 0.5F * t, 1.0F + 0.5F * t, 1});
    pulse.set_alpha(1.0F - t);
    area += page.draw().area;
  }
  report_area(state, area, frame);
}

// The 640 x 640 ring pulsing on the headless frame.
void BM_FramePulse(benchmark::State& state) {
  MinimalPage page;
  pulse_frames(state, page, page.pulse());
}
BENCHMARK(BM_FramePulse)->Unit(benchmark::kMillisecond);

// A faint 640 x 640 ring at its own size whose alpha changes every frame.
void BM_FrameFadingRing(benchmark::State& state) {
  MinimalPage page;
  int frame = 0;
  double area = 0;
  for (auto _ : state) {
    page.pulse().set_alpha(0.2F + 0.1F * static_cast<float>(frame++ % 2));
    area += page.draw().area;
  }
  report_area(state, area, frame);
}
BENCHMARK(BM_FrameFadingRing)->Unit(benchmark::kMillisecond);

// A label whose text changes every frame among a few states, as a connection state does: after the
// first round every text comes from the cache.
void BM_FrameLabelTextChange(benchmark::State& state) {
  MinimalPage page;
  static const std::array<const char*, 4> kStates{"Not connected", "Connecting...", "Connected", "已连接"};
  int frame = 0;
  double area = 0;
  for (auto _ : state) {
    page.state_label().set_text(kStates[static_cast<std::size_t>(frame++) % kStates.size()]);
    area += page.draw().area;
  }
  report_area(state, area, frame);
}
BENCHMARK(BM_FrameLabelTextChange)->Unit(benchmark::kMillisecond);

// The whole 1080 x 1920 frame repainted (a first frame, a resize), with pictures and texts cached.
void BM_FrameFullRepaint(benchmark::State& state) {
  MinimalPage page;
  int frame = 0;
  double area = 0;
  for (auto _ : state) {
    page.invalidate();
    area += page.draw().area;
    ++frame;
  }
  report_area(state, area, frame);
}
BENCHMARK(BM_FrameFullRepaint)->Unit(benchmark::kMillisecond);

// A frame in which nothing visible changed: the cost of finding that out.
void BM_FrameNothingChanged(benchmark::State& state) {
  MinimalPage page;
  for (auto _ : state) {
    benchmark::DoNotOptimize(page.draw());
  }
}
BENCHMARK(BM_FrameNothingChanged)->Unit(benchmark::kMicrosecond);

WindowSize window_of(const benchmark::State& state) {
  return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
}

// The tile turns a full turn every 120 frames (two seconds at 60 frames a second), at no right angle.
float turn_at(int frame) { return 0.5F + 3.0F * static_cast<float>(frame % 120); }

// The 600 x 600 tile turning a little further every frame, all else still, in a window: warm (its third
// argument 0), with every picture and text cached after the first frame; or cold (1), every frame in a new
// window, so every picture is decoded, scaled to the window and turned, and every text laid out, afresh
// (the window's first frame, as in BM_WindowFirstFrame).
void BM_WindowRotatingPicture(benchmark::State& state) {
  const bool cold = state.range(2) != 0;
  int frame = 0;
  double area = 0;
  if (cold) {
    for (auto _ : state) {
      MinimalPage page(window_of(state), turn_at(frame++));
      benchmark::DoNotOptimize(page.draw());
    }
    return;
  }
  MinimalPage page(window_of(state), turn_at(frame++));
  for (auto _ : state) {
    page.tile().set_rotation(turn_at(frame++));
    area += page.draw().area;
  }
  report_area(state, area, frame - 1);
}
BENCHMARK(BM_WindowRotatingPicture)
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"w", "h", "cold"})
    ->Args({540, 960, 0})
    ->Args({1080, 1920, 0})
    ->Args({540, 960, 1})
    ->Args({1080, 1920, 1});

// Warm: the 600 x 600 ring sweeps a little further round every frame, all else still, in a window.
void BM_WindowSweepingRing(benchmark::State& state) {
  MinimalPage page(window_of(state));
  page.sweep().set_alpha(1.0F);
  int frame = 0;
  double area = 0;
  for (auto _ : state) {
    page.sweep().set_fill_amount(static_cast<float>(frame++ % 120) / 120.0F);
    area += page.draw().area;
  }
  report_area(state, area, frame);
}
BENCHMARK(BM_WindowSweepingRing)->Unit(benchmark::kMillisecond)->Args({540, 960})->Args({1080, 1920});

// The connected pulse in a window as the home page draws it: the soft glow grows and fades under the
// still button, over the opaque background, with the progress ring hidden.
void BM_WindowPulse(benchmark::State& state) {
  MinimalPage page(window_of(state));
  page.ring().set_alpha(0.0F);
  page.disc().set_alpha(1.0F);
  pulse_frames(state, page, page.glow());
}
BENCHMARK(BM_WindowPulse)->Unit(benchmark::kMillisecond)->Args({540, 960})->Args({1080, 1920});

// The connected pulse with the caches cold, as the program meets each frame: it sleeps a thirtieth of a
// second between them while other work (the X server's copy of the frame, other processes) takes the
// caches. Between frames, outside the timing, a buffer larger than the last-level cache is written.
void BM_WindowPulseCold(benchmark::State& state) {
  MinimalPage page(window_of(state));
  page.ring().set_alpha(0.0F);
  page.disc().set_alpha(1.0F);
  engine::Image& pulse = page.glow();
  constexpr std::size_t kEvictBytes = std::size_t{64} << 20U;
  std::vector<Uint32> evict(kEvictBytes / sizeof(Uint32));
  int frame = 0;
  double area = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < evict.size(); i += 16) {
      evict[i] += static_cast<Uint32>(frame);
    }
    benchmark::ClobberMemory();
    state.ResumeTiming();
    const float t = static_cast<float>(frame++ % 45) / 45.0F;
    pulse.node().set_scale({1.0F + 0.5F * t, 1.0F + 0.5F * t, 1});
    pulse.set_alpha(1.0F - t);
    area += page.draw().area;
  }
  report_area(state, area, frame);
}
BENCHMARK(BM_WindowPulseCold)->Unit(benchmark::kMillisecond)->Args({540, 960})->Args({1080, 1920});

// Cold: a new window and its first frame, every picture decoded and every text laid out afresh.
void BM_WindowFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    MinimalPage page(window_of(state));
    benchmark::DoNotOptimize(page.draw());
  }
}
BENCHMARK(BM_WindowFirstFrame)->Unit(benchmark::kMillisecond)->Args({540, 960})->Args({1080, 1920});

}  // namespace
