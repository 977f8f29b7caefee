#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "platform/sdl/font_finder.hpp"
#include "platform/sdl/sdl_text.hpp"

namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

// A window's fonts are looked up on a thread and awaited only when text is first laid out, so the rules
// are: nothing waits before that, text is drawn once they arrive, and a failed lookup is told once and
// draws no text rather than ending the run.
class PendingFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::instance().set_echo(false);
    engine::Log::instance().take();
    frame.reset(SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGB888));
    renderer.reset(SDL_CreateSoftwareRenderer(frame.get()));
    ASSERT_TRUE(renderer);
  }
  void TearDown() override { engine::Log::instance().take(); }

  static long errors_naming(const std::string& part) {
    const std::vector<std::string> lines = engine::Log::instance().take();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }

  std::unique_ptr<SDL_Surface, SurfaceDeleter> frame;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
};

TEST_F(PendingFontsTest, TextWaitsForTheLookupAndIsDrawnOnceItArrives) {
  std::promise<platform::FontChoice> lookup;
  platform::SdlText text(renderer.get(), lookup.get_future().share(), false);
  const platform::FontFile latin = platform::find_font("Noto Sans", false);
  lookup.set_value({latin, platform::find_font("Noto Sans", true), latin});
  const platform::SdlText::Block block = text.render({"vpnui", 20});
  EXPECT_NE(block.texture, nullptr);
  EXPECT_GT(block.width, 0);
}

TEST_F(PendingFontsTest, AFailedLookupIsLoggedOnceAndDrawsNoText) {
  std::promise<platform::FontChoice> lookup;
  lookup.set_exception(std::make_exception_ptr(std::runtime_error("fontconfig could not be loaded to find font X")));
  platform::SdlText text(renderer.get(), lookup.get_future().share(), false);
  EXPECT_EQ(text.render({"vpnui", 20}).texture, nullptr);
  EXPECT_EQ(text.render({"other", 30, true}).texture, nullptr);
  EXPECT_EQ(errors_naming("fontconfig could not be loaded to find font X"), 1);
}

}  // namespace

namespace {

// Texts that change every second (a rate, a timer) must not pile up in the cache: a block is kept while
// draws ask for it, and dropped once kKeptDraws draws have gone by without it.
using TextCacheTest = PendingFontsTest;

TEST_F(TextCacheTest, BlocksNoDrawAsksForAreDroppedWhileShownOnesStay) {
  const platform::FontFile latin = platform::find_font("Noto Sans", false);
  platform::SdlText text(renderer.get(), platform::FontChoice{latin, platform::find_font("Noto Sans", true), latin}, true);
  const platform::SdlText::Block shown = text.render({"Connected", 30});
  ASSERT_NE(shown.coverage.pixels, nullptr);
  const std::size_t one_rate = [&] {
    const std::size_t before = text.kept_bytes();
    text.render({"100.00 kb/s", 30});
    return text.kept_bytes() - before;
  }();
  ASSERT_GT(one_rate, 0U);
  text.end_draw();
  std::size_t most = 0;
  for (int draw = 0; draw < 1000; ++draw) {
    EXPECT_EQ(text.render({"Connected", 30}).coverage.pixels, shown.coverage.pixels) << "a text shown in every draw is kept";
    text.render({std::to_string(draw) + ".00 kb/s", 30});
    text.end_draw();
    most = std::max(most, text.kept_bytes());
  }
  // About kKeptDraws rates at once, never the thousand of them.
  EXPECT_LT(most, 2 * platform::SdlText::kKeptDraws * one_rate);
  for (std::uint64_t draw = 0; draw < platform::SdlText::kKeptDraws; ++draw) {
    text.end_draw();
  }
  EXPECT_EQ(text.kept_bytes(), 0U) << "nothing is kept once no draw asks for it";
}

}  // namespace

