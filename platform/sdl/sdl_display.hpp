// Where the program shows its pages: a window with the renderer fastest on the machine (the 1080 x 1920
// design area scaled into it with its aspect kept), or a headless software frame of 1080 x 1920 pixels that
// needs no display at all. Draws the scene tree as the engine's last frame left it (layouts arranged)
// through the engine's drawer, only the region that changed; takes screenshots, turns window input into
// engine input events and sleeps while idle.
// Only engine and standard types appear here; SDL stays inside the backend.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/runtime/input.hpp"
#include "engine/ui/draw.hpp"

namespace engine {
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
  /// The window's first size in points; 0 x 0 chooses it from the screen (initial_window_size).
  int window_width = 0;
  int window_height = 0;
  /// Faces by fontconfig family or by file path (anything holding a '/').
  std::string latin_font = "Noto Sans";
  std::string cjk_font = "WenQuanYi Micro Hei";
  /// Pictures the first frame shows, decoded on a thread of their own while the window is made.
  std::vector<std::string> first_pictures;
};

class Display {
 public:
  virtual ~Display() = default;

  /// Shows the frame: in a window, draws what changed and presents it. Headless there is nothing to show
  /// and nothing is drawn (a whole software frame costs milliseconds): frames are drawn for screenshots.
  virtual void show(engine::SceneTree& tree) = 0;
  /// The window must be shown again although the tree did not change: it was resized or exposed, or its
  /// frame was lost. Headless: never.
  virtual bool needs_show() const = 0;
  /// Draws the region that changed since the previous draw now (in a window: and presents it).
  virtual engine::DrawReport draw(engine::SceneTree& tree) = 0;
  /// The next draw repaints everything.
  virtual void invalidate() = 0;
  /// Brings the frame up to date and writes it as a PNG (via a temporary file renamed into place).
  /// Throws DisplayError when it cannot be written.
  virtual void screenshot(engine::SceneTree& tree, const std::filesystem::path& file) = 0;
  /// Takes the window's events, appending to `events` the pointer presses and releases (mouse and touch)
  /// in design units and Escape or the Back key as a Back release; a resize or an expose makes
  /// `needs_show` true. Returns false once the window has been asked to close. Headless: nothing to
  /// take, always true.
  virtual bool take_events(std::vector<engine::InputEvent>& events) = 0;
  /// Sleeps until `timeout_seconds` have passed (infinity: no limit), a window event arrives or one of
  /// `fds` becomes readable, without using CPU meanwhile. Returns at once for a timeout of 0 or less.
  virtual void wait(double timeout_seconds, std::span<const int> fds) = 0;
  /// Waits for the set-up a window leaves running beside its first frame (the font lookup) and throws
  /// DisplayError naming the fault when it failed, so that a run without fonts ends rather than shows
  /// pages without text. Headless: nothing is left running.
  virtual void await_set_up() = 0;
  /// Pixel size of the frame: 1080 x 1920 headless, the letterboxed area in a window.
  virtual int frame_width() const = 0;
  virtual int frame_height() const = 0;
};

/// Makes the display. Pictures are looked up in `pictures`, which must outlive it. Throws DisplayError
/// when there is no display for a window ("no display; use --headless", also when SDL would fall back to
/// its offscreen or dummy driver without being asked for it), a renderer or (headless) the fonts cannot be
/// had. A window looks its fonts up on a thread, awaited at the first text it draws or by await_set_up.
std::unique_ptr<Display> create_display(const DisplayOptions& options, engine::PictureStore& pictures);

}  // namespace platform
