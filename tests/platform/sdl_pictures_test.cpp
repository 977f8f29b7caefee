#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/resources.hpp"
#include "platform/sdl/frame_blend.hpp"
#include "platform/sdl/sdl_pictures.hpp"
#include "support/png_fixture.hpp"

namespace {

namespace fs = std::filesystem;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

// A software renderer and a picture store holding "Texture/UI/halves": 64 x 32, red on the left half
// and blue on the right, opaque.
class PicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::instance().set_echo(false);
    dir = fs::temp_directory_path() / ("vpnui-pictures-" + std::to_string(getpid()));
    fs::create_directories(dir / "ui");
    std::unique_ptr<SDL_Surface, SurfaceDeleter> art(SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(art);
    SDL_Rect left{0, 0, 32, 32};
    SDL_Rect right{32, 0, 32, 32};
    SDL_FillRect(art.get(), &left, 0xFFFF0000U);
    SDL_FillRect(art.get(), &right, 0xFF0000FFU);
    ASSERT_EQ(test_png::save(*art, (dir / "ui" / "halves.png")), "");
    frame.reset(SDL_CreateRGBSurfaceWithFormat(0, 200, 200, 32, SDL_PIXELFORMAT_RGB888));
    renderer.reset(SDL_CreateSoftwareRenderer(frame.get()));
    ASSERT_TRUE(renderer);
    store = std::make_unique<engine::PictureStore>(dir);
    pictures = std::make_unique<platform::SdlPictures>(renderer.get(), *store, SDL_PIXELFORMAT_RGB888);
  }
  void TearDown() override {
    pictures.reset();
    fs::remove_all(dir);
    engine::Log::instance().take();
  }

  // A picture kept as runs answers from them.
  static Uint32 pixel(const platform::SdlPictures::Picture& p, int x, int y) {
    if (p.runs) {
      Uint32 colour = 0;
      p.runs->expand(y, x, x + 1, &colour);
      return colour;
    }
    const auto* row = reinterpret_cast<const Uint8*>(p.pixels.pixels) + static_cast<std::ptrdiff_t>(y) * p.pixels.pitch;
    return reinterpret_cast<const Uint32*>(row)[x];
  }
  static Uint32 rgb(const platform::SdlPictures::Picture& p, int x, int y) { return pixel(p, x, y) & 0xFFFFFFU; }

  fs::path dir;
  std::unique_ptr<SDL_Surface, SurfaceDeleter> frame;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
  std::unique_ptr<engine::PictureStore> store;
  std::unique_ptr<platform::SdlPictures> pictures;
};

TEST_F(PicturesTest, APictureShownAtOneSizeInThreeDrawsGetsACopyAtThatSize) {
  const std::string path = "Texture/UI/halves";
  EXPECT_EQ(pictures->at_size(path, 32, 16), nullptr) << "a size asked for once may be passing";
  EXPECT_EQ(pictures->at_size(path, 32, 16), nullptr)
      << "asked again within the same draw (another region of it), it may still be passing";
  pictures->end_draw();
  EXPECT_EQ(pictures->at_size(path, 32, 16), nullptr)
      << "asked in a second draw, it may be a step of a glow drawn twice while a page slides at twice its rate";
  pictures->end_draw();
  const platform::SdlPictures::Picture* half = pictures->at_size(path, 32, 16);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->width, 32);
  EXPECT_EQ(half->height, 16);
  EXPECT_TRUE(half->opaque);
  EXPECT_EQ(rgb(*half, 2, 8), 0xFF0000U) << "the left half stays red";
  EXPECT_EQ(rgb(*half, 29, 8), 0x0000FFU) << "the right half stays blue";
  EXPECT_EQ(pictures->at_size(path, 32, 16), half) << "kept for later draws";
  pictures->end_draw();

  EXPECT_EQ(pictures->at_size(path, 128, 64), nullptr) << "a new size starts over";
  pictures->end_draw();
  EXPECT_EQ(pictures->at_size(path, 128, 64), nullptr);
  pictures->end_draw();
  const platform::SdlPictures::Picture* twice = pictures->at_size(path, 128, 64);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->width, 128);
  EXPECT_EQ(rgb(*twice, 10, 60), 0xFF0000U);
  EXPECT_EQ(rgb(*twice, 120, 3), 0x0000FFU);
  EXPECT_EQ(pictures->at_size(path, 32, 16), half) << "the size before is still kept";
  EXPECT_EQ(pictures->at_size(path, 128, 64), twice);
  pictures->end_draw();

  for (std::uint64_t i = 0; i < platform::SdlPictures::kSteadyDraws; ++i) {
    EXPECT_EQ(pictures->at_size(path, 128, 64), twice);
    pictures->end_draw();
  }
  EXPECT_EQ(pictures->at_size(path, 96, 48), nullptr)
      << "a third size, long after the first was asked for, takes the place of the one used longest ago";
  pictures->end_draw();
  pictures->at_size(path, 96, 48);
  pictures->end_draw();
  ASSERT_NE(pictures->at_size(path, 96, 48), nullptr);
  EXPECT_EQ(pictures->at_size(path, 96, 48)->width, 96);
  EXPECT_EQ(pictures->at_size(path, 128, 64), twice);
  EXPECT_EQ(pictures->at_size(path, 32, 16), nullptr) << "dropped, so it starts over";

  EXPECT_EQ(pictures->at_size("Texture/UI/absent", 10, 10), nullptr);
  EXPECT_EQ(pictures->at_size("Texture/UI/absent", 10, 10), nullptr) << "a missing picture has no copy";

  pictures->evict_all();
  EXPECT_EQ(pictures->at_size(path, 128, 64), nullptr) << "eviction drops the copies too";
}