namespace {

// A block kept as coverage holds the alpha that SDL_ttf renders its white text with, byte for byte, and
// that text is white wherever it shows, so that drawing the coverage in a colour loses nothing.
using TextCoverageTest = PendingFontsTest;

TEST_F(TextCoverageTest, CoverageIsTheAlphaOfTheWhiteTextSdlTtfRenders) {
  const platform::FontFile latin = platform::find_font("Noto Sans", false);
  platform::SdlText text(renderer.get(), platform::FontChoice{latin, platform::find_font("Noto Sans", true), latin}, true);
  const platform::SdlText::Block block = text.render({"Connected", 30});
  ASSERT_NE(block.coverage.pixels, nullptr);
  TTF_Font* font = TTF_OpenFontIndex(latin.path.c_str(), 30, latin.index);
  ASSERT_NE(font, nullptr);
  std::unique_ptr<SDL_Surface, SurfaceDeleter> piece(TTF_RenderUTF8_Blended(font, "Connected", SDL_Color{255, 255, 255, 255}));
  TTF_CloseFont(font);
  ASSERT_TRUE(piece);
  ASSERT_EQ(piece->format->format, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_EQ(block.width, piece->w);
  int shown = 0;
  for (int y = 0; y < std::min(block.height, piece->h); ++y) {
    const auto* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(piece->pixels) + y * piece->pitch);
    const Uint8* kept = block.coverage.pixels + static_cast<std::ptrdiff_t>(y) * block.coverage.pitch;
    for (int x = 0; x < piece->w; ++x) {
      ASSERT_EQ(kept[x], in[x] >> 24U) << "at " << x << ", " << y;
      if ((in[x] >> 24U) != 0) {
        ASSERT_EQ(in[x] & 0xFFFFFFU, 0xFFFFFFU) << "at " << x << ", " << y;
        ++shown;
      }
    }
  }
  EXPECT_GT(shown, 100);
}

}  // namespace

