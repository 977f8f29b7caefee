/*
 * Builds small trees of nodes, has a headless display draw them and checks the result, mostly by
 * reading pixels back from a PNG screenshot. The fixture gives a test its own folder of pictures,
 * a picture store over that folder, a display made from the store and a 1080 x 1920 root; the
 * helpers hang images and labels under a node, and a shot turns design points into image pixels.
 * One display serves a whole test, so a second draw or shot starts from what the first left
 * behind, which is how the tests on stale pixels and repainted regions work. Picture files must be
 * on disk before the draw that first needs them.
 */
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/resources.hpp"
#include "engine/ui/widgets.hpp"
#include "platform/sdl/font_finder.hpp"
#include "platform/sdl/sdl_display.hpp"
#include "support/png_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using engine::Color;
using engine::Image;
using engine::Label;
using engine::Node;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Alpha is left out, so comparisons are about the visible colour alone. Equality is exact; blended
// colours go through near() instead.
struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
// Must stay in the same namespace as Rgb: gtest finds it by argument-dependent lookup, and without
// it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// Returns void because the ASSERT macros need it. A failed one leaves this helper only: the test
// is marked as failed, but the caller runs on. The colour is 0xAARRGGBB, so 0x80FFFFFF is white at
// about half alpha.
void save_picture(const fs::path& file, int w, int h, Uint32 argb) {
  fs::create_directories(file.parent_path());
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  ASSERT_TRUE(s);
  SDL_FillRect(s.get(), nullptr, argb);
  ASSERT_EQ(test_png::save(*s, file), "");
}

