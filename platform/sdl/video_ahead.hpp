// SDL's video set-up begun ahead of the window, on the thread that opened the window module, so that it
// runs while the program goes on with the rest of its start (the display's own threads, the first frame's
// pictures) rather than after them: for an X display it is the longest step before a window (the
// connection, the screens, the keyboard and the locale's compose table). The display made next takes the
// set-up over as its own. Internal to the SDL backend.
#pragma once

#include <string>

namespace platform {

/// Marks SDL's video set-up as begun elsewhere: a display made from now on waits for the calling thread's
/// set_up_video_ahead rather than setting video up itself. Call at most once, before any display.
void reserve_video_ahead();

/// Sets SDL's video subsystem up on the calling thread (after reserve_video_ahead), for the next display.
void set_up_video_ahead();

/// The outcome of a set-up begun ahead, once it has ended: whether there was one, and SDL's fault when it
/// failed. A set-up that succeeded is the caller's from then on (it quits the subsystem once).
struct VideoAhead {
  bool begun = false;
  bool ok = false;
  std::string fault;
};
/// Waits for the set-up reserved ahead, if any, and hands it over (once).
VideoAhead take_video_ahead();

/// The hints a window's set-up needs before SDL's video starts.
void set_window_hints();

}  // namespace platform