namespace {

// Each face is opened once and set to the size a layout asks for: a block laid out after blocks of other
// sizes and weights must come out byte for byte as the same block laid out by a fresh cache, whose fonts
// were opened at its size, in both faces and both weights.
using FontSizesTest = PendingFontsTest;

TEST_F(FontSizesTest, AFaceSetToASizeLaysOutAsOneOpenedAtThatSize) {
  const platform::FontFile latin = platform::find_font("Noto Sans", false);
  const platform::FontChoice fonts{latin, platform::find_font("Noto Sans", true),
                                   platform::find_font("WenQuanYi Micro Hei", false, "zh-cn")};
  struct Row {
    const char* text;
    int size;
    bool bold;
  };
  const Row rows[] = {{"Connected", 30, false}, {"12.5 KB/s", 12, false}, {"Connect", 48, true},
                      {"已连接 VPN", 30, false}, {"Disconnected", 30, false}, {"连接", 48, true}, {"Tap", 13, false}};
  platform::SdlText shared(renderer.get(), fonts, true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const platform::SdlText::Block block = shared.render({row.text, row.size, row.bold});
    const std::vector<Uint8> laid_out(block.coverage.pixels,
                                      block.coverage.pixels + static_cast<std::ptrdiff_t>(block.coverage.pitch) * block.height);
    platform::SdlText fresh(renderer.get(), fonts, true);
    const platform::SdlText::Block expected = fresh.render({row.text, row.size, row.bold});
    ASSERT_NE(expected.coverage.pixels, nullptr);
    ASSERT_EQ(block.width, expected.width);
    ASSERT_EQ(block.height, expected.height);
    EXPECT_TRUE(std::equal(laid_out.begin(), laid_out.end(), expected.coverage.pixels));
  }
}

// The CJK face's tables are large and most pages show no run in it, so it is open only from a layout that
// needs it to the end of a draw that lays out none: through that, a block must come out as a fresh cache
// lays it out, and its line height must still take the CJK face's metrics, read with the face opened for
// them alone when the block has no run in it.
TEST_F(FontSizesTest, TheCjkFaceIsOpenOnlyForDrawsWithRunsInItAndItsMetricsAlwaysCount) {
  const platform::FontFile latin = platform::find_font("Noto Sans", false);
  const platform::FontFile cjk = platform::find_font("WenQuanYi Micro Hei", false, "zh-cn");
  const platform::FontChoice fonts{latin, platform::find_font("Noto Sans", true), cjk};
  platform::SdlText text(renderer.get(), fonts, true);
  const auto same_as_fresh = [&](const platform::SdlText::Block& block, const platform::SdlText::Key& key) {
    platform::SdlText fresh(renderer.get(), fonts, true);
    const platform::SdlText::Block expected = fresh.render(key);
    ASSERT_NE(block.coverage.pixels, nullptr);
    ASSERT_NE(expected.coverage.pixels, nullptr);
    ASSERT_EQ(block.width, expected.width);
    ASSERT_EQ(block.height, expected.height);
    EXPECT_TRUE(std::equal(block.coverage.pixels, block.coverage.pixels + static_cast<std::ptrdiff_t>(block.coverage.pitch) * block.height,
                           expected.coverage.pixels));
  };
  struct Draw {
    const char* text;
    int size;
    std::size_t open_while_drawn;
    std::size_t open_after;
  };
  const Draw draws[] = {
      {"Connected", 30, 2, 1},    // the CJK face opened for its metrics alone, then closed
      {"已连接 VPN", 30, 2, 2},  // a run in it keeps it open to the end of the draw
      {"已连接 VPN", 30, 2, 1},  // a block found among the kept ones needs no face
      {"连接", 48, 3, 3},        // opened again, at a new size, beside a second Latin size
      {"Disconnected", 48, 3, 2},
  };
  for (const Draw& draw : draws) {
    SCOPED_TRACE(draw.text);
    const platform::SdlText::Block block = text.render({draw.text, draw.size});
    EXPECT_EQ(text.open_fonts(), draw.open_while_drawn);
    same_as_fresh(block, {draw.text, draw.size});
    text.end_draw();
    EXPECT_EQ(text.open_fonts(), draw.open_after);
  }

  // A "Latin" face with a shorter line than the CJK one: a block with no run in the CJK face is as tall as
  // the CJK face's line.
  platform::SdlText swapped(renderer.get(), platform::FontChoice{cjk, cjk, latin}, true);
  constexpr int kSize = 40;
  TTF_Font* short_line = TTF_OpenFontIndex(cjk.path.c_str(), kSize, cjk.index);
  TTF_Font* tall_line = TTF_OpenFontIndex(latin.path.c_str(), kSize, latin.index);
  ASSERT_NE(short_line, nullptr);
  ASSERT_NE(tall_line, nullptr);
  const int line_skip = std::max(TTF_FontLineSkip(short_line), TTF_FontLineSkip(tall_line));
  ASSERT_GT(TTF_FontLineSkip(tall_line), TTF_FontLineSkip(short_line)) << "the fixture needs the CJK face's line to be the taller";
  TTF_CloseFont(short_line);
  TTF_CloseFont(tall_line);
  const platform::SdlText::Block block = swapped.render({"Hello", kSize});
  EXPECT_EQ(block.height, line_skip);
  swapped.end_draw();
  EXPECT_EQ(swapped.open_fonts(), 1U);
}

// The Latin face is kept open at the last few sizes asked for. Timers and rates laid out in turn in both
// weights at one size, at a size laid out a moment before and at more sizes than are kept, so that fonts
// are dropped and opened again, must each come out as SDL_ttf renders the text in a font opened just for
// it: a kept font handed out for the wrong size or weight, or glyphs left over from another size, show here.
TEST_F(FontSizesTest, TextsAtManySizesInTurnLayOutAsFontsOpenedForThem) {
  const platform::FontFile latin = platform::find_font("Noto Sans", false);
  const platform::FontFile bold = platform::find_font("Noto Sans", true);
  platform::SdlText text(renderer.get(), platform::FontChoice{latin, bold, latin}, true);
  struct Ask {
    int size;
    bool heavy;
  };
  std::vector<Ask> asks;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 10; ++i) {
      const bool first = (round + i) % 2 == 0;
      asks.push_back({11 + 2 * i, first});
      asks.push_back({11 + 2 * i, !first});
      asks.push_back({11 + 2 * i, first});
    }
  }
  int n = 0;
  for (const Ask& ask : asks) {
    const int size = ask.size;
    const bool heavy = ask.heavy;
    // Each text differs, so that every ask is laid out rather than found among the kept blocks.
    const std::string shown = (n % 2 == 0 ? "00:01:" : "") + std::to_string(100 + n) + (n % 2 == 0 ? "" : " KB/s");
    ++n;
    SCOPED_TRACE(shown + " at " + std::to_string(size) + (heavy ? " bold" : ""));
    const platform::SdlText::Block block = text.render({shown, size, heavy});
    ASSERT_NE(block.coverage.pixels, nullptr);
    const platform::FontFile& file = heavy ? bold : latin;
    TTF_Font* font = TTF_OpenFontIndex(file.path.c_str(), size, file.index);
    ASSERT_NE(font, nullptr);
    if (heavy && !file.bold) {
      TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    std::unique_ptr<SDL_Surface, SurfaceDeleter> piece(TTF_RenderUTF8_Blended(font, shown.c_str(), SDL_Color{255, 255, 255, 255}));
    TTF_CloseFont(font);
    ASSERT_TRUE(piece);
    ASSERT_EQ(block.width, piece->w);
    for (int y = 0; y < std::min(block.height, piece->h); ++y) {
      const auto* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(piece->pixels) + y * piece->pitch);
      const Uint8* kept = block.coverage.pixels + static_cast<std::ptrdiff_t>(y) * block.coverage.pitch;
      for (int x = 0; x < piece->w; ++x) {
        ASSERT_EQ(kept[x], in[x] >> 24U) << "at " << x << ", " << y;
      }
    }
    text.end_draw();
  }
}

}  // namespace