// A glow that grows in steps meets a new size every draw or two; its still frames are repainted at the same
// size where a label changes. A copy per size would be made for a draw or two and hold megabytes.
TEST_F(PicturesTest, APictureWhoseSizeKeepsChangingGetsNoCopyUntilItIsStillAgain) {
  const std::string path = "Texture/UI/halves";
  const auto draw_at = [&](int width) {
    pictures->end_draw();
    return pictures->at_size(path, width, width / 2);
  };
  draw_at(80);
  draw_at(80);
  ASSERT_NE(draw_at(80), nullptr) << "still for three draws: copied";
  draw_at(84);
  draw_at(84);
  ASSERT_NE(draw_at(84), nullptr) << "a second size is kept beside the first";
  EXPECT_EQ(draw_at(88), nullptr) << "a third size while both others are in use";
  EXPECT_EQ(draw_at(88), nullptr) << "changing size: no copy, even at a size asked for in two draws in a row";
  EXPECT_EQ(draw_at(84), nullptr) << "the copies made before are dropped";
  for (int width = 90; width < 150; width += 2) {
    EXPECT_EQ(draw_at(width), nullptr) << width;
    EXPECT_EQ(draw_at(width), nullptr) << width;
  }
  for (std::uint64_t i = 0; i < 2 * platform::SdlPictures::kSteadyDraws; ++i) {
    pictures->get(path);
    pictures->end_draw();
  }
  EXPECT_EQ(draw_at(148), nullptr) << "draws that did not ask for it at a size (another page over it) do not count";
  for (std::uint64_t i = 0; i < platform::SdlPictures::kSteadyDraws; ++i) {
    EXPECT_EQ(draw_at(150), nullptr) << "the draw " << i << " after its last new size";
  }
  const platform::SdlPictures::Picture* still = draw_at(150);
  ASSERT_NE(still, nullptr) << "no new size for as many draws as it takes: copied again";
  EXPECT_EQ(still->width, 150);
}

TEST_F(PicturesTest, BelowFullScalePicturesAreKeptAtTheWindowsScale) {
  const std::string path = "Texture/UI/halves";
  platform::SdlPictures half_scale(renderer.get(), *store, SDL_PIXELFORMAT_RGB888, 0.5F);
  const platform::SdlPictures::Picture& reduced = half_scale.get(path);
  ASSERT_NE(reduced.pixels.pixels, nullptr);
  EXPECT_EQ(reduced.texture, nullptr) << "the software renderer's pictures are plain memory, not textures";
  EXPECT_EQ(reduced.width, 32);
  EXPECT_EQ(reduced.height, 16);
  EXPECT_TRUE(reduced.opaque);
  EXPECT_EQ(rgb(reduced, 1, 1), 0xFF0000U);
  EXPECT_EQ(rgb(reduced, 30, 14), 0x0000FFU);
  EXPECT_EQ(half_scale.at_size(path, 32, 16), &reduced) << "a draw at the window's scale copies the picture itself";
  EXPECT_EQ(pictures->get(path).width, 64) << "at full scale a picture keeps its own size";
  platform::SdlPictures enlarged(renderer.get(), *store, SDL_PIXELFORMAT_RGB888, 2.0F);
  EXPECT_EQ(enlarged.get(path).width, 64) << "pictures are never enlarged ahead of a draw";
}