// A screenshot read back; pixels are looked at in design units, which are pixels headless.
class Shot {
 public:
  // Converts whatever format the PNG loads as to ARGB8888, because pixel() reads 32-bit values
  // with fixed shifts. If loading or converting fails, the surface stays null and ok() is false.
  explicit Shot(const fs::path& file) {
    SurfacePtr loaded(test_png::load(file).release());
    if (loaded) {
      surface_.reset(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    }
  }
  // To be asserted before anything else is asked of the shot, since the other methods use the
  // surface without looking whether it is there.
  bool ok() const { return surface_ != nullptr; }
  int width() const { return surface_->w; }
  int height() const { return surface_->h; }
  // At a design point (origin at the centre, y up).
  Rgb at(float x, float y) const { return pixel(static_cast<int>(540.0F + x), static_cast<int>(960.0F - y)); }
  // Counts from the image's top-left corner with y down, and both values must lie inside the
  // image. at() gets here by adding 540 to x and taking y from 960: the design point (-200, 300)
  // is pixel (340, 660).
  Rgb pixel(int px, int py) const {
    // The pitch is in bytes and may exceed four times the width, so the row is found in bytes
    // before the cast to 32-bit pixels.
    const auto* row = static_cast<const Uint8*>(surface_->pixels) + static_cast<std::ptrdiff_t>(py) * surface_->pitch;
    const Uint32 v = reinterpret_cast<const Uint32*>(row)[px];
    return {static_cast<int>((v >> 16U) & 0xFFU), static_cast<int>((v >> 8U) & 0xFFU), static_cast<int>(v & 0xFFU)};
  }
  // Pixels darker than mid-grey inside a design rectangle given by centre and size.
  int dark_pixels(float cx, float cy, float w, float h) const {
    int count = 0;
    // Both ranges leave out their far end. A 600 x 100 rectangle centred on (0, 200) covers
    // columns 240 to 839 and rows 710 to 809.
    for (int py = static_cast<int>(960.0F - cy - h / 2); py < static_cast<int>(960.0F - cy + h / 2); ++py) {
      for (int px = static_cast<int>(540.0F + cx - w / 2); px < static_cast<int>(540.0F + cx + w / 2); ++px) {
        const Rgb c = pixel(px, py);
        // The channels must add up to less than 384, a mean below 128, so the pale outer pixels of
        // smoothed glyph edges are not counted.
        count += (c.r + c.g + c.b) < 3 * 128 ? 1 : 0;
      }
    }
    return count;
  }

 private:
  SurfacePtr surface_;
};

// The tolerance is per channel and absorbs rounding: half of 255 may come out as 127 or 128
// depending on how the blend rounds.
bool near(const Rgb& a, const Rgb& b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Also what a screenshot shows where nothing was drawn, so the tests use it to mean "empty here".
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// Shared setting of the tests below. Positions are in design units with the origin at the centre
// and y up, and headless one unit is one pixel, so expected places can be worked out by hand.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::instance().set_echo(false);
    // Throws away lines left by earlier tests in the process, because some tests compare the whole
    // log with what they expect.
    engine::Log::instance().take();
    // The process id and test name keep tests that run at the same time out of each other's
    // folders; the removal below clears what an earlier run with the same id may have left.
    dir = fs::temp_directory_path() / ("vpnui-headless-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    save_picture(dir / "assets" / "ui" / "white.png", 64, 64, 0xFFFFFFFFU);
    save_picture(dir / "assets" / "ui" / "half_clear.png", 64, 64, 0x80FFFFFFU);
    // Rooted at the assets folder: the tests ask for "Texture/UI/white" and get
    // assets/ui/white.png.
    store = std::make_unique<engine::PictureStore>(dir / "assets");
    platform::DisplayOptions options;
    options.headless = true;
    display = platform::create_display(options, *store);
    root = &tree.add_root("Canvas");
    root->set_size({1080, 1920});
  }
  void TearDown() override {
    // The display was made from *store, so it goes first, while the store and the picture files
    // still exist.
    display.reset();
    fs::remove_all(dir);
    engine::Log::instance().take();
  }

  // The position is relative to the parent, so a parent's own place and scale carry over to the
  // child. The counter gives every node made here a different name.
  Node& add(Node& parent, engine::Vec2 at, engine::Vec2 size) {
    Node& n = parent.add_child("n" + std::to_string(next_++));
    n.set_position({at.x, at.y, 0});
    n.set_size(size);
    return n;
  }
  // Returns the component rather than its node, so a test can go on to set fill, rotation or
  // colour; node() leads back to the place, scale and active state.
  Image& solid(Node& parent, engine::Vec2 at, engine::Vec2 size, Color c) {
    Image& image = add(parent, at, size).add_component<Image>();
    image.set_solid(true);
    image.set_color(c);
    return image;
  }
  Image& picture(Node& parent, engine::Vec2 at, engine::Vec2 size, const std::string& path) {
    Image& image = add(parent, at, size).add_component<Image>();
    image.set_picture(path);
    return image;
  }
  Label& label(Node& parent, engine::Vec2 at, engine::Vec2 size, const std::string& text, float font_size) {
    Label& l = add(parent, at, size).add_component<Label>();
    l.set_text(text);
    l.set_font_size(font_size);
    return l;
  }
  // Writes a new file for each call, so a shot cannot be read from an earlier call's picture. A
  // failed write throws from screenshot(); a file that cannot be read back gives a shot whose ok()
  // is false.
  Shot shoot() {
    const fs::path file = dir / ("shot" + std::to_string(shots_++) + ".png");
    display->screenshot(tree, file);
    return Shot(file);
  }

  fs::path dir;
  std::unique_ptr<engine::PictureStore> store;
  std::unique_ptr<platform::Display> display;
  engine::SceneTree tree;
  Node* root = nullptr;

 private:
  int next_ = 0;
  int shots_ = 0;
};

TEST_F(HeadlessTest, AScreenshotIsTheWholeDesignAreaWithSolidRectanglesInPlace) {
  // Covers x from -300 to -100 and y from 250 to 350. The probes below sit 5 units inside a corner
  // and 10 units beyond two edges, so a shift or a wrong size of more than that shows.
  solid(*root, {-200, 300}, {200, 100}, {1, 0, 0, 1});
  Node& scaled = add(*root, {300, -400}, {});
  scaled.set_scale({2, 2, 1});
  solid(scaled, {50, 0}, {50, 50}, {0, 0, 1, 1});  // world: centre (400, -400), 100 x 100
  const Shot shot = shoot();
  ASSERT_TRUE(shot.ok());
  EXPECT_EQ(shot.width(), 1080);
  EXPECT_EQ(shot.height(), 1920);
  EXPECT_EQ(shot.at(-200, 300), (Rgb{255, 0, 0}));
  EXPECT_EQ(shot.at(-295, 345), (Rgb{255, 0, 0})) << "inside the top-left corner";
  EXPECT_EQ(shot.at(-310, 300), kBlack) << "left of it";
  EXPECT_EQ(shot.at(-200, 360), kBlack) << "above it";
  EXPECT_EQ(shot.at(445, -445), (Rgb{0, 0, 255})) << "a scaled parent scales place and size";
  EXPECT_EQ(shot.at(460, -400), kBlack);
  EXPECT_EQ(shot.at(0, 0), kBlack);
}

TEST_F(HeadlessTest, PicturesAreTintedAndBlended) {
  picture(*root, {-300, 0}, {200, 200}, "Texture/UI/white").set_color({0, 1, 0, 1});
  solid(*root, {300, 0}, {200, 200}, {1, 1, 1, 1});
  // The tint multiplies the picture: white becomes black at alpha 0.5, which leaves half of the
  // white below, about 127 in each channel.
  picture(*root, {300, 0}, {200, 200}, "Texture/UI/white").set_color({0, 0, 0, 0.5F});
  solid(*root, {0, 500}, {200, 200}, {0, 0, 1, 1});
  // Alpha 0x80 is 128 of 255, so red and green rise from 0 to about 128 over the blue while blue
  // stays at 255.
  picture(*root, {0, 500}, {200, 200}, "Texture/UI/half_clear");
  const Shot shot = shoot();
  ASSERT_TRUE(shot.ok());
  EXPECT_EQ(shot.at(-300, 0), (Rgb{0, 255, 0})) << "white tinted green";
  EXPECT_TRUE(near(shot.at(300, 0), {127, 127, 127})) << shot.at(300, 0) << ": black at half alpha over white";
  EXPECT_TRUE(near(shot.at(0, 500), {128, 128, 255})) << shot.at(0, 500) << ": half-transparent white over blue";
}

TEST_F(HeadlessTest, FillsCutPicturesHorizontallyVerticallyAndRadially) {
  Image& horizontal = picture(*root, {-270, 600}, {400, 200}, "Texture/UI/white");
  horizontal.set_fill_method(engine::FillMethod::horizontal);
  // The picture spans x from -470 to -70, so half of it ends at -270; the probes at -370 and -170
  // are the middles of the two halves.
  horizontal.set_fill_amount(0.5F);
  Image& vertical = picture(*root, {270, 600}, {400, 200}, "Texture/UI/white");
  vertical.set_fill_method(engine::FillMethod::vertical);
  vertical.set_fill_amount(0.5F);
  Image& ring = picture(*root, {0, -300}, {400, 400}, "Texture/UI/white");
  ring.set_fill_method(engine::FillMethod::radial);
  // A radial fill starts at the top and runs clockwise, so a quarter of it is the top-right
  // quadrant.
  ring.set_fill_amount(0.25F);
  Image& wedge = picture(*root, {-300, 200}, {200, 200}, "Texture/UI/white");
  wedge.set_fill_method(engine::FillMethod::radial);
  // 0.375 of 360 degrees is 135, which points at the bottom-right corner. Clockwise from the top,
  // the probe at (80, -30) from the centre lies at about 111 degrees and is shown; the one at (30,
  // -80) lies at about 159 and is not.
  wedge.set_fill_amount(0.375F);  // the top-right quarter and half the bottom-right one
  Image& solid_ring = solid(*root, {0, 200}, {200, 200}, {1, 0, 0, 1});
  solid_ring.set_fill_method(engine::FillMethod::radial);
  solid_ring.set_fill_amount(0.5F);
  const Shot shot = shoot();
  ASSERT_TRUE(shot.ok());
  EXPECT_EQ(shot.at(-370, 600), kWhite) << "horizontal: the left half is shown";
  EXPECT_EQ(shot.at(-170, 600), kBlack) << "horizontal: the right half is empty";
  EXPECT_EQ(shot.at(270, 550), kWhite) << "vertical: the bottom half is shown";
  EXPECT_EQ(shot.at(270, 650), kBlack) << "vertical: the top half is empty";
  EXPECT_EQ(shot.at(100, -200), kWhite) << "radial quarter: top right";
  EXPECT_EQ(shot.at(-100, -200), kBlack) << "radial quarter: not top left";
  EXPECT_EQ(shot.at(-100, -400), kBlack) << "radial quarter: not bottom left";
  EXPECT_EQ(shot.at(100, -400), kBlack) << "radial quarter: not bottom right";
  EXPECT_EQ(shot.at(-300 + 80, 200 - 30), kWhite) << "radial 3/8: above the diagonal of the bottom-right quarter";
  EXPECT_EQ(shot.at(-300 + 30, 200 - 80), kBlack) << "radial 3/8: below that diagonal";
  EXPECT_EQ(shot.at(-300 - 50, 200 - 50), kBlack) << "radial 3/8: not bottom left";
  EXPECT_EQ(shot.at(50, 150), (Rgb{255, 0, 0})) << "radial half of a plain colour: the right half";
  EXPECT_EQ(shot.at(-50, 250), kBlack) << "radial half: not the left half";
}

TEST_F(HeadlessTest, AMissingPictureShowsAPlaceholderAndIsLoggedOnce) {
  picture(*root, {0, 0}, {200, 200}, "Texture/UI/ZZ");
  picture(*root, {0, 400}, {200, 200}, "Texture/UI/ZZ");
  const Shot shot = shoot();
  ASSERT_TRUE(shot.ok());
  const Rgb c = shot.at(0, 0);
  EXPECT_TRUE(c.r > 100 && c.r == c.g && c.g == c.b) << c << ": a neutral grey box";
  // Two images ask for the same missing picture, yet the whole log must be this single line.
  EXPECT_EQ(engine::Log::instance().take(), std::vector<std::string>{"missing picture Texture/UI/ZZ"});
}

TEST_F(HeadlessTest, ALabelDrawsDarkGlyphsInsideItsRectangle) {
  solid(*root, {0, 0}, {1080, 1920}, {1, 1, 1, 1});
  // A tint of 0.1 gives about 26 in each channel, well under the limit of dark_pixels(), so solid
  // parts of the glyphs count.
  label(*root, {0, 200}, {600, 100}, "Connect", 60).set_color({0.1F, 0.1F, 0.1F, 1});
  Label& faded = label(*root, {0, -200}, {600, 100}, "Connect", 60);
  faded.set_color({0.1F, 0.1F, 0.1F, 0});
  const Shot shot = shoot();
  ASSERT_TRUE(shot.ok());
  EXPECT_GT(shot.dark_pixels(0, 200, 600, 100), 200);
  // This area runs from y 350 to 650, clear of the label, which ends at 250.
  EXPECT_EQ(shot.dark_pixels(0, 500, 600, 300), 0) << "nothing outside the label";
  EXPECT_EQ(shot.dark_pixels(0, -200, 600, 100), 0) << "a label of alpha 0 shows nothing";
}

TEST_F(HeadlessTest, WrappedLabelsTakeSeveralLinesInTheirWidth) {
  solid(*root, {0, 0}, {1080, 1920}, {1, 1, 1, 1});
  Label& wrapped = label(*root, {0, 0}, {300, 400}, "one two three four five six", 50);
  wrapped.set_color({0, 0, 0, 1});
  wrapped.set_wrap(true);
  const Shot shot = shoot();
  ASSERT_TRUE(shot.ok());
  // The two strips lie directly left and right of the label, from 150 to 450 units off the centre,
  // so a word running past the width would be counted.
  EXPECT_EQ(shot.dark_pixels(-300, 0, 300, 400) + shot.dark_pixels(300, 0, 300, 400), 0) << "no wider than 300";
  // The two bands run from 70 to 130 units above and below the centre. A single line of size 50
  // cannot reach both, so dark pixels in each mean the text was broken.
  EXPECT_GT(shot.dark_pixels(0, 100, 300, 60), 50) << "a line in the upper part";
  EXPECT_GT(shot.dark_pixels(0, -100, 300, 60), 50) << "and one in the lower part";
}

TEST_F(HeadlessTest, ALabelThatKeepsChangingSizeKeepsDrawing) {
  // A scaling label needs a font per pixel size: far more sizes than are kept open at once.
  solid(*root, {0, 0}, {1080, 1920}, {1, 1, 1, 1});
  // Latin and Chinese text together need two faces at each size, which doubles the fonts the loop
  // goes through.
  Label& pulsing = label(*root, {0, 0}, {800, 200}, "Connect 连接", 40);
  pulsing.set_color({0, 0, 0, 1});
  for (int i = 0; i < 60; ++i) {
    // The scale climbs from 1.00 to 2.18, taking the text from 40 to about 87 pixels.
    pulsing.node().set_scale({1.0F + 0.02F * static_cast<float>(i), 1.0F + 0.02F * static_cast<float>(i), 1});
    // Each step has to be drawn: without this the display would meet only the last size, in the
    // screenshot.
    display->draw(tree);
  }
  const Shot shot = shoot();
  ASSERT_TRUE(shot.ok());
  EXPECT_GT(shot.dark_pixels(0, 0, 1080, 400), 1000);
  EXPECT_TRUE(engine::Log::instance().take().empty());
}

TEST_F(HeadlessTest, ChineseTextIsDrawnWithTheCjkFaceNotAsMissingGlyphBoxes) {
  // The Latin face has no ideographs, so only the choice of face per run can draw them.
  const platform::FontFile latin = platform::find_font("Noto Sans", false);
  // SDL_ttf counts its TTF_Init calls, so this one and the TTF_Quit below cancel out and leave the
  // library up for any other user in the process. The font is closed before the quit, as it must
  // be.
  ASSERT_EQ(TTF_Init(), 0);
  TTF_Font* latin_font = TTF_OpenFontIndex(latin.path.c_str(), 40, latin.index);
  ASSERT_NE(latin_font, nullptr);
  // Proves the premise of the test: if the Latin face had this glyph, drawing it would say nothing
  // about the choice of face.
  EXPECT_EQ(TTF_GlyphIsProvided32(latin_font, U'中'), 0);
  TTF_CloseFont(latin_font);
  TTF_Quit();

  solid(*root, {0, 0}, {1080, 1920}, {1, 1, 1, 1});
  // "中" has a vertical stroke through its centre; a missing-glyph box is hollow there.
  label(*root, {-250, 0}, {400, 400}, "中", 300).set_color({0, 0, 0, 1});
  // A private-use code point with no standard character, used here to get the missing-glyph box.
  label(*root, {250, 0}, {400, 400}, "\U0010FFFD", 300).set_color({0, 0, 0, 1});
  const Shot shot = shoot();
  ASSERT_TRUE(shot.ok());
  EXPECT_GT(shot.dark_pixels(-250, 0, 400, 400), 1000) << "the ideograph is drawn";
  EXPECT_GT(shot.dark_pixels(250, 0, 400, 400), 100) << "the unknown character draws its box";
  int centre_dark = 0;
  int box_centre_dark = 0;
  // Looks through nine windows, 30 wide and 4 high, from 40 units below the centre to 40 above. A
  // window counts once however many dark pixels it holds, so 9 means an unbroken stroke and 0 a
  // hollow middle.
  for (int dy = -4; dy <= 4; ++dy) {
    centre_dark += shot.dark_pixels(-250, static_cast<float>(dy * 10), 30, 4) > 0 ? 1 : 0;
    box_centre_dark += shot.dark_pixels(250, static_cast<float>(dy * 10), 30, 4) > 0 ? 1 : 0;
  }
  EXPECT_EQ(centre_dark, 9) << "the stroke runs through the middle of the ideograph";
  EXPECT_EQ(box_centre_dark, 0) << "the middle of a missing-glyph box is empty";
}

TEST_F(HeadlessTest, ALaterScreenshotShowsOnlyTheCurrentState) {
  Image& moving = solid(*root, {-300, 0}, {100, 100}, {1, 1, 0, 1});
  Image& fading = solid(*root, {300, 0}, {100, 100}, {0, 1, 1, 1});
  // This first shot matters: it puts both squares into the display's frame, so the second can show
  // whether they were cleared.
  ASSERT_TRUE(shoot().ok());
  moving.node().set_position({-300, 400, 0});
  fading.node().set_active(false);
  const Shot shot = shoot();
  ASSERT_TRUE(shot.ok());
  EXPECT_EQ(shot.at(-300, 0), kBlack) << "the old place is cleared";
  EXPECT_EQ(shot.at(-300, 400), (Rgb{255, 255, 0})) << "the new place is drawn";
  EXPECT_EQ(shot.at(300, 0), kBlack) << "a hidden node is gone";
}

TEST_F(HeadlessTest, OnlyTheChangedRegionIsRepainted) {
  picture(*root, {0, 0}, {1080, 1920}, "Texture/UI/white");
  Image& button = picture(*root, {0, 0}, {200, 100}, "Texture/UI/white");
  const engine::DrawReport first = display->draw(tree);
  // Nothing has been drawn yet, so the first draw has to cover the whole design area.
  EXPECT_FLOAT_EQ(first.area, 1080.0F * 1920.0F);
  button.node().set_scale({1.2F, 1.2F, 1});
  const engine::DrawReport second = display->draw(tree);
  EXPECT_EQ(second.regions, 1);
  // The grown button is 240 x 120, or 28,800 square units. The limit of 32,500 leaves room for a
  // few units of margin but not for repainting the full-size picture behind it.
  EXPECT_LT(second.area, 250.0F * 130.0F);
  // Nothing changed since the last draw, so there must be nothing to repaint.
  EXPECT_EQ(display->draw(tree).regions, 0);
}

TEST_F(HeadlessTest, ATurnedPictureIsDrawnTurnedAndLeavesNothingBehindWhenItTurnsOn) {
  // Red on the left half, blue on the right: a quarter turn anticlockwise stands it on end, blue on top.
  fs::create_directories(dir / "assets" / "ui");
  SurfacePtr art(SDL_CreateRGBSurfaceWithFormat(0, 200, 100, 32, SDL_PIXELFORMAT_ARGB8888));
  ASSERT_TRUE(art);
  const SDL_Rect left{0, 0, 100, 100};
  const SDL_Rect right{100, 0, 100, 100};
  SDL_FillRect(art.get(), &left, 0xFFFF0000U);
  SDL_FillRect(art.get(), &right, 0xFF0000FFU);
  ASSERT_EQ(test_png::save(*art, (dir / "assets" / "ui" / "halves.png")), "");
  // Turned a quarter about its centre, it stands 100 wide and 200 tall: x from -250 to -150, y
  // from 200 to 400.
  Image& halves = picture(*root, {-200, 300}, {200, 100}, "Texture/UI/halves");
  halves.set_rotation(90.0F);
  Image& diamond = solid(*root, {250, -300}, {200, 200}, {0, 1, 0, 1});
  // The corners now lie about 141 units from the centre, so the top point is near y = -158.6 and
  // the probe at -160 is just inside it. The probe at (160, -210) is 90 units off on both axes:
  // inside the straight square, outside the diamond.
  diamond.set_rotation(45.0F);
  Shot shot = shoot();
  ASSERT_TRUE(shot.ok());
  EXPECT_EQ(shot.at(-200, 380), (Rgb{0, 0, 255})) << "the right half turned to the top";
  EXPECT_EQ(shot.at(-200, 220), (Rgb{255, 0, 0})) << "the left half turned to the bottom";
  EXPECT_EQ(shot.at(-280, 300), kBlack) << "where the unturned picture's left end was";
  EXPECT_EQ(shot.at(250, -160), (Rgb{0, 255, 0})) << "the diamond's top point reaches above the square";
  EXPECT_EQ(shot.at(160, -210), kBlack) << "the square's corner is cut off";

  // Both shapes now shrink out of places they covered before. Those places lie outside the
  // unturned rectangles, so a repaint that went by the rectangles alone would leave the old pixels
  // there.
  diamond.set_rotation(0.0F);
  halves.set_rotation(180.0F);
  shot = shoot();
  ASSERT_TRUE(shot.ok());
  EXPECT_EQ(shot.at(250, -160), kBlack) << "the point is cleared once the square stands straight";
  EXPECT_EQ(shot.at(160, -210), (Rgb{0, 255, 0}));
  EXPECT_EQ(shot.at(-200, 380), kBlack) << "the quarter-turned picture's top is cleared";
  EXPECT_EQ(shot.at(-250, 300), (Rgb{0, 0, 255})) << "half round, blue is on the left";
  EXPECT_EQ(shot.at(-150, 300), (Rgb{255, 0, 0}));
}

TEST_F(HeadlessTest, AScreenshotThatCannotBeWrittenIsAnErrorAndLeavesNoFile) {
  const fs::path file = dir / "no" / "such" / "folder" / "shot.png";
  EXPECT_THROW(display->screenshot(tree, file), platform::DisplayError);
  EXPECT_FALSE(fs::exists(file));
  // Adding to the path appends to the file name, giving shot.png.part: no partial file may stay
  // behind under that name either.
  EXPECT_FALSE(fs::exists(fs::path(file) += ".part"));
}

TEST_F(HeadlessTest, WaitingReturnsForAReadableDescriptorAndAtOnceForNoTime) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  const int readable[] = {fds[0]};
  // Bounded: if the descriptor were not watched, this would return after 30 s and fail below.
  const Uint64 start = SDL_GetTicks64();
  display->wait(30.0, readable);
  display->wait(0.0, {});
  // The limit lies between the two outcomes: far above what a slow machine needs for two immediate
  // returns, far below the 30 seconds of an unanswered wait.
  EXPECT_LT(SDL_GetTicks64() - start, 10000U);
  close(fds[0]);
  close(fds[1]);
}