namespace {

// A run lets go of fontconfig once its faces are found; a lookup after that (a second window, a setting
// read again) loads it anew and finds the same files.
TEST(FontLookups, ALookupAfterTheyAreReleasedFindsTheSameFiles) {
  const platform::FontFile before = platform::find_font("Noto Sans", true);
  const platform::FontFile cjk_before = platform::find_font("WenQuanYi Micro Hei", false, "zh-cn");
  platform::release_font_lookups();
  const platform::FontFile after = platform::find_font("Noto Sans", true);
  const platform::FontFile cjk_after = platform::find_font("WenQuanYi Micro Hei", false, "zh-cn");
  platform::release_font_lookups();
  EXPECT_EQ(after.path, before.path);
  EXPECT_EQ(after.bold, before.bold);
  EXPECT_EQ(cjk_after.path, cjk_before.path);
  EXPECT_EQ(cjk_after.index, cjk_before.index);
}

// Two windows find their fonts on threads of their own, and each lets go of fontconfig when done: a
// release while the other thread looks up must neither break its lookup nor end the process.
TEST(FontLookups, LookupsAndReleasesOnSeveralThreadsTakeTurns) {
  const std::string expected = platform::find_font("Noto Sans", false).path;
  std::vector<std::future<int>> finders;
  for (int t = 0; t < 4; ++t) {
    finders.push_back(std::async(std::launch::async, [&expected] {
      int found = 0;
      for (int i = 0; i < 5; ++i) {
        found += platform::find_font("Noto Sans", false).path == expected ? 1 : 0;
        platform::release_font_lookups();
      }
      return found;
    }));
  }
  for (auto& finder : finders) {
    EXPECT_EQ(finder.get(), 5);
  }
}

}  // namespace

