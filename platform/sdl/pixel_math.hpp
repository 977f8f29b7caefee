// The integer arithmetic every software draw into the frame shares: dividing by 255, filtering two
// pixels, and modulating and blending a picture's pixel over a frame pixel, in the forms SDL's own
// blitters use, so that every path gives the same pixels. Internal to the SDL backend.
#pragma once

#include <SDL.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform::pixel {

// Two 8-bit channels held in the low bytes of the two 16-bit halves of a word, so one multiply works
// on both.
inline constexpr Uint32 kLanes = 0x00FF00FFU;
inline constexpr Uint32 kAlpha = 0xFF000000U;

/// x / 255 rounded down, exact for x up to 255 * 255 * 2.
[[gnu::always_inline]] inline Uint32 div255(Uint32 x) { return (x + 1U + (x >> 8U)) >> 8U; }

/// x / 255 rounded down in each lane, exact for lanes up to 255 * 255.
[[gnu::always_inline]] inline Uint32 div255_lanes(Uint32 x) {
  return ((x + 0x00010001U + ((x >> 8U) & kLanes)) >> 8U) & kLanes;
}

/// a + (b - a) * w / 128 rounded down, for every channel of two ARGB words; w in 0..127 (the precision of
/// SDL's own linear stretch, and few enough bits that the vector form's 16-bit products cannot overflow).
[[gnu::always_inline]] inline Uint32 lerp(Uint32 a, Uint32 b, Uint32 w) {
  const Uint32 keep = 128U - w;
  const Uint32 low = (((a & kLanes) * keep + (b & kLanes) * w) >> 7U) & kLanes;
  const Uint32 high = ((((a >> 8U) & kLanes) * keep + ((b >> 8U) & kLanes) * w) >> 7U) & kLanes;
  return low | (high << 8U);
}

/// The colour channels of `src` multiplied by the colour of `mod`, as SDL modulates a tinted copy.
[[gnu::always_inline]] inline Uint32 tinted(Uint32 src, SDL_Color mod) {
  return (div255(((src >> 16U) & 0xFFU) * mod.r) << 16U) | (div255(((src >> 8U) & 0xFFU) * mod.g) << 8U) |
         div255((src & 0xFFU) * mod.b);
}

/// `src` at alpha `a` over `dst`: src * a + dst * (255 - a) divided by 255 once (SDL divides the two terms
/// apart, so a channel may come out one above theirs).
[[gnu::always_inline]] inline Uint32 blended(Uint32 src, Uint32 a, Uint32 dst) {
  const Uint32 keep = 255U - a;
  const Uint32 rb = div255_lanes((src & kLanes) * a + (dst & kLanes) * keep);
  const Uint32 g = div255(((src >> 8U) & 0xFFU) * a + ((dst >> 8U) & 0xFFU) * keep);
  return rb | (g << 8U);
}

#ifdef __SSE2__
/// lerp on pixels widened to 16-bit lanes.
[[gnu::always_inline]] inline __m128i lerp16(__m128i a, __m128i b, __m128i w) {
  return _mm_add_epi16(a, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), w), 7));
}
#endif

}  // namespace platform::pixel
