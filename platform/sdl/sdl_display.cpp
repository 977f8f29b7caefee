// [SECTION] shared drawing  [SECTION] headless frame  [SECTION] window  [SECTION] factory
#include "platform/sdl/sdl_display.hpp"

#include <SDL.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/resources.hpp"
#include "engine/ui/transform.hpp"
#include "platform/sdl/fd_waker.hpp"
#include "platform/sdl/font_finder.hpp"
#include "platform/sdl/letterbox.hpp"
#include "platform/sdl/picture_codec.hpp"
#include "platform/sdl/renderer_choice.hpp"
#include "platform/sdl/sdl_canvas.hpp"
#include "platform/sdl/sdl_pictures.hpp"
#include "platform/sdl/sdl_text.hpp"
#include "platform/sdl/server_clear.hpp"
#include "platform/sdl/video_ahead.hpp"
#include "platform/sdl/window_connection.hpp"

namespace platform {
namespace {

// ---------------------------------------------------------------------------------------------------
// [SECTION] shared drawing
// ---------------------------------------------------------------------------------------------------

constexpr int kFrameWidth = static_cast<int>(engine::kDesignWidth);
constexpr int kFrameHeight = static_cast<int>(engine::kDesignHeight);
// A wait at least this long means no animation is running: what the frame shows stays as it is for now.
constexpr double kSettledWait = 0.2;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;

FontChoice find_fonts(const DisplayOptions& options) {
  try {
    FontChoice fonts{find_font(options.latin_font, false), find_font(options.latin_font, true),
                     find_font(options.cjk_font, false, "zh-cn")};
    release_font_lookups();
    return fonts;
  } catch (const std::exception& e) {
    release_font_lookups();
    throw DisplayError(e.what());
  }
}

// Fonts already found, in the form a drawing awaits them.
std::shared_future<FontChoice> found(FontChoice fonts) {
  std::promise<FontChoice> promise;
  promise.set_value(std::move(fonts));
  return promise.get_future().share();
}

// Everything a frame is drawn with: picture and text caches, the canvas over them and the drawer.
struct FrameDrawing {
  FrameDrawing(SDL_Renderer* renderer, engine::PictureStore& store, std::shared_future<FontChoice> fonts,
               Uint32 opaque_format, SDL_Surface* frame, float picture_scale)
      : pictures(renderer, store, opaque_format, picture_scale),
        text(renderer, std::move(fonts), frame != nullptr && can_blend_into(frame)),
        canvas(renderer, pictures, text, frame),
        drawer(canvas) {}
  SdlPictures pictures;
  SdlText text;
  SdlCanvas canvas;
  engine::SceneDrawer drawer;