// A picture kept at the window's scale is filtered straight from its decoded bytes; it must come out as
// SDL's own linear stretch of the full picture does, for each byte layout a PNG decodes to.
TEST_F(PicturesTest, PicturesKeptAtTheWindowsScaleMatchSdlsLinearStretch) {
  struct Case {
    const char* name;
    Uint32 format;
    bool alpha;
    float scale;
  };
  const Case cases[] = {
      {"rgb_half", SDL_PIXELFORMAT_RGB24, false, 0.5F},
      {"rgb_third", SDL_PIXELFORMAT_RGB24, false, 0.3F},
      {"rgba_opaque_half", SDL_PIXELFORMAT_ABGR8888, false, 0.5F},
      {"rgba_translucent_half", SDL_PIXELFORMAT_ABGR8888, true, 0.5F},
      {"rgba_translucent_odd", SDL_PIXELFORMAT_ABGR8888, true, 0.7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SDL_Surface, SurfaceDeleter> art(SDL_CreateRGBSurfaceWithFormat(0, 90, 50, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(art);
    for (int y = 0; y < art->h; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(art->pixels) + static_cast<std::ptrdiff_t>(y) * art->pitch);
      for (int x = 0; x < art->w; ++x) {
        const Uint32 alpha = c.alpha ? static_cast<Uint32>(60 + (x * 3 + y) % 190) : 255U;
        row[x] = (alpha << 24U) | (static_cast<Uint32>(x * 255 / 89) << 16U) | (static_cast<Uint32>(y * 5 % 256) << 8U) |
                 static_cast<Uint32>((x * y) % 256);
      }
    }
    std::unique_ptr<SDL_Surface, SurfaceDeleter> saved(SDL_ConvertSurfaceFormat(art.get(), c.format, 0));
    ASSERT_TRUE(saved);
    const std::string name = std::string("Texture/UI/") + c.name;
    ASSERT_EQ(test_png::save(*saved, (dir / "ui" / (std::string(c.name) + ".png"))), "");

    platform::SdlPictures reduced_pictures(renderer.get(), *store, SDL_PIXELFORMAT_RGB888, c.scale);
    const platform::SdlPictures::Picture& reduced = reduced_pictures.get(name);
    ASSERT_NE(reduced.pixels.pixels, nullptr);
    EXPECT_EQ(reduced.opaque, !c.alpha);
    for (std::uint64_t draw = 1; draw < platform::SdlPictures::kCopyDraws; ++draw) {
      pictures->at_size(name, reduced.width, reduced.height);
      pictures->end_draw();
    }
    const platform::SdlPictures::Picture* stretched = pictures->at_size(name, reduced.width, reduced.height);
    ASSERT_NE(stretched, nullptr);
    int worst = 0;
    for (int y = 0; y < reduced.height; ++y) {
      for (int x = 0; x < reduced.width; ++x) {
        const Uint32 mine = pixel(reduced, x, y);
        const Uint32 sdl = pixel(*stretched, x, y);
        for (unsigned shift = 0; shift < (c.alpha ? 32U : 24U); shift += 8) {
          worst = std::max(worst, std::abs(static_cast<int>((mine >> shift) & 0xFFU) - static_cast<int>((sdl >> shift) & 0xFFU)));
        }
      }
    }
    // SDL places its samples a little differently at sizes that do not divide evenly; a fault of layout,
    // channel order or alpha is off by far more.
    EXPECT_LE(worst, 4) << "largest channel difference from SDL's stretch at " << reduced.width << " x " << reduced.height;
  }
}

// A picture no draw asks for any more (a closed page's background, the connecting state's ring) is let go
// after kKeptDraws draws, with its copies at other sizes; one asked for in every draw stays as it is, and
// one dropped decodes anew when it is shown again.
TEST_F(PicturesTest, PicturesNoDrawAsksForAreDroppedAfterAWhile) {
  const std::string shown = "Texture/UI/halves";
  // A dot, so that its rows are not each one colour and it is kept whole, with copies at other sizes.
  const SDL_Rect dot{3, 3, 1, 1};
  SDL_FillRect(frame.get(), &dot, 0xFFFFFFU);
  ASSERT_EQ(test_png::save(*frame, dir / "ui" / "closed.png"), "");
  const std::string closed = "Texture/UI/closed";
  const Uint32* const pixels = pictures->get(shown).pixels.pixels;
  ASSERT_NE(pixels, nullptr);
  ASSERT_FALSE(pictures->get(closed).missing());
  for (std::uint64_t draw = 1; draw < platform::SdlPictures::kCopyDraws; ++draw) {
    pictures->at_size(closed, 20, 20);
    pictures->end_draw();
  }
  ASSERT_NE(pictures->at_size(closed, 20, 20), nullptr);
  pictures->end_draw();
  for (std::uint64_t draw = 0; draw < platform::SdlPictures::kKeptDraws; ++draw) {
    EXPECT_TRUE(pictures->holds(closed)) << "kept for " << draw << " draws";
    EXPECT_EQ(pictures->get(shown).pixels.pixels, pixels) << "a picture asked for in every draw stays";
    pictures->end_draw();
  }
  EXPECT_FALSE(pictures->holds(closed));
  EXPECT_TRUE(pictures->holds(shown));
  EXPECT_EQ(pictures->at_size(closed, 20, 20), nullptr) << "its copy at another size went with it";
  EXPECT_TRUE(pictures->holds(closed)) << "asked for again, it is decoded anew";
  EXPECT_EQ(rgb(pictures->get(shown), 2, 2), 0xFF0000U);
}

// A plain RGB file is read row by row into its picture; it must come out exactly as the same art saved
// with an alpha channel (decoded whole and converted) does, and a file whose data ends early must be
// reported once and leave the picture missing, never half-read.
TEST_F(PicturesTest, PlainRgbFilesReadRowByRowMatchTheWholeDecode) {
  std::unique_ptr<SDL_Surface, SurfaceDeleter> art(SDL_CreateRGBSurfaceWithFormat(0, 77, 41, 32, SDL_PIXELFORMAT_ARGB8888));
  ASSERT_TRUE(art);
  for (int y = 0; y < art->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(art->pixels) + static_cast<std::ptrdiff_t>(y) * art->pitch);
    for (int x = 0; x < art->w; ++x) {
      row[x] = 0xFF000000U | (static_cast<Uint32>(x * 3) << 16U) | (static_cast<Uint32>(y * 6) << 8U) |
               static_cast<Uint32>((x * y) % 256);
    }
  }
  for (const auto& [name, format] : {std::pair{"plain", SDL_PIXELFORMAT_RGB24}, std::pair{"with_alpha", SDL_PIXELFORMAT_ABGR8888}}) {
    std::unique_ptr<SDL_Surface, SurfaceDeleter> saved(SDL_ConvertSurfaceFormat(art.get(), format, 0));
    ASSERT_TRUE(saved);
    ASSERT_EQ(test_png::save(*saved, (dir / "ui" / (std::string(name) + ".png"))), "");
  }
  const platform::SdlPictures::Picture plain = pictures->get("Texture/UI/plain");
  const platform::SdlPictures::Picture& whole = pictures->get("Texture/UI/with_alpha");
  ASSERT_NE(plain.pixels.pixels, nullptr);
  ASSERT_NE(whole.pixels.pixels, nullptr);
  EXPECT_TRUE(plain.opaque);
  ASSERT_EQ(plain.width, 77);
  ASSERT_EQ(plain.height, 41);
  for (int y = 0; y < plain.height; ++y) {
    for (int x = 0; x < plain.width; ++x) {
      ASSERT_EQ(pixel(plain, x, y), pixel(whole, x, y)) << "at " << x << ", " << y;
    }
  }

  std::string bytes;
  {
    std::ifstream in(dir / "ui" / "plain.png", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 100U);
  std::ofstream(dir / "ui" / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  engine::Log::instance().take();
  EXPECT_TRUE(pictures->get("Texture/UI/cut").missing());
  const std::vector<std::string> lines = engine::Log::instance().take();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("unreadable picture Texture/UI/cut") != std::string::npos; }),
            1);
}

