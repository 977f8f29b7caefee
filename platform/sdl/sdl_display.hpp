// Where the program shows its pages: a window with an accelerated renderer (the 1080 x 1920 design
// area scaled into it with its aspect kept), or a headless software frame of 1080 x 1920 pixels that
// needs no display at all. Draws the scene tree through the engine's drawer (only the region that
// changed), takes screenshots, turns window input into engine input events and sleeps while idle.
// Only engine and standard types appear here; SDL stays inside the backend.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/ui/draw.hpp"

namespace engine {
class Engine;
class PictureStore;
class SceneTree;
}  // namespace engine

namespace platform {

/// The display could not be made or a screenshot could not be written; the message names the fault.
class DisplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DisplayOptions {
  /// A software frame with no window and no video subsystem.
  bool headless = false;
  std::string title = "vpnui";
  /// Faces by fontconfig family or by file path (anything holding a '/').
  std::string latin_font = "Noto Sans";
  std::string cjk_font = "WenQuanYi Micro Hei";
};

class Display {
 public:
  virtual ~Display() = default;

  /// The engine's frame observer: keeps layouts arranged whenever something changed, and in a window
  /// draws and presents when something changed or the window needs it. Headless, nothing is drawn here.
  virtual void frame_done(engine::SceneTree& tree, bool changed) = 0;
  /// Draws the region that changed since the previous draw now (in a window: and presents it).
  virtual engine::DrawReport draw(engine::SceneTree& tree) = 0;
  /// The next draw repaints everything.
  virtual void invalidate() = 0;
  /// Brings the frame up to date and writes it as a PNG (via a temporary file renamed into place).
  /// Throws DisplayError when it cannot be written.
  virtual void screenshot(engine::SceneTree& tree, const std::filesystem::path& file) = 0;
  /// Moves window events into the engine: pointer presses and releases (mouse and touch) as input in
  /// design units, Escape and the Back key as a Back release; a resize marks the tree changed and an
  /// expose has the next frame_done present the frame again. Returns false once the window has been
  /// asked to close. Headless: nothing to take, always true.
  virtual bool pump_events(engine::Engine& engine) = 0;
  /// Sleeps until `timeout_seconds` have passed (infinity: no limit), a window event arrives or one of
  /// `fds` becomes readable, without using CPU meanwhile. Returns at once for a timeout of 0 or less.
  virtual void wait(double timeout_seconds, std::span<const int> fds) = 0;
  /// Pixel size of the frame: 1080 x 1920 headless, the letterboxed area in a window.
  virtual int frame_width() const = 0;
  virtual int frame_height() const = 0;
};

/// Makes the display. Pictures are looked up in `pictures`, which must outlive it. Throws DisplayError
/// when there is no display for a window ("no display; use --headless", also when SDL would fall back to
/// its offscreen or dummy driver without being asked for it), a renderer or the fonts cannot be had.
std::unique_ptr<Display> create_display(const DisplayOptions& options, engine::PictureStore& pictures);

}  // namespace platform
