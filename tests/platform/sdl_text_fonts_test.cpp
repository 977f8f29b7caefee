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