// A picture whose every pixel differs from its neighbours, alpha included, so that a pixel taken from
// the wrong place, left stale or blended twice shows.
void save_pattern(const fs::path& file, int w, int h) {
  fs::create_directories(file.parent_path());
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  ASSERT_TRUE(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
    for (int x = 0; x < w; ++x) {
      // Unsigned arithmetic, so the product wraps round instead of overflowing, and neighbouring
      // positions get unrelated values.
      const auto v = static_cast<Uint32>(x * 73 + y * 151) * 2654435761U;
      // The shift leaves 7 bits, so alpha runs from 128 to 255: no pixel is fully clear, and where
      // it is below 255 a second blend over the same place changes the result.
      row[x] = (0x80U | (v >> 25U)) << 24U | (v & 0xFFFFFFU);
    }
  }
  ASSERT_EQ(test_png::save(*s, file), "");
}

TEST_F(HeadlessTest, FillsDrawnStepByStepLookTheSameAsDrawnWhole) {
  // Each picture at its own size, as pictures are kept at the frame's scale: a picture scaled while it
  // draws is sampled afresh for each amount, so only its own size gives the same pixels either way.
  save_pattern(dir / "assets" / "ui" / "ring.png", 200, 200);
  save_pattern(dir / "assets" / "ui" / "odd_ring.png", 333, 333);
  save_pattern(dir / "assets" / "ui" / "bar.png", 501, 41);
  save_pattern(dir / "assets" / "ui" / "column.png", 37, 403);
  // A half-transparent backdrop over the whole area: repainting a region without clearing it first
  // would brighten it.
  picture(*root, {0, 0}, {1080, 1920}, "Texture/UI/half_clear");
  // Rings of an even and an odd size at fractional places, a bar and a column.
  std::vector<Image*> fills = {&picture(*root, {-250.5F, 300.25F}, {200, 200}, "Texture/UI/ring"),
                               &picture(*root, {120.3F, -200.7F}, {333, 333}, "Texture/UI/odd_ring"),
                               &picture(*root, {0.4F, 700}, {501, 41}, "Texture/UI/bar"),
                               &picture(*root, {-450, -600.6F}, {37, 403}, "Texture/UI/column")};
  // Paired with the images above by index, so the two lists must keep the same order and length.
  const engine::FillMethod methods[] = {engine::FillMethod::radial, engine::FillMethod::radial,
                                        engine::FillMethod::horizontal, engine::FillMethod::vertical};
  for (std::size_t i = 0; i < fills.size(); ++i) {
    fills[i]->set_fill_method(methods[i]);
  }
  // Up round the whole ring in the loop's small steps, back down in larger ones, then jumps.
  std::vector<float> amounts;
  // Makes 200 steps of 0.005 up to a full ring. With the 40 steps down from 0.99 to 0.60 and the
  // four jumps there are 244 amounts.
  for (int k = 1; k <= 200; ++k) {
    amounts.push_back(static_cast<float>(k) * 0.005F);
  }
  for (int k = 99; k >= 60; --k) {
    amounts.push_back(static_cast<float>(k) * 0.01F);
  }
  amounts.insert(amounts.end(), {0.1F, 0.35F, 0.9F, 0.88F});
  for (std::size_t step = 0; step < amounts.size(); ++step) {
    for (Image* image : fills) {
      image->set_fill_amount(amounts[step]);
    }
    // Most steps are just drawn, so that any error can build up in the frame. Every 25th step and
    // the last are compared, ten in all, since each comparison costs two full screenshots.
    if (step % 25 != 24 && step + 1 != amounts.size()) {
      display->draw(tree);
      continue;
    }
    SCOPED_TRACE("at fill " + std::to_string(amounts[step]));
    const Shot stepped = shoot();
    platform::DisplayOptions options;
    options.headless = true;
    // A new display has no earlier frame to build on, so its picture of the same tree is the
    // reference for the one reached step by step.
    const std::unique_ptr<platform::Display> fresh = platform::create_display(options, *store);
    const fs::path file = dir / ("whole" + std::to_string(step) + ".png");
    fresh->screenshot(tree, file);
    const Shot whole(file);
    ASSERT_TRUE(stepped.ok() && whole.ok());
    int differ = 0;
    std::string first;
    for (int y = 0; y < whole.height(); ++y) {
      for (int x = 0; x < whole.width(); ++x) {
        // The count goes up only when the pixels differ, because && stops before it otherwise;
        // comparing its old value with 0 keeps the place of the first difference.
        if (stepped.pixel(x, y) != whole.pixel(x, y) && differ++ == 0) {
          first = std::to_string(x) + "," + std::to_string(y);
        }
      }
    }
    EXPECT_EQ(differ, 0) << "pixels differ, the first at " << first;
  }
}