// A plain RGB file whose every row is one colour (a background's vertical gradient) is kept one pixel
// wide and drawn stretched; drawn across its width it must give the very pixels of the whole picture,
// also cut to a clip, and it is never copied at a size. A file whose rows stop being one colour late (its
// last pixel) or at once is kept whole, the rows read before the change filled in exactly.
TEST_F(PicturesTest, PicturesWhoseRowsAreEachOneColourAreKeptAsAColumn) {
  constexpr int kWidth = 180;
  constexpr int kHeight = 120;
  const auto gradient = [](int x, int y) {
    (void)x;
    return 0xFF000000U | (static_cast<Uint32>(y * 2) << 16U) | (static_cast<Uint32>(255 - y) << 8U) | 0x40U;
  };
  struct Case {
    const char* name;
    int odd_x;  // the one pixel that breaks the column, or -1
    int odd_y;
  };
  const Case cases[] = {{"column", -1, -1}, {"last_pixel_differs", kWidth - 1, kHeight - 1}, {"first_row_differs", 5, 0}};
  std::unique_ptr<SDL_Surface, SurfaceDeleter> whole_frame(
      SDL_CreateRGBSurfaceWithFormat(0, 200, 200, 32, SDL_PIXELFORMAT_RGB888));
  std::unique_ptr<SDL_Surface, SurfaceDeleter> column_frame(
      SDL_CreateRGBSurfaceWithFormat(0, 200, 200, 32, SDL_PIXELFORMAT_RGB888));
  ASSERT_TRUE(whole_frame && column_frame);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SDL_Surface, SurfaceDeleter> art(
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(art);
    for (int y = 0; y < kHeight; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(art->pixels) + static_cast<std::ptrdiff_t>(y) * art->pitch);
      for (int x = 0; x < kWidth; ++x) {
        row[x] = x == c.odd_x && y == c.odd_y ? 0xFF123456U : gradient(x, y);
      }
    }
    std::unique_ptr<SDL_Surface, SurfaceDeleter> saved(SDL_ConvertSurfaceFormat(art.get(), SDL_PIXELFORMAT_RGB24, 0));
    ASSERT_TRUE(saved);
    ASSERT_EQ(test_png::save(*saved, dir / "ui" / (std::string(c.name) + ".png")), "");
    const std::string path = std::string("Texture/UI/") + c.name;
    const platform::SdlPictures::Picture& picture = pictures->get(path);
    ASSERT_TRUE(picture.pixels.readable());
    EXPECT_TRUE(picture.opaque);
    EXPECT_EQ(picture.height, kHeight);
    if (c.odd_x >= 0) {
      EXPECT_FALSE(picture.column);
      ASSERT_EQ(picture.width, kWidth);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const Uint32 expected = x == c.odd_x && y == c.odd_y ? 0x123456U : gradient(x, y) & 0xFFFFFFU;
          ASSERT_EQ(rgb(picture, x, y), expected) << "at " << x << ", " << y;
        }
      }
      continue;
    }
    EXPECT_TRUE(picture.column);
    ASSERT_EQ(picture.width, 1);
    pictures->at_size(path, kWidth, kHeight);
    EXPECT_EQ(pictures->at_size(path, kWidth, kHeight), nullptr) << "a column is never copied at a size";

    // The whole picture, as it would be kept without the column, drawn beside the column stretched.
    std::vector<Uint32> full(static_cast<std::size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        full[static_cast<std::size_t>(y * kWidth + x)] = gradient(x, y);
      }
    }
    const platform::PicturePixels whole{full.data(), kWidth * 4, kWidth, kHeight, true};
    const SDL_Rect to{10, 30, kWidth, kHeight};
    for (const SDL_Rect clip : {SDL_Rect{0, 0, 200, 200}, SDL_Rect{47, 61, 90, 33}}) {
      SDL_FillRect(whole_frame.get(), nullptr, 0x00808080U);
      SDL_FillRect(column_frame.get(), nullptr, 0x00808080U);
      platform::blend_copy(whole, {0, 0, kWidth, kHeight}, whole_frame.get(), to, clip, {255, 255, 255, 255});
      platform::blend_copy(picture.pixels, {0, 0, 1, kHeight}, column_frame.get(), to, clip, {255, 255, 255, 255});
      for (int y = 0; y < 200; ++y) {
        const auto* a = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(whole_frame->pixels) + y * whole_frame->pitch);
        const auto* b = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(column_frame->pixels) + y * column_frame->pitch);
        for (int x = 0; x < 200; ++x) {
          ASSERT_EQ(b[x] & 0xFFFFFFU, a[x] & 0xFFFFFFU) << "at " << x << ", " << y << " in a clip of width " << clip.w;
        }
      }
    }
  }
}

