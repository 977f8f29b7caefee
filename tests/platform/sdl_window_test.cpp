/*
 * Drives a window through SDL's event queue and checks what comes out at the other end: engine
 * input, button clicks, requests to show a frame, and the pixels on the window's surface or in a
 * screenshot. Most tests share a fixture that holds one engine with a single red button and one
 * display, and step both by hand, so a frame happens only when a test asks for it. SDL picks its
 * drivers from environment variables, so these are set before a display is created and removed
 * after it is gone. The remaining tests make their own display, because they need a real X server
 * or must control the video set-up from its first step.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/resources.hpp"
#include "engine/ui/widgets.hpp"
#include "platform/sdl/sdl_display.hpp"
#include "platform/sdl/video_ahead.hpp"
#include "support/png_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// A real window on SDL's offscreen video driver with the software renderer, so no display is needed.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::instance().set_echo(false);
    // Both variables must be set before create_display, since SDL reads them when video starts and
    // when the renderer is made.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    platform::DisplayOptions options;
    options.headless = false;
    try {
      display = platform::create_display(options, pictures);
    } catch (const platform::DisplayError& e) {
      // The skip leaves SetUp at once and the test body does not run, but TearDown still does,
      // with display null and the tree empty.
      GTEST_SKIP() << "no window on this machine: " << e.what();
    }
    engine::Node& root = engine.tree().add_root("Canvas");
    engine::Node& button = root.add_child("Connect");
    // The button's centre is 300 above the middle of the design area, so it covers x from -200 to
    // 200 and y from 200 to 400. The points that the tests click and sample depend on these
    // numbers.
    button.set_position({0, 300, 0});
    button.set_size({400, 200});
    auto& image = button.add_component<engine::Image>();
    image.set_solid(true);
    image.set_color({1, 0, 0, 1});
    button_image = &image;
    button.add_component<engine::Button>().set_action("MainView.ClickConnect", std::nullopt, [this] { ++clicks; });
  }
  void TearDown() override {
    display.reset();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_RENDER_DRIVER");
    engine::Log::instance().take();
  }

  // Window coordinates of a design point; the first window is 9:16, so the frame fills it.
  SDL_Point window_point(float x, float y) const {
    // Design points count from the centre with y upwards, window pixels from the top left with y
    // downwards, hence the subtraction for y. With a frame of 540 by 960, k is 0.5 and the point
    // (0, 300) lands on pixel (270, 330). Once a resize has put bars around the frame the result
    // is off by the bars' width.
    const float k = static_cast<float>(display->frame_width()) / 1080.0F;
    return {static_cast<int>(static_cast<float>(display->frame_width()) / 2.0F + x * k),
            static_cast<int>(static_cast<float>(display->frame_height()) / 2.0F - y * k)};
  }
  void push_mouse(Uint32 type, SDL_Point at) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    // SDL marks mouse events it makes out of touches with SDL_TOUCH_MOUSEID; 0 keeps this one an
    // ordinary mouse.
    e.button.which = 0;
    e.button.x = at.x;
    e.button.y = at.y;
    SDL_PushEvent(&e);
  }
  // A frame as the program's loop runs it: the window's events into the engine, the engine's frame, then
  // the window shown when something changed or it needs it.
  void frame() {
    std::vector<engine::InputEvent> events;
    // A failed assertion here leaves only this helper, and the calling test goes on. It also fails
    // when a quit is in the queue, so a test that closes the window calls take_events itself.
    ASSERT_TRUE(display->take_events(events));
    for (const engine::InputEvent& e : events) {
      engine.queue_input(e);
    }
    // run_frame stands on the left of the condition so that it runs in every frame, whatever the
    // window asks for.
    if (engine.run_frame().changed || display->needs_show()) {
      display->show(engine.tree());
    }
  }

  engine::ManualClock clock{60};
  engine::Engine engine{clock};
  engine::PictureStore pictures{fs::temp_directory_path()};
  // Declared after the picture store it is created with, so it would be destroyed first even
  // without the reset in TearDown.
  std::unique_ptr<platform::Display> display;
  // Points at a component owned by the engine's tree; it stays null when SetUp skips.
  engine::Image* button_image = nullptr;
  int clicks = 0;
};

TEST_F(WindowTest, TheDesignAreaKeepsItsAspectInTheWindow) {
  EXPECT_GT(display->frame_width(), 0);
  // The two products are equal at exactly 9:16. Rounding the width by one pixel moves the first by
  // 16, and rounding the height by one moves the second by 9, so 16 allows for whole pixels.
  EXPECT_NEAR(display->frame_width() * 16, display->frame_height() * 9, 16);
}

TEST_F(WindowTest, AMouseClickInTheWindowReachesTheButtonUnderIt) {
  frame();
  // The point is 150 right of the button's centre and 50 above it, within its half extents of 200
  // and 100. Press and release are taken in the same frame and must still count as one click.
  push_mouse(SDL_MOUSEBUTTONDOWN, window_point(150, 350));
  push_mouse(SDL_MOUSEBUTTONUP, window_point(150, 350));
  frame();
  EXPECT_EQ(clicks, 1);
  push_mouse(SDL_MOUSEBUTTONDOWN, window_point(0, -300));
  push_mouse(SDL_MOUSEBUTTONUP, window_point(0, -300));
  frame();
  EXPECT_EQ(clicks, 1) << "nothing below the button";
}

TEST_F(WindowTest, ATouchIsAPressAndReleaseAtTheFingersPlace) {
  frame();
  for (const Uint32 type : {SDL_FINGERDOWN, SDL_FINGERUP}) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 7;
    // SDL gives finger places as fractions of the window, with y downwards: 660 / 1920 is 0.34375.
    // This equals the place in the design area only because the frame fills the first window.
    e.tfinger.x = 0.5F;                         // the centre column
    e.tfinger.y = (960.0F - 300.0F) / 1920.0F;  // at y = 300
    SDL_PushEvent(&e);
  }
  frame();
  EXPECT_EQ(clicks, 1);
}

TEST_F(WindowTest, AFrameIsShownWhenItChangedOrWhenTheWindowAsksForIt) {
  EXPECT_TRUE(display->needs_show()) << "a new window has nothing on it yet";
  frame();
  EXPECT_FALSE(display->needs_show());
  const std::vector<std::string> lines = engine::Log::instance().take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "first frame presented"), lines.end());
  frame();
  EXPECT_FALSE(display->needs_show()) << "nothing changed, nothing asked for";
  // The zeroed event carries window id 0, which SDL gives to no window, so these checks hold only
  // while the display accepts window events without comparing the id to its own.
  SDL_Event expose{};
  expose.type = SDL_WINDOWEVENT;
  expose.window.event = SDL_WINDOWEVENT_EXPOSED;
  SDL_PushEvent(&expose);
  std::vector<engine::InputEvent> events;
  ASSERT_TRUE(display->take_events(events));
  EXPECT_TRUE(events.empty()) << "an expose is the window's own business";
  EXPECT_TRUE(display->needs_show());
  // The tree is unchanged, so the show that follows is owed to the window's request alone.
  ASSERT_FALSE(engine.run_frame().changed);
  display->show(engine.tree());
  EXPECT_FALSE(display->needs_show()) << "showing presented the frame again";
}

// The one window the display made (ids grow with every window this process makes).
SDL_Window* the_window() {
  // An id whose window is gone gives null and is passed over. The first live window wins, so the
  // answer is clear only while a single window exists.
  for (Uint32 id = 1; id < 1000; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) {
      return window;
    }
  }
  return nullptr;
}

TEST_F(WindowTest, AResizeFitsTheFrameToTheNewSizeAndAsksForAShowAtOnce) {
  frame();
  ASSERT_FALSE(display->needs_show());
  SDL_Window* window = the_window();
  ASSERT_NE(window, nullptr);
  struct Row {
    const char* name;
    int width;
    int height;
    int frame_width;
    int frame_height;
  };
  // The frame is the largest 9:16 area that fits, rounded to the nearest pixel: 600 * 9 / 16 is
  // 337.5, giving 338; 450 * 16 / 9 is 800; 1080 * 9 / 16 is 607.5, giving 608.
  const Row rows[] = {
      {"wider than tall: bars on the sides", 1200, 600, 338, 600},
      {"taller than wide: bars above and below", 450, 1000, 450, 800},
      {"maximised to a large screen", 1920, 1080, 608, 1080},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // SDL reports the new size through window events, so the display is asked for its frame size
    // only after take_events has run.
    SDL_SetWindowSize(window, row.width, row.height);
    std::vector<engine::InputEvent> events;
    ASSERT_TRUE(display->take_events(events));
    EXPECT_TRUE(display->needs_show()) << "the old frame must not stay up until the next change";
    EXPECT_EQ(display->frame_width(), row.frame_width);
    EXPECT_EQ(display->frame_height(), row.frame_height);
    ASSERT_FALSE(engine.run_frame().changed) << "nothing in the tree changed";
    display->show(engine.tree());
    EXPECT_FALSE(display->needs_show());

    const fs::path file = fs::temp_directory_path() / ("vpnui-resized-" + std::to_string(getpid()) + ".png");
    // The picture holds the frame without its bars: 338 by 600 from a window of 1200 by 600. The
    // process id in the name keeps test processes running side by side off each other's file.
    display->screenshot(engine.tree(), file);
    // release hands the surface over to this test, which frees it below.
    SDL_Surface* shot = test_png::load(file).release();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, row.frame_width);
    EXPECT_EQ(shot->h, row.frame_height);
    SDL_FreeSurface(shot);
    fs::remove(file);
  }
  SDL_Event moved{};
  moved.type = SDL_WINDOWEVENT;
  moved.window.event = SDL_WINDOWEVENT_DISPLAY_CHANGED;
  SDL_PushEvent(&moved);
  std::vector<engine::InputEvent> events;
  ASSERT_TRUE(display->take_events(events));
  EXPECT_TRUE(display->needs_show()) << "a move to another screen repaints too";
}

// The colour the window itself shows at a window pixel (what was sent to the window system).
SDL_Color shown_at(SDL_Window* window, SDL_Point at) {
  // Fetched anew on each call, because SDL invalidates a window's surface when the window is
  // resized.
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  SDL_Color c{0, 0, 0, 0};
  if (surface == nullptr || at.x < 0 || at.y < 0 || at.x >= surface->w || at.y >= surface->h) {
    // The failure is recorded without ending the test. The black returned here could pass for the
    // background, but the test has failed by then.
    ADD_FAILURE() << "no window pixel at " << at.x << "," << at.y;
    return c;
  }
  // The pitch counts bytes, so the row is found on a byte pointer and only then indexed in 32-bit
  // pixels. SDL_GetRGB takes the channel order from the surface's own format.
  const Uint32 word = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + at.y * surface->pitch)[at.x];
  SDL_GetRGB(word, surface->format, &c.r, &c.g, &c.b);
  return c;
}

::testing::AssertionResult shows(SDL_Color c, Uint8 r, Uint8 g, Uint8 b) {
  if (c.r == r && c.g == g && c.b == b) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "shows " << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST_F(WindowTest, TheWindowShowsEveryRepaintedRegionWithBlackBarsAroundTheFrame) {
  frame();
  SDL_Window* window = the_window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(shows(shown_at(window, window_point(0, 300)), 255, 0, 0)) << "the button";
  EXPECT_TRUE(shows(shown_at(window, window_point(0, -300)), 0, 0, 0)) << "the background";

  button_image->set_color({0, 1, 0, 1});
  frame();
  EXPECT_TRUE(shows(shown_at(window, window_point(0, 300)), 0, 255, 0)) << "the repainted button reached the window";

  SDL_SetWindowSize(window, 1200, 600);
  std::vector<engine::InputEvent> events;
  ASSERT_TRUE(display->take_events(events));
  display->show(engine.tree());
  ASSERT_EQ(display->frame_width(), 338);
  const int left = (1200 - 338) / 2;
  const float k = 338.0F / 1080.0F;
  // The bar is (1200 - 338) / 2 = 431 pixels wide, and 169 more reach the frame's centre at x =
  // 600. With k near 0.313 the button's centre is about 94 pixels above the middle row, at y =
  // 206.
  const SDL_Point button{left + 169, static_cast<int>(300.0F - 300.0F * k)};
  EXPECT_TRUE(shows(shown_at(window, button), 0, 255, 0)) << "the button in the letterboxed frame";
  // x = 10 is well inside the 431 pixel bar.
  EXPECT_TRUE(shows(shown_at(window, {10, 300}), 0, 0, 0)) << "the bar on the left";
  button_image->set_color({0, 0, 1, 1});
  // Only the colour changed since the last show, so this frame must add the bar's offset to the
  // repainted region by itself; without it the blue would land 431 pixels too far left.
  frame();
  EXPECT_TRUE(shows(shown_at(window, button), 0, 0, 255)) << "a repaint lands at the frame's place in the window";
}

TEST_F(WindowTest, EscapeIsTheBackKeyAndClosingEndsTheLoop) {
  SDL_Event key{};
  // Back counts on the key's release, so a key-up event alone is enough.
  key.type = SDL_KEYUP;
  key.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&key);
  frame();
  EXPECT_TRUE(engine.back_released());
  frame();
  EXPECT_FALSE(engine.back_released()) << "a Back release counts in one frame only";
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  std::vector<engine::InputEvent> events;
  // take_events returns false once a quit is in the queue, which is how the program's loop learns
  // to stop.
  EXPECT_FALSE(display->take_events(events));
}

TEST_F(WindowTest, TabStepsTheFocusAndEnterOrSpaceHeldAndLetGoPressIt) {
  using Kind = engine::InputEvent::Kind;
  struct Row {
    const char* name;
    Uint32 type;
    SDL_Keycode key;
    Uint16 mod;
    Uint8 repeat;
    std::vector<Kind> kinds;
  };
  // A held Tab goes on stepping, while a held Enter gives one activate_down until it is let go.
  // The engine runs no frame here, so the rows check only how keys are translated, and no row
  // depends on the one before it.
  const Row rows[] = {
      {"Tab", SDL_KEYDOWN, SDLK_TAB, KMOD_NONE, 0, {Kind::focus_next}},
      {"Tab held repeats", SDL_KEYDOWN, SDLK_TAB, KMOD_NONE, 1, {Kind::focus_next}},
      {"Shift+Tab", SDL_KEYDOWN, SDLK_TAB, KMOD_LSHIFT, 0, {Kind::focus_previous}},
      {"Tab let go", SDL_KEYUP, SDLK_TAB, KMOD_NONE, 0, {}},
      {"Enter down", SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE, 0, {Kind::activate_down}},
      {"Enter held does not press again", SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE, 1, {}},
      {"Enter up", SDL_KEYUP, SDLK_RETURN, KMOD_NONE, 0, {Kind::activate_up}},
      {"keypad Enter", SDL_KEYDOWN, SDLK_KP_ENTER, KMOD_NONE, 0, {Kind::activate_down}},
      {"Space up", SDL_KEYUP, SDLK_SPACE, KMOD_NONE, 0, {Kind::activate_up}},
      {"another key", SDL_KEYDOWN, SDLK_a, KMOD_NONE, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SDL_Event key{};
    key.type = row.type;
    key.key.keysym.sym = row.key;
    // Pushing an event does not change SDL's own keyboard state, so Shift is visible only in the
    // event's modifiers and has to be read from there.
    key.key.keysym.mod = row.mod;
    key.key.repeat = row.repeat;
    SDL_PushEvent(&key);
    std::vector<engine::InputEvent> events;
    ASSERT_TRUE(display->take_events(events));
    std::vector<Kind> kinds;
    for (const engine::InputEvent& e : events) {
      kinds.push_back(e.kind);
    }
    EXPECT_EQ(kinds, row.kinds);
  }
}

TEST_F(WindowTest, AScreenshotOfTheWindowShowsTheFrameAtItsSize) {
  frame();
  const fs::path file = fs::temp_directory_path() / ("vpnui-window-" + std::to_string(getpid()) + ".png");
  display->screenshot(engine.tree(), file);
  SDL_Surface* loaded = test_png::load(file).release();
  ASSERT_NE(loaded, nullptr);
  // Whatever format the file was loaded in, after this each pixel is a word of 0xAARRGGBB, so
  // masking off the alpha leaves a plain RGB value to compare.
  SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->w, display->frame_width());
  EXPECT_EQ(shot->h, display->frame_height());
  auto pixel = [&](SDL_Point p) {
    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(shot->pixels) + p.y * shot->pitch)[p.x] &
           0xFFFFFFU;
  };
  // Window coordinates serve as screenshot coordinates here because the unresized window has no
  // bars.
  EXPECT_EQ(pixel(window_point(0, 300)), 0xFF0000U) << "the button";
  EXPECT_EQ(pixel(window_point(0, -300)), 0x000000U) << "the background";
  SDL_FreeSurface(shot);
  fs::remove(file);
}

TEST_F(WindowTest, WaitingWakesForAReadableDescriptorAndForWindowEvents) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The byte is written before the wait and not read afterwards, so the descriptor is readable
  // from the start.
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  const int readable[] = {fds[0]};
  // Bounded: each wait would end after 30 s if its wake-up were lost, and the check below would fail.
  const Uint64 start = SDL_GetTicks64();
  display->wait(30.0, readable);
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
  // No descriptors are passed, so the still readable pipe cannot end this wait; only the pushed
  // event can.
  display->wait(30.0, {});
  EXPECT_LT(SDL_GetTicks64() - start, 10000U);
  frame();
  close(fds[0]);
  close(fds[1]);
}

// An X server of the test's own: Xvfb on the first free display, which it names once it listens.
class OwnXServer {
 public:
  // Starts the server in a child process and blocks until it has written its display number and a
  // newline to the pipe, or has gone. Any failure leaves the name empty, which callers take as a
  // reason to skip.
  OwnXServer() {
    int named[2];
    if (pipe(named) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(named[0]);
      const std::string fd = std::to_string(named[1]);
      freopen("/dev/null", "w", stderr);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1200x2000x24", "-nolisten", "tcp", nullptr);
      // Reached only when Xvfb could not be run. _exit ends the child without running the exit
      // handlers and stream flushes it inherited from the test process.
      _exit(127);
    }
    // The parent must drop its own writing end, or read would wait for ever when the child ends
    // without naming a display.
    close(named[1]);
    char buffer[32];
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(sizeof buffer) - 1) {
      const ssize_t n = read(named[0], buffer + got, sizeof buffer - 1 - static_cast<std::size_t>(got));
      // The number may arrive in pieces, so reading goes on until the last byte is a newline, the
      // pipe closes or the buffer is full. The comma adds the new bytes to got before the newline
      // is looked for.
      if (n <= 0 || (got += n, buffer[got - 1] == '\n')) {
        break;
      }
    }
    close(named[0]);
    // At least one character must come before the newline: "5\n" gives got = 2 and the name ":5",
    // while a bare newline leaves the name empty.
    if (got > 1 && buffer[got - 1] == '\n') {
      display_ = ":" + std::string(buffer, static_cast<std::size_t>(got - 1));
    }
  }
  ~OwnXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waiting for the child collects its exit status, so no zombie process is left behind.
      waitpid(pid_, nullptr, 0);
    }
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  /// The display's name, empty when no server could be started.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The wait of a window on X11 sleeps on the connection and the loop's descriptors at once: each kind of
// wake-up ends it, whether it comes while it sleeps or was there before it began.
TEST(X11WindowWait, WakesForADescriptorAndForTheWindowSystemsEvents) {
  engine::Log::instance().set_echo(false);
  // Declared before the display so that it is destroyed after it. A server that goes away under an
  // open connection makes Xlib end the whole process.
  const OwnXServer server;
  if (server.display().empty()) {
    GTEST_SKIP() << "no Xvfb on this machine";
  }
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  engine::ManualClock clock{60};
  engine::Engine engine{clock};
  engine::PictureStore pictures{fs::temp_directory_path()};
  platform::DisplayOptions options;
  options.headless = false;
  options.window_width = 270;
  options.window_height = 480;
  std::unique_ptr<platform::Display> display;
  try {
    display = platform::create_display(options, pictures);
  } catch (const platform::DisplayError& e) {
    GTEST_SKIP() << "no X11 window: " << e.what();
  }
  engine.tree().add_root("Canvas");
  std::vector<engine::InputEvent> events;
  // Bounded: each wait ends after 30 s if its wake-up is lost, and the time checks below fail.
  const Uint64 start = SDL_GetTicks64();
  // The new window's own events (mapped, exposed) are the first wake-up, though nothing has taken them yet.
  display->wait(30.0, {});
  EXPECT_LT(SDL_GetTicks64() - start, 10000U) << "the window's first events";
  display->show(engine.tree());
  // Takes the events that still trickle in after the window opens, for at most about a quarter of
  // a second, so that a late one does not end the next wait in place of the descriptor.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(display->take_events(events));
    display->wait(0.05, {});
  }

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int watched[] = {fds[0]};
  const Uint64 before_write = SDL_GetTicks64();
  std::thread writer([&] {
    // The delay gives the main thread time to fall asleep in wait before the byte arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(write(fds[1], "x", 1), 1);
  });
  display->wait(30.0, watched);
  // The thread uses fds by reference, so it must end before the descriptors are closed.
  writer.join();
  EXPECT_LT(SDL_GetTicks64() - before_write, 10000U) << "a descriptor turning readable while the wait sleeps";
  const Uint64 already = SDL_GetTicks64();
  // The byte is still in the pipe, so the same descriptor now tests a wake-up that came before the
  // wait.
  display->wait(30.0, watched);
  EXPECT_LT(SDL_GetTicks64() - already, 10000U) << "a descriptor readable before the wait began";

  // Clears what is queued so far, so that the pointer's move is what ends the next wait.
  ASSERT_TRUE(display->take_events(events));
  // The pointer moved within the centred window (Xvfb starts it at the screen's centre): SDL's warp waits for the server's reply, so the events it
  // causes may already have been read off the connection when the wait begins.
  const Uint64 before_move = SDL_GetTicks64();
  // On the 1200 by 2000 screen the centred 270 by 480 window spans x from 465 to 735 and y from
  // 760 to 1240, so (520, 820) lies inside it and away from the centre (600, 1000), where the
  // pointer starts.
  ASSERT_EQ(SDL_WarpMouseGlobal(520, 820), 0) << SDL_GetError();
  display->wait(30.0, {});
  EXPECT_LT(SDL_GetTicks64() - before_move, 10000U) << "the pointer moving in the window";

  close(fds[0]);
  close(fds[1]);
  display.reset();
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_RENDER_DRIVER");
  unsetenv("DISPLAY");
  engine::Log::instance().take();
}

// The window's first frame does not wait for the font lookup, but the run must not go on without fonts.
TEST_F(WindowTest, AWindowWithoutItsFontsShowsItsFirstFrameAndThenFailsNamingTheFont) {
  // The fixture's own window, with its default fonts, is the counterpart: the same call must pass
  // there.
  EXPECT_NO_THROW(display->await_set_up());
  display.reset();
  platform::DisplayOptions options;
  options.latin_font = "/nonexistent/Sans.ttf";
  std::unique_ptr<platform::Display> fontless = platform::create_display(options, pictures);
  // The tree holds an image and a button but no text, so this draw has no need of the missing
  // font.
  EXPECT_GT(fontless->draw(engine.tree()).regions, 0);
  try {
    fontless->await_set_up();
    FAIL() << "a window without its fonts was taken as set up";
  } catch (const platform::DisplayError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/Sans.ttf"), std::string::npos) << e.what();
  }
}

// A window's video set-up begun on another thread is the window's own once the window is made: the window
// draws, it quits the subsystem once when it goes, and a set-up that failed ahead is the window's fault,
// told as the fault of a window that set video up itself.
TEST(VideoAhead, AWindowTakesOverTheVideoSetUpBegunOnAnotherThread) {
  engine::Log::instance().set_echo(false);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  engine::PictureStore pictures{fs::temp_directory_path()};
  // The checks for 0 further down mean something only if no earlier test has left video running.
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0U);
  // Reserved on this thread before the other one starts, so the reservation stands whether
  // set_up_video_ahead or create_display gets to run first.
  platform::reserve_video_ahead();
  std::thread ahead([] { platform::set_up_video_ahead(); });
  std::unique_ptr<platform::Display> display;
  try {
    display = platform::create_display({}, pictures);
  } catch (const platform::DisplayError& e) {
    // The skip returns from the test, and destroying a thread that has not been joined would end
    // the process.
    ahead.join();
    GTEST_SKIP() << "no window on this machine: " << e.what();
  }
  ahead.join();
  engine::ManualClock clock{60};
  engine::Engine engine{clock};
  auto& image = engine.tree().add_root("Canvas").add_child("Box").add_component<engine::Image>();
  image.set_solid(true);
  image.set_color({0, 0, 1, 1});
  EXPECT_GT(display->draw(engine.tree()).regions, 0);
  display.reset();
  // SDL counts how often a subsystem is initialised. Had the window set video up a second time and
  // quit it only once, the count would still be 1 and this would not be 0.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0U) << "the set-up made ahead is quit once, with the window";

  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  platform::reserve_video_ahead();
  std::thread failing([] { platform::set_up_video_ahead(); });
  try {
    platform::create_display({}, pictures);
    // ADD_FAILURE lets the test go on to the join below; FAIL would return with the thread still
    // joinable and end the process.
    ADD_FAILURE() << "a window was made although its video set-up failed";
  } catch (const platform::DisplayError& e) {
    // The text stops at the opening bracket, so the reason given after it may vary.
    EXPECT_NE(std::string(e.what()).find("no display; use --headless ("), std::string::npos) << e.what();
  }
  failing.join();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0U);
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_RENDER_DRIVER");
  engine::Log::instance().take();
}

}  // namespace