// Does not use the fixture, whose set-up would already create a display with working fonts; here
// creating it is what must fail.
TEST(HeadlessDisplay, AFontThatDoesNotExistIsAnError) {
  engine::PictureStore store(fs::temp_directory_path());
  platform::DisplayOptions options;
  options.headless = true;
  options.latin_font = "/no/such/font.ttf";
  try {
    platform::create_display(options, store);
    FAIL() << "expected an error";
  } catch (const platform::DisplayError& e) {
    // The message has to name the path, so that a user can tell which font setting is wrong.
    EXPECT_NE(std::string(e.what()).find("/no/such/font.ttf"), std::string::npos) << e.what();
  }
}

}  // namespace

namespace {

// A new scene is drawn whole once the old one's pictures have been let go: working out what changed
// would ask for the old scene's pictures and decode them again just to see where they were.
TEST_F(HeadlessTest, ANewSceneIsDrawnWithoutTheOldScenesPicturesDecodedAgain) {
  save_picture(dir / "assets" / "ui" / "old.png", 64, 64, 0xFFFF0000U);
  // The scenes build their own canvas instead of hanging things under the fixture's root, and
  // capture this only to use its picture helper.
  tree.register_scene("Old", [this](engine::SceneTree& t) {
    Node& canvas = t.add_root("Canvas");
    canvas.set_size({1080, 1920});
    picture(canvas, {0, 0}, {1080, 1920}, "Texture/UI/old");
  });
  tree.register_scene("New", [this](engine::SceneTree& t) {
    Node& canvas = t.add_root("Canvas");
    canvas.set_size({1080, 1920});
    picture(canvas, {0, 0}, {400, 400}, "Texture/UI/white");
  });
  tree.load_scene("Old");
  ASSERT_TRUE(shoot().ok());
  // Spoils the file after its picture has been drawn. Decoding it again would now fail, and the
  // loop at the end looks for its path in the log.
  std::ofstream(dir / "assets" / "ui" / "old.png", std::ios::trunc) << "no longer a picture";
  // Drops what was logged up to here, so the lines checked below come from the change of scene and
  // the draw after it.
  engine::Log::instance().take();
  tree.load_scene("New");
  const Shot shot = shoot();
  ASSERT_TRUE(shot.ok());
  EXPECT_EQ(shot.at(0, 0), (Rgb{255, 255, 255}));
  for (const std::string& line : engine::Log::instance().take()) {
    EXPECT_EQ(line.find("Texture/UI/old"), std::string::npos) << line;
  }
}

}  // namespace