// The first frame's pictures made on a thread must come out exactly as the display would make them, and
// one made for another scale must not be taken; a file that cannot be decoded (a plain RGB one cut short
// among them, whose rows are read in place ahead) is left to the display, which reports it once.
TEST_F(PicturesTest, PicturesMadeAheadAreTakenOnlyAsTheDisplayWouldMakeThem) {
  std::ofstream(dir / "ui" / "broken.png") << "not a picture";
  std::unique_ptr<SDL_Surface, SurfaceDeleter> art(SDL_CreateRGBSurfaceWithFormat(0, 53, 29, 24, SDL_PIXELFORMAT_RGB24));
  ASSERT_TRUE(art);
  for (int y = 0; y < art->h; ++y) {
    auto* row = static_cast<Uint8*>(art->pixels) + static_cast<std::ptrdiff_t>(y) * art->pitch;
    for (int x = 0; x < art->w; ++x) {
      row[x * 3] = static_cast<Uint8>(x * 4);
      row[x * 3 + 1] = static_cast<Uint8>(y * 8);
      row[x * 3 + 2] = static_cast<Uint8>((x * y) % 256);
    }
  }
  ASSERT_EQ(test_png::save(*art, dir / "ui" / "plain_ahead.png"), "");
  std::string bytes;
  {
    std::ifstream in(dir / "ui" / "plain_ahead.png", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(dir / "ui" / "plain_cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  struct Case {
    const char* name;
    const char* path;
    float ahead_scale;
    float display_scale;
  };
  const Case cases[] = {{"half", "Texture/UI/halves", 0.5F, 0.5F},
                        {"full", "Texture/UI/halves", 1.0F, 1.0F},
                        {"other_scale", "Texture/UI/halves", 0.5F, 1.0F},
                        {"enlarged", "Texture/UI/halves", 2.0F, 1.0F},
                        {"plain_full", "Texture/UI/plain_ahead", 1.0F, 1.0F},
                        {"plain_reduced", "Texture/UI/plain_ahead", 0.5F, 0.5F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.path;
    engine::PictureStore fresh_store(dir);
    platform::PicturesAhead ahead(fresh_store, {path, "Texture/UI/broken", "Texture/UI/plain_cut", "Texture/UI/absent"},
                                  c.ahead_scale, SDL_PIXELFORMAT_RGB888);
    platform::SdlPictures taking(renderer.get(), fresh_store, SDL_PIXELFORMAT_RGB888, c.display_scale);
    taking.take_ahead_from(&ahead);
    platform::SdlPictures own(renderer.get(), *store, SDL_PIXELFORMAT_RGB888, c.display_scale);
    const platform::SdlPictures::Picture& taken = taking.get(path);
    const platform::SdlPictures::Picture& made = own.get(path);
    ASSERT_NE(taken.pixels.pixels, nullptr);
    ASSERT_EQ(taken.width, made.width);
    ASSERT_EQ(taken.height, made.height);
    EXPECT_EQ(taken.opaque, made.opaque);
    for (int y = 0; y < made.height; ++y) {
      for (int x = 0; x < made.width; ++x) {
        ASSERT_EQ(rgb(taken, x, y), rgb(made, x, y)) << "at " << x << ", " << y;
      }
    }
    engine::Log::instance().take();
    for (const std::string broken : {"Texture/UI/broken", "Texture/UI/plain_cut"}) {
      EXPECT_TRUE(taking.get(broken).missing());
      const std::vector<std::string> lines = engine::Log::instance().take();
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [&broken](const std::string& line) {
                                return line.find("unreadable picture " + broken) != std::string::npos;
                              }),
                1)
          << broken;
    }
  }
}

}  // namespace
