/*
 * Checks which GL renderer names count as drawing on the CPU, with a table of names and expected
 * answers.
 */
#include <gtest/gtest.h>

#include "platform/sdl/renderer_choice.hpp"

namespace {

TEST(RendererChoice, GlOnTheCpuIsToldApartFromAGpu) {
  struct Case {
    const char* gl_renderer;
    bool on_cpu;
  };
  // The Radeon name holds LLVM too, so that word alone must not decide.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer (swrast)", true},
      {"LLVMPIPE", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::is_software_rasteriser(c.gl_renderer), c.on_cpu) << c.gl_renderer;
  }
}

}  // namespace