  /// Draws what changed (the canvas's painted rectangles are this draw's); a scene that replaced the
  /// previous one first lets go of the old one's pictures.
  engine::DrawReport draw(const engine::SceneTree& tree) {
    if (tree.scene_name() != scene) {
      // Repainted whole: working out what changed would ask for the old scene's pictures again.
      pictures.evict_all();
      drawer.invalidate();
      scene = tree.scene_name();
    }
    canvas.forget_painted();
    const engine::DrawReport report = drawer.draw(tree);
    pictures.end_draw();
    text.end_draw();
    return report;
  }
  std::string scene;
};

// `frame`: the surface a software `renderer` draws into, for the canvas to blend into directly; else null.
// `picture_scale`: the frame's pixels per design unit, at which the pictures are kept when it is below 1.
std::unique_ptr<FrameDrawing> make_drawing(SDL_Renderer* renderer, engine::PictureStore& store,
                                           std::shared_future<FontChoice> fonts,
                                           Uint32 opaque_format, SDL_Surface* frame = nullptr,
                                           float picture_scale = 1.0F) {
  try {
    return std::make_unique<FrameDrawing>(renderer, store, std::move(fonts), opaque_format, frame, picture_scale);
  } catch (const std::runtime_error& e) {
    throw DisplayError(e.what());
  }
}

void save_png(SDL_Surface* surface, const std::filesystem::path& file) {
  // Written beside the target and renamed, so a failed write never leaves half a picture under its name.
  std::filesystem::path part = file;
  part += ".part";
  try {
    write_png(*surface, part);
  } catch (const PictureWriteError& e) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    throw DisplayError("screenshot " + file.string() + " could not be written: " + e.what());
  }
  std::error_code ec;
  std::filesystem::rename(part, file, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    throw DisplayError("screenshot " + file.string() + " could not be written: " + ec.message());
  }
}

// Milliseconds for an SDL or poll wait: -1 for no limit.
int wait_ms(double seconds) {
  if (!std::isfinite(seconds) || seconds * 1000.0 >= static_cast<double>(INT_MAX)) {
    return -1;
  }
  return static_cast<int>(std::ceil(seconds * 1000.0));
}

// Blocks until one of `fds` is readable or the time-out has passed (infinity: no limit).
void wait_for_fds(std::span<const int> fds, double timeout_seconds) {
  std::vector<pollfd> watched;
  watched.reserve(fds.size());
  for (const int fd : fds) {
    watched.push_back({fd, POLLIN, 0});
  }
  poll(watched.data(), watched.size(), wait_ms(timeout_seconds));
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] headless frame
// ---------------------------------------------------------------------------------------------------

// A 1080 x 1920 software frame on a plain surface: no video subsystem, no events. Drawing happens only
// when asked for (a screenshot, a benchmark), since a full software frame costs many milliseconds.
class HeadlessDisplay final : public Display {
 public:
  HeadlessDisplay(const DisplayOptions& options, engine::PictureStore& store) {
    std::shared_future<FontChoice> fonts = found(find_fonts(options));
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, kFrameWidth, kFrameHeight, 32, SDL_PIXELFORMAT_RGB888));
    if (!surface_) {
      throw DisplayError(std::string("headless frame could not be made: ") + SDL_GetError());
    }
    renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
    if (!renderer_) {
      throw DisplayError(std::string("software renderer could not be made: ") + SDL_GetError());
    }
    drawing_ = make_drawing(renderer_.get(), store, std::move(fonts), SDL_PIXELFORMAT_RGB888, surface_.get());
  }

  void show(engine::SceneTree& /*tree*/) override {}
  bool needs_show() const override { return false; }

  engine::DrawReport draw(engine::SceneTree& tree) override {
    const engine::DrawReport report = drawing_->draw(tree);
    SDL_RenderFlush(renderer_.get());
    return report;
  }

  void invalidate() override { drawing_->drawer.invalidate(); }

  void screenshot(engine::SceneTree& tree, const std::filesystem::path& file) override {
    draw(tree);
    save_png(surface_.get(), file);
  }

  bool take_events(std::vector<engine::InputEvent>& /*events*/) override { return true; }

  void wait(double timeout_seconds, std::span<const int> fds) override {
    if (!(timeout_seconds > 0.0)) {
      return;
    }
    wait_for_fds(fds, timeout_seconds);
  }

  void await_set_up() override {}

  int frame_width() const override { return kFrameWidth; }
  int frame_height() const override { return kFrameHeight; }

 private:
  SurfacePtr surface_;
  RendererPtr renderer_;
  std::unique_ptr<FrameDrawing> drawing_;
};

// ---------------------------------------------------------------------------------------------------
// [SECTION] window
// ---------------------------------------------------------------------------------------------------

// Holds the video subsystem for the life of a window.
class VideoSubsystem {
 public:
  VideoSubsystem() {
    VideoAhead ahead = take_video_ahead();
    if (!ahead.begun) {
      set_window_hints();
      ahead.ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
      ahead.fault = ahead.ok ? std::string() : SDL_GetError();
    }
    if (!ahead.ok) {
      throw DisplayError("no display; use --headless (" + ahead.fault + ")");
    }
    // Without a display SDL falls back to a driver that shows nothing, and the run would go on unseen. Such
    // a driver serves only when asked for by name (SDL_VIDEODRIVER), as tests and benchmarks do.
    const char* current = SDL_GetCurrentVideoDriver();
    const std::string_view driver = current != nullptr ? current : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") &&
        (asked == nullptr || std::string_view(asked).find(driver) == std::string_view::npos)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw DisplayError("no display; use --headless");
    }
  }
  ~VideoSubsystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  VideoSubsystem(const VideoSubsystem&) = delete;
  VideoSubsystem& operator=(const VideoSubsystem&) = delete;
};

// Maps the pages of `bytes` at `start` in one call rather than a fault at a time; the pages at its ends that
// it shares with a neighbouring range are left to the first touch. Nothing where the system cannot.
void map_pages(Uint8* start, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
  if (page > 0 && first < end) {
    // A refusal (an older kernel) leaves the faults to the clear.
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
  }
#else
  (void)start;
  (void)bytes;
#endif
}

// Clears a window surface of 32-bit pixels without alpha to black (all zero bytes), in four bands at once:
// a new surface's pages are mapped on first touch, and mapping the 8 MiB of a 1080 x 1920 surface's shared
// memory takes about 11 ms a fault at a time on one thread, 4–6 ms on four, and under 2 ms asked for in one
// call a band on four. A helper that cannot be made leaves its band to this thread.
void clear_to_black(SDL_Surface* surface) {
  constexpr std::size_t kBands = 4;
  auto* const pixels = static_cast<Uint8*>(surface->pixels);
  const std::size_t bytes = static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h);
  const std::size_t band = (bytes + kBands - 1) / kBands;
  const auto clear_band = [pixels, bytes, band](std::size_t index) {
    const std::size_t start = std::min(bytes, index * band);
    const std::size_t length = std::min(band, bytes - start);
    map_pages(pixels + start, length);
    std::memset(pixels + start, 0, length);
  };
  std::vector<std::thread> helpers;
  std::size_t index = 1;
  try {
    for (; index < kBands; ++index) {
      helpers.emplace_back(clear_band, index);
    }
  } catch (const std::system_error&) {
    for (; index < kBands; ++index) {
      clear_band(index);
    }
  }
  clear_band(0);
  for (std::thread& helper : helpers) {
    helper.join();
  }
}

// At most one put of a blank window surface running on a helper thread; joined when destroyed.
class BlankPut {
 public:
  BlankPut() = default;
  BlankPut(const BlankPut&) = delete;
  BlankPut& operator=(const BlankPut&) = delete;
  ~BlankPut() { join_if_running(); }

  /// Runs `put` on a helper; when no helper can be made the put is left out, as it only saves time.
  template <typename Put>
  void start(Put put) {
    try {
      helper_ = std::thread(std::move(put));
    } catch (const std::system_error&) {
    }
  }

  void join_if_running() {
    if (helper_.joinable()) {
      helper_.join();
    }
  }

 private:
  std::thread helper_;
};

Uint32 frame_format_of(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) == 0) {
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
      if (info.texture_formats[i] == SDL_PIXELFORMAT_RGB888) {
        return SDL_PIXELFORMAT_RGB888;
      }
    }
    if (info.num_texture_formats > 0) {
      return info.texture_formats[0];
    }
  }
  return SDL_PIXELFORMAT_ARGB8888;
}

// A window showing the design area letterboxed, drawn at the letterboxed pixel size. With an accelerated
// renderer the frame is kept in a target texture, so that a draw repaints only what changed and a
// present copies it to the window. Drawn in software, the frame is the letterboxed part of the window's
// own surface (or, when that surface's pixels do not suit, a surface of the display's own copied into it
// on a present), everything drawn into it directly, and a present sends only the repainted rectangles to
// the window system.
class WindowDisplay final : public Display {
 public:
  WindowDisplay(const DisplayOptions& options, engine::PictureStore& store) : store_(store) {
    // Fontconfig reads its whole configuration on first use: that runs beside the window's set-up, and
    // the first text drawn (after the splash's first frame, which has none) waits for it.
    fonts_ = std::async(std::launch::async, [options] { return find_fonts(options); }).share();
    int width = options.window_width;
    int height = options.window_height;
    const bool sized = width > 0 && height > 0;
    if (sized) {
      decode_ahead(options, width, height);
    }
    video_ = std::make_unique<VideoSubsystem>();
    if (!sized) {
      SDL_Rect usable{};
      if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        initial_window_size(usable.w, usable.h, width, height);
      } else {
        initial_window_size(0, 0, width, height);
      }
      decode_ahead(options, width, height);
    }
    window_.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window_) {
      throw DisplayError(std::string("window could not be made: ") + SDL_GetError());
    }
    const ChosenRenderer chosen = choose_renderer(window_.get(), SDL_RENDERER_TARGETTEXTURE);
    engine::log_line(chosen.reason);
    accelerated_.reset(chosen.renderer);
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    quiet_driver_ = driver == "offscreen" || driver == "dummy";
    connection_fd_ = quiet_driver_ ? -1 : window_connection_fd(window_.get());
    if (!quiet_driver_ && connection_fd_ < 0) {
      try {
        waker_ = std::make_unique<FdWaker>();
      } catch (const std::runtime_error& e) {
        throw DisplayError(e.what());
      }
    }
    if (accelerated_) {
      format_ = frame_format_of(accelerated_.get());
      drawing_ = make_drawing(accelerated_.get(), store_, fonts_, format_);
      drawing_->pictures.take_ahead_from(ahead_.get());
    }
    fit();
    if (!drawing_) {
      throw DisplayError(std::string("window frame could not be made: ") + SDL_GetError());
    }
  }

  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  void show(engine::SceneTree& tree) override { draw(tree); }
  bool needs_show() const override { return needs_present_; }

  engine::DrawReport draw(engine::SceneTree& tree) override {
    if (accelerated_) {
      SDL_SetRenderTarget(accelerated_.get(), target_.get());
    }
    const engine::DrawReport report = drawing_->draw(tree);
    if (accelerated_) {
      SDL_SetRenderTarget(accelerated_.get(), nullptr);
    }
    if (report.regions > 0 || needs_present_) {
      present();
    }
    return report;
  }

  void invalidate() override { drawing_->drawer.invalidate(); }

  void screenshot(engine::SceneTree& tree, const std::filesystem::path& file) override {
    draw(tree);
    if (!accelerated_) {
      save_png(frame_.get(), file);
      return;
    }
    const SurfacePtr shot(SDL_CreateRGBSurfaceWithFormat(0, box_.width, box_.height, 32, SDL_PIXELFORMAT_RGB888));
    if (!shot) {
      throw DisplayError(std::string("screenshot could not be made: ") + SDL_GetError());
    }
    SDL_SetRenderTarget(accelerated_.get(), target_.get());
    const int read =
        SDL_RenderReadPixels(accelerated_.get(), nullptr, SDL_PIXELFORMAT_RGB888, shot->pixels, shot->pitch);
    SDL_SetRenderTarget(accelerated_.get(), nullptr);
    if (read != 0) {
      throw DisplayError(std::string("screenshot could not be read: ") + SDL_GetError());
    }
    save_png(shot.get(), file);
  }

  bool take_events(std::vector<engine::InputEvent>& events) override {
    blank_.join_if_running();
    if (pending_) {
      take(*pending_, events);
      pending_.reset();
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      take(event, events);
    }
    return !closed_;
  }

  void wait(double timeout_seconds, std::span<const int> fds) override {
    blank_.join_if_running();
    if (!(timeout_seconds > 0.0) || pending_) {
      return;
    }
    if (timeout_seconds >= kSettledWait) {
      drawing_->pictures.settle();
    }
    if (connection_fd_ >= 0) {
      // What the connection already holds is read first, so that the connection turns readable only for
      // what comes after; SDL's own wait on it does the same.
      SDL_PumpEvents();
    }
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
      return;
    }
    if (quiet_driver_) {
      // These drivers deliver no events of their own, and SDL waits on them by polling every millisecond:
      // the descriptors are all there is to wait for.
      wait_for_fds(fds, timeout_seconds);
      return;
    }
    if (connection_fd_ >= 0) {
      watched_.assign(fds.begin(), fds.end());
      watched_.push_back(connection_fd_);
      wait_for_fds(watched_, timeout_seconds);
      return;
    }
    if (!fds.empty()) {
      waker_->arm(fds);
    }
    SDL_Event event;
    const int ms = wait_ms(timeout_seconds);
    const int got = ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, ms);
    waker_->disarm();
    if (got != 0) {
      pending_ = event;
    }
  }

  void await_set_up() override {
    try {
      fonts_.get();
    } catch (const std::exception& e) {
      throw DisplayError(e.what());
    }
  }

  int frame_width() const override { return box_.width; }
  int frame_height() const override { return box_.height; }

 private:
  // Starts decoding the first frame's pictures at the scale a window of `width` x `height` points draws
  // at (on a screen of higher density the window draws finer, and they are decoded again when drawn).
  void decode_ahead(const DisplayOptions& options, int width, int height) {
    ahead_ = std::make_unique<PicturesAhead>(store_, options.first_pictures, Letterbox::fit(width, height).scale,
                                             SDL_PIXELFORMAT_RGB888);
  }

  // The window's size in output pixels, which differ from its points on high-density screens.
  void output_size(int& width, int& height) const {
    if (accelerated_) {
      SDL_GetRendererOutputSize(accelerated_.get(), &width, &height);
    } else {
      SDL_GetWindowSizeInPixels(window_.get(), &width, &height);
    }
  }

  // Fits the frame to the window's current output size and starts a fresh frame for it.
  void fit() {
    blank_.join_if_running();
    int out_w = 0;
    int out_h = 0;
    output_size(out_w, out_h);
    const Letterbox box = Letterbox::fit(out_w, out_h);
    if (box.width <= 0 || box.height <= 0) {
      return;
    }
    window_surface_ = nullptr;
    if (accelerated_ ? !fit_target(box) : !fit_frame(box)) {
      engine::log_warning(std::string("window frame could not be resized: ") + SDL_GetError());
      return;
    }
    box_ = box;
    drawing_->canvas.set_scale(box_.scale);
    drawing_->drawer.invalidate();
    needs_present_ = true;
  }

  bool fit_target(const Letterbox& box) {
    TexturePtr target(
        SDL_CreateTexture(accelerated_.get(), format_, SDL_TEXTUREACCESS_TARGET, box.width, box.height));
    if (!target) {
      return false;
    }
    target_ = std::move(target);
    return true;
  }

  // A software frame is bound to its renderer, whose pictures and texts are bound to it in turn: a new
  // size makes all three anew (the caches refill at the new scale, pictures kept at the window's scale).
  // The frame is the letterboxed part of the window's own surface when that holds the frame's pixel
  // format, so a present sends what was drawn with no copy; else a surface of its own, copied from.
  bool fit_frame(const Letterbox& box) {
    SurfacePtr frame = frame_in_window(box);
    frame_in_window_ = frame != nullptr;
    if (!frame) {
      frame.reset(SDL_CreateRGBSurfaceWithFormat(0, box.width, box.height, 32, SDL_PIXELFORMAT_RGB888));
    }
    if (!frame) {
      return false;
    }
    RendererPtr renderer(SDL_CreateSoftwareRenderer(frame.get()));
    if (!renderer) {
      return false;
    }
    drawing_.reset();
    software_.reset();
    drawing_ = make_drawing(renderer.get(), store_, fonts_, SDL_PIXELFORMAT_RGB888, frame.get(), box.scale);
    drawing_->pictures.take_ahead_from(ahead_.get());
    software_ = std::move(renderer);
    frame_ = std::move(frame);
    return true;
  }

  // A view of the box's pixels in the window's surface (its bars cleared), or null when the surface
  // cannot serve as the frame. The window replaces its surface only when its size changes, which fits
  // the frame anew; until then the view's pixels stay the surface's.
  SurfacePtr frame_in_window(const Letterbox& box) {
    SDL_Surface* window = SDL_GetWindowSurface(window_.get());
    if (window == nullptr || window->format->format != SDL_PIXELFORMAT_RGB888 || box.x < 0 || box.y < 0 ||
        box.x + box.width > window->w || box.y + box.height > window->h) {
      return nullptr;
    }
    if (!presented_once_) {
      // Nothing of the program's is shown yet, so the server's own black loses nothing.
      clear_on_server(window_.get());
      send_blank_ahead();
    }
    clear_to_black(window);
    auto* origin = static_cast<Uint8*>(window->pixels) + static_cast<std::ptrdiff_t>(box.y) * window->pitch +
                   static_cast<std::ptrdiff_t>(box.x) * 4;
    SurfacePtr view(SDL_CreateRGBSurfaceWithFormatFrom(origin, box.width, box.height, 32, window->pitch,
                                                       SDL_PIXELFORMAT_RGB888));
    if (view) {
      window_surface_ = window;
    }
    return view;
  }

  void present() {
    blank_.join_if_running();
    const bool whole = needs_present_;
    // Cleared first: a present that finds the window's surface lost asks for another.
    needs_present_ = false;
    if (accelerated_) {
      SDL_SetRenderDrawColor(accelerated_.get(), 0, 0, 0, 255);
      SDL_RenderClear(accelerated_.get());
      const SDL_Rect at{box_.x, box_.y, box_.width, box_.height};
      SDL_RenderCopy(accelerated_.get(), target_.get(), nullptr, &at);
      SDL_RenderPresent(accelerated_.get());
    } else {
      present_frame(whole);
    }
    if (!presented_once_) {
      // The start-up harness measures process start to this line.
      presented_once_ = true;
      engine::log_line("first frame presented");
      drawing_->pictures.take_ahead_from(nullptr);
      ahead_.reset();
    }
  }

  // Sends only what was repainted (copied into the window's surface first unless drawn there); the
  // whole window when the surface is new (a resize, a first present) or the window was exposed. A window
  // that refuses its surface has lost it: the frame is fitted to a new one and drawn anew.
  void present_frame(bool whole) {
    if (frame_in_window_ && whole) {
      if (SDL_UpdateWindowSurface(window_.get()) != 0) {
        surface_lost();
      }
      return;
    }
    if (!frame_in_window_ && (window_surface_ == nullptr || whole)) {
      window_surface_ = SDL_GetWindowSurface(window_.get());
      if (window_surface_ == nullptr) {
        engine::log_warning(std::string("window surface could not be had: ") + SDL_GetError());
        return;
      }
      SDL_FillRect(window_surface_, nullptr, SDL_MapRGB(window_surface_->format, 0, 0, 0));
      SDL_Rect at{box_.x, box_.y, box_.width, box_.height};
      SDL_BlitSurface(frame_.get(), nullptr, window_surface_, &at);
      SDL_UpdateWindowSurface(window_.get());
      return;
    }
    const SDL_Rect bounds{0, 0, frame_->w, frame_->h};
    shown_.clear();
    for (const SDL_Rect& painted : drawing_->canvas.painted()) {
      SDL_Rect part{};
      if (SDL_IntersectRect(&painted, &bounds, &part) == SDL_TRUE) {
        SDL_Rect at{box_.x + part.x, box_.y + part.y, part.w, part.h};
        if (!frame_in_window_) {
          SDL_BlitSurface(frame_.get(), &part, window_surface_, &at);
        }
        shown_.push_back(at);
      }
    }
    if (!shown_.empty() &&
        SDL_UpdateWindowSurfaceRects(window_.get(), shown_.data(), static_cast<int>(shown_.size())) != 0) {
      surface_lost();
    }
  }

  // The window system maps a new window surface's shared memory, and the window's part of its own
  // screen, on the first put that reads them: about 12 ms for a 1080 x 1920 window. A put of the new
  // surface from a helper takes that cost while this thread clears the surface and draws the first frame:
  // the server's reads and this thread's clearing bring in the surface's pages side by side. Until the
  // helper is joined this thread makes no call that reaches the window system, which is not shared between
  // threads. The blank put may show part of the first frame for an instant; the first present shows all.
  void send_blank_ahead() {
    if (quiet_driver_) {
      return;
    }
    SDL_Window* window = window_.get();
    blank_.start([window] { SDL_UpdateWindowSurface(window); });
  }

  void surface_lost() {
    engine::log_warning(std::string("window surface was lost, drawing the frame anew: ") + SDL_GetError());
    fit();
  }

  // Window coordinates (points) to output pixels, which differ on high-density screens.
  engine::Vec2 design_point(float window_x, float window_y) const {
    int win_w = 0;
    int win_h = 0;
    int out_w = 0;
    int out_h = 0;
    SDL_GetWindowSize(window_.get(), &win_w, &win_h);
    output_size(out_w, out_h);
    const float kx = win_w > 0 ? static_cast<float>(out_w) / static_cast<float>(win_w) : 1.0F;
    const float ky = win_h > 0 ? static_cast<float>(out_h) / static_cast<float>(win_h) : 1.0F;
    return box_.to_design(window_x * kx, window_y * ky);
  }

  void take(const SDL_Event& event, std::vector<engine::InputEvent>& events) {
    using Kind = engine::InputEvent::Kind;
    switch (event.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        take_window_event(event.window);
        break;
      case SDL_DISPLAYEVENT:
        // A display turned, was added or went: the window's output may have changed size under it.
        fit();
        break;
      case SDL_RENDER_TARGETS_RESET:
        drawing_->drawer.invalidate();
        needs_present_ = true;
        break;
      case SDL_RENDER_DEVICE_RESET:
        fit();
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // Touches arrive as finger events; the mouse events SDL makes from them would count twice.
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
          events.push_back({event.type == SDL_MOUSEBUTTONDOWN ? Kind::pointer_down : Kind::pointer_up,
                              design_point(static_cast<float>(event.button.x), static_cast<float>(event.button.y))});
        }
        break;
      case SDL_MOUSEMOTION:
        if ((event.motion.state & SDL_BUTTON_LMASK) != 0 && event.motion.which != SDL_TOUCH_MOUSEID) {
          events.push_back({Kind::pointer_move,
                            design_point(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y))});
        }
        break;
      case SDL_MOUSEWHEEL:
        take_wheel(event.wheel, events);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
        take_finger(event.tfinger, event.type == SDL_FINGERDOWN, events);
        break;
      case SDL_FINGERMOTION:
        if (finger_down_ && event.tfinger.fingerId == finger_) {
          int out_w = 0;
          int out_h = 0;
          output_size(out_w, out_h);
          events.push_back({Kind::pointer_move, box_.to_design(event.tfinger.x * static_cast<float>(out_w),
                                                               event.tfinger.y * static_cast<float>(out_h))});
        }
        break;
      case SDL_KEYDOWN:
        take_key_down(event.key, events);
        break;
      case SDL_KEYUP:
        if (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_AC_BACK) {
          events.push_back({Kind::back_up, {}});
        } else if (is_activate_key(event.key.keysym.sym)) {
          events.push_back({Kind::activate_up, {}});
        }
        break;
      default:
        break;
    }
  }

  // Every change of size (a resize, a maximise, a move to a screen of another density) fits the frame again;
  // anything that may have spoilt the window's pixels presents the frame again.
  void take_window_event(const SDL_WindowEvent& window) {
    switch (window.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        fit();
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
        needs_present_ = true;
        break;
      default:
        break;
    }
  }

  // Tab steps the focus (again while held down, as desktops do); Enter and Space press the focused control
  // once however long they are held.
  static bool is_activate_key(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE; }

  static void take_key_down(const SDL_KeyboardEvent& key, std::vector<engine::InputEvent>& events) {
    using Kind = engine::InputEvent::Kind;
    if (key.keysym.sym == SDLK_TAB) {
      events.push_back({(key.keysym.mod & KMOD_SHIFT) != 0 ? Kind::focus_previous : Kind::focus_next, {}});
    } else if (is_activate_key(key.keysym.sym) && key.repeat == 0) {
      events.push_back({Kind::activate_down, {}});
    }
  }

  // A wheel turned towards the user (SDL's negative y) shows later content; a flipped wheel reports the
  // other way round. Touchpads give fractions of a notch.
  void take_wheel(const SDL_MouseWheelEvent& wheel, std::vector<engine::InputEvent>& events) {
    if (wheel.which == SDL_TOUCH_MOUSEID) {
      return;
    }
    const float turned = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? wheel.preciseY : -wheel.preciseY;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    engine::InputEvent event{engine::InputEvent::Kind::wheel, design_point(static_cast<float>(x), static_cast<float>(y))};
    event.notches = turned;
    events.push_back(event);
  }

  // One finger at a time acts as the pointer: the first down until it lifts.
  void take_finger(const SDL_TouchFingerEvent& finger, bool down, std::vector<engine::InputEvent>& events) {
    if (down == finger_down_ || (!down && finger.fingerId != finger_)) {
      return;
    }
    finger_down_ = down;
    finger_ = finger.fingerId;
    int out_w = 0;
    int out_h = 0;
    output_size(out_w, out_h);
    events.push_back({down ? engine::InputEvent::Kind::pointer_down : engine::InputEvent::Kind::pointer_up,
                        box_.to_design(finger.x * static_cast<float>(out_w), finger.y * static_cast<float>(out_h))});
  }

  engine::PictureStore& store_;
  // The first frame's pictures until it has been presented.
  std::unique_ptr<PicturesAhead> ahead_;
  std::shared_future<FontChoice> fonts_;
  std::unique_ptr<VideoSubsystem> video_;
  WindowPtr window_;
  // Exactly one of the two renderers: the window's accelerated one with its target texture, or the
  // software one on the frame surface (declared before the drawing made with it, so it outlives it).
  RendererPtr accelerated_;
  Uint32 format_ = SDL_PIXELFORMAT_RGB888;
  TexturePtr target_;
  SurfacePtr frame_;
  RendererPtr software_;
  SDL_Surface* window_surface_ = nullptr;
  // The frame is a view of window_surface_'s pixels.
  bool frame_in_window_ = false;
  std::vector<SDL_Rect> shown_;
  // The X11 connection, waited on beside the loop's descriptors; -1 where a helper turns those into
  // events that wake SDL's own wait.
  int connection_fd_ = -1;
  std::vector<int> watched_;
  std::unique_ptr<FdWaker> waker_;
  // A video driver without events of its own (offscreen, dummy).
  bool quiet_driver_ = false;
  std::unique_ptr<FrameDrawing> drawing_;
  Letterbox box_;
  std::optional<SDL_Event> pending_;
  SDL_FingerID finger_ = 0;
  bool finger_down_ = false;
  bool needs_present_ = true;
  bool presented_once_ = false;
  bool closed_ = false;
  // Last, so that it is joined before anything it uses goes.
  BlankPut blank_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// [SECTION] factory
// ---------------------------------------------------------------------------------------------------

std::unique_ptr<Display> create_display(const DisplayOptions& options, engine::PictureStore& pictures) {
  if (options.headless) {
    return std::make_unique<HeadlessDisplay>(options, pictures);
  }
  return std::make_unique<WindowDisplay>(options, pictures);
}

}  // namespace platform
