#include "platform/sdl/frame_blend.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#ifdef __x86_64__
#include <immintrin.h>
#endif

#include "platform/sdl/pixel_math.hpp"

namespace platform {
namespace {

// The pixels of `to` inside both `clip` and the frame; false for none.
bool shown_in_frame(const SDL_Rect& to, const SDL_Rect& clip, const SDL_Surface* frame, SDL_Rect& shown) {
  const SDL_Rect bounds{0, 0, frame->w, frame->h};
  SDL_Rect visible{};
  return SDL_IntersectRect(&to, &clip, &visible) == SDL_TRUE && SDL_IntersectRect(&visible, &bounds, &shown) == SDL_TRUE;
}

using pixel::div255;
using pixel::div255_lanes;
using pixel::kAlpha;
using pixel::kLanes;
using pixel::lerp;

// The same arithmetic as SDL's blitters for a blended fill, so a filled colour matches theirs.
class Blend {
 public:
  explicit Blend(SDL_Color mod) : mod_(mod) {}

  [[gnu::always_inline]] void over(Uint32 src, Uint32& dst) const {
    const Uint32 a = div255((src >> 24U) * mod_.a);
    if (a == 0) {
      return;
    }
    src = pixel::tinted(src, mod_);
    const Uint32 rb = div255_lanes((src & kLanes) * a) + div255_lanes((dst & kLanes) * (255U - a));
    const Uint32 g = div255(((src >> 8U) & 0xFFU) * a) + div255(((dst >> 8U) & 0xFFU) * (255U - a));
    dst = rb | (g << 8U);
  }

 private:
  SDL_Color mod_;
};

// How a picture's pixels are modulated, fixed for a whole draw so that the loops carry no test for it.
template <bool kFaded, bool kTinted>
struct Modulation {
  static constexpr bool faded = kFaded;
  static constexpr bool tinted = kTinted;
};

// A picture's pixel blended over the frame: alpha and colour modulated as SDL's blitters do, then
// src * a + dst * (255 - a) divided by 255 once (SDL divides the two terms apart, so a channel may come
// out one above theirs). The vector form below does the same sums four pixels at a time and gives the
// same pixels.
template <class M>
class PictureBlend {
 public:
  explicit PictureBlend(SDL_Color mod) : mod_(mod) {}

  [[gnu::always_inline]] void over(Uint32 src, Uint32& dst) const {
    Uint32 a = src >> 24U;
    if constexpr (M::faded) {
      a = div255(a * mod_.a);
    }
    if (a == 0) {
      return;
    }
    if constexpr (M::tinted) {
      src = pixel::tinted(src, mod_);
    }
    dst = pixel::blended(src, a, dst);
  }

 private:
  SDL_Color mod_;
};

// A row blended over a picture drawn under it in the same pass, rather than over the frame, gives the
// pixels it leaves alone the picture's.
[[gnu::always_inline]] inline void keep_under(const Uint32* under, Uint32* out, int x, int count) {
  if (under != out) {
    std::memcpy(out + x, under + x, static_cast<std::size_t>(count) * sizeof(Uint32));
  }
}

#ifdef __SSE2__
// Pixels widened to 16 bits a channel, two to a register.
template <class M>
class Blend4 {
 public:
  explicit Blend4(SDL_Color mod)
      : alpha_mod_(_mm_set1_epi16(static_cast<short>(mod.a))),
        colour_mod_(_mm_set_epi16(255, mod.r, mod.g, mod.b, 255, mod.r, mod.g, mod.b)) {}

  /// Blends four widened pixels (`low`: the first two) over the four pixels at `under` into `out`.
  [[gnu::always_inline]] void over(__m128i low, __m128i high, const Uint32* under, Uint32* out) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under));
    const __m128i result =
        _mm_packus_epi16(over2(low, _mm_unpacklo_epi8(dst, zero)), over2(high, _mm_unpackhi_epi8(dst, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(result, _mm_set1_epi32(0x00FFFFFF)));
  }

 private:
  // x / 255 rounded down, exact for every 16-bit x, as the word-at-a-time div255.
  [[gnu::always_inline]] static __m128i div255(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
  }
  // Both products at most 255 * 255 together, so their sum fits a 16-bit lane.
  [[gnu::always_inline]] __m128i over2(__m128i src, __m128i dst) const {
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
    if constexpr (M::faded) {
      a = div255(_mm_mullo_epi16(a, alpha_mod_));
    }
    if constexpr (M::tinted) {
      src = div255(_mm_mullo_epi16(src, colour_mod_));
    }
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return div255(_mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(dst, keep)));
  }

  __m128i alpha_mod_;
  __m128i colour_mod_;
};


[[gnu::always_inline]] inline bool all_clear(__m128i pixels) {
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(pixels, 24), _mm_setzero_si128())) == 0xFFFF;
}

[[gnu::always_inline]] inline __m128i load4(const Uint32* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

#ifdef __x86_64__
#define VPNUI_WIDE_ROWS 1
// The same sums eight pixels at a time on processors with 256-bit integer vectors, found at run time;
// each 128-bit half unpacks, works and packs as the four-pixel form does, so the pixels are the same.
namespace wide {

bool supported() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

bool wanted = true;

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load8(const Uint32* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i div255(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i lerp16(__m256i a, __m256i b, __m256i w) {
  return _mm256_add_epi16(a, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(b, a), w), 7));
}

[[gnu::target("avx2"), gnu::always_inline]] inline bool all_clear(__m256i pixels) {
  return static_cast<unsigned>(_mm256_movemask_epi8(
             _mm256_cmpeq_epi32(_mm256_srli_epi32(pixels, 24), _mm256_setzero_si256()))) == 0xFFFFFFFFU;
}

template <class M>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i over2(__m256i src, __m256i dst, __m256i alpha_mod,
                                                                 __m256i colour_mod) {
  __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
  if constexpr (M::faded) {
    a = div255(_mm256_mullo_epi16(a, alpha_mod));
  }
  if constexpr (M::tinted) {
    src = div255(_mm256_mullo_epi16(src, colour_mod));
  }
  const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  return div255(_mm256_add_epi16(_mm256_mullo_epi16(src, a), _mm256_mullo_epi16(dst, keep)));
}

// blend_row_as for the first whole eights of `count`; returns how many pixels it did.
template <bool kFiltered, class M>
[[gnu::target("avx2")]] int blend_row(const Uint32* in, const Uint32* toward, Uint32 weight, Uint32 fill,
                                      const Uint32* under, Uint32* out, int count, SDL_Color mod) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i fill8 = _mm256_set1_epi32(static_cast<int>(fill));
  const __m256i w = _mm256_set1_epi16(static_cast<short>(weight));
  const __m256i alpha_mod = _mm256_set1_epi16(static_cast<short>(mod.a));
  const auto r = static_cast<short>(mod.r);
  const auto g = static_cast<short>(mod.g);
  const auto b = static_cast<short>(mod.b);
  const __m256i colour_mod = _mm256_set_epi16(255, r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b);
  const __m256i colour_bits = _mm256_set1_epi32(0x00FFFFFF);
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i a = _mm256_or_si256(load8(in + x), fill8);
    __m256i low;
    __m256i high;
    if constexpr (kFiltered) {
      const __m256i b8 = _mm256_or_si256(load8(toward + x), fill8);
      if (all_clear(_mm256_or_si256(a, b8))) {
        keep_under(under, out, x, 8);
        continue;
      }
      low = lerp16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b8, zero), w);
      high = lerp16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b8, zero), w);
    } else {
      if (all_clear(a)) {
        keep_under(under, out, x, 8);
        continue;
      }
      low = _mm256_unpacklo_epi8(a, zero);
      high = _mm256_unpackhi_epi8(a, zero);
    }
    const __m256i dst = load8(under + x);
    const __m256i result =
        _mm256_packus_epi16(over2<M>(low, _mm256_unpacklo_epi8(dst, zero), alpha_mod, colour_mod),
                            over2<M>(high, _mm256_unpackhi_epi8(dst, zero), alpha_mod, colour_mod));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_and_si256(result, colour_bits));
  }
  return x;
}

// FilteredRows' columns [x, count) from the pairs of neighbours at `pairs` and their weights (each four
// times) at `weights`, eight at a time; returns the first column it left.
[[gnu::target("avx2")]] std::size_t filter_row(const Uint32* in, const int* pairs, const Sint16* weights, Uint32* out,
                                                std::size_t x, std::size_t count) {
  const __m256i zero = _mm256_setzero_si256();
  const auto pair = [in](int at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + at)); };
  const auto weight = [weights](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + at));
  };
  for (; x + 8 <= count; x += 8) {
    const int* p = pairs + x;
    const __m128i first = _mm_unpacklo_epi64(pair(p[0]), pair(p[1]));
    const __m128i second = _mm_unpacklo_epi64(pair(p[2]), pair(p[3]));
    const __m128i third = _mm_unpacklo_epi64(pair(p[4]), pair(p[5]));
    const __m128i fourth = _mm_unpacklo_epi64(pair(p[6]), pair(p[7]));
    const __m256i a = _mm256_set_m128i(
        _mm_unpacklo_epi64(_mm_shuffle_epi32(third, 0x08), _mm_shuffle_epi32(fourth, 0x08)),
        _mm_unpacklo_epi64(_mm_shuffle_epi32(first, 0x08), _mm_shuffle_epi32(second, 0x08)));
    const __m256i b = _mm256_set_m128i(
        _mm_unpacklo_epi64(_mm_shuffle_epi32(third, 0x0D), _mm_shuffle_epi32(fourth, 0x0D)),
        _mm_unpacklo_epi64(_mm_shuffle_epi32(first, 0x0D), _mm_shuffle_epi32(second, 0x0D)));
    const std::size_t w = x * 4;
    // Each half unpacks its own columns: the first two and the next two of each four.
    const __m256i w_low = _mm256_set_m128i(weight(w + 16), weight(w));
    const __m256i w_high = _mm256_set_m128i(weight(w + 24), weight(w + 8));
    const __m256i low = lerp16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), w_low);
    const __m256i high = lerp16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), w_high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(low, high));
  }
  return x;
}

// Eight neighbouring frame columns of a picture grown along x (no more than one picture column a frame
// column) sample nine neighbouring picture pixels at most: where their eight left neighbours lie from
// `base`, and their weights as the unpacked halves take them (columns 0, 1, 4, 5 low; 2, 3, 6, 7 high).
struct alignas(32) GrownGroup {
  std::array<Sint32, 8> offsets{};
  std::array<Sint16, 16> low_weights{};
  std::array<Sint16, 16> high_weights{};
  int base = 0;
};

// filter_row for a grown picture from a column that starts a group: two loads and a permute fetch each
// group's pairs, where filter_row loads every pair on its own.
[[gnu::target("avx2")]] std::size_t filter_grown_row(const Uint32* in, const GrownGroup* groups, Uint32* out,
                                                      std::size_t x, std::size_t count) {
  const __m256i zero = _mm256_setzero_si256();
  for (; x + 8 <= count; x += 8) {
    const GrownGroup& g = groups[x / 8];
    const __m256i at = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.offsets.data()));
    const __m256i a = _mm256_permutevar8x32_epi32(load8(in + g.base), at);
    const __m256i b = _mm256_permutevar8x32_epi32(load8(in + g.base + 1), at);
    const __m256i w_low = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.low_weights.data()));
    const __m256i w_high = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.high_weights.data()));
    const __m256i low = lerp16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), w_low);
    const __m256i high = lerp16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), w_high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(low, high));
  }
  return x;
}

}  // namespace wide
#endif

// Blends `count` pixels of `in` over `under` into `out` (`under` is `out` but for a picture drawn under in
// the same pass), each first filtered `weight`/128 of the way to `toward` (unless `kFiltered` is false, when
// `weight` is 0 and `toward` is `in`).
template <bool kFiltered, class M>
void blend_row_as(const Uint32* in, const Uint32* toward, Uint32 weight, Uint32 fill, const Uint32* under, Uint32* out,
                  int count, SDL_Color mod) {
  int x = 0;
#ifdef VPNUI_WIDE_ROWS
  if (wide::wanted && wide::supported()) {
    x = wide::blend_row<kFiltered, M>(in, toward, weight, fill, under, out, count, mod);
  }
#endif
#ifdef __SSE2__
  const Blend4<M> blend4(mod);
  const __m128i zero = _mm_setzero_si128();
  const __m128i fill4 = _mm_set1_epi32(static_cast<int>(fill));
  const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
  for (; x + 4 <= count; x += 4) {
    const __m128i a = _mm_or_si128(load4(in + x), fill4);
    if constexpr (kFiltered) {
      const __m128i b = _mm_or_si128(load4(toward + x), fill4);
      // Wholly transparent stretches are most of a soft ring or glow.
      if (all_clear(_mm_or_si128(a, b))) {
        keep_under(under, out, x, 4);
        continue;
      }
      blend4.over(pixel::lerp16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w),
                  pixel::lerp16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w), under + x, out + x);
    } else {
      if (all_clear(a)) {
        keep_under(under, out, x, 4);
        continue;
      }
      blend4.over(_mm_unpacklo_epi8(a, zero), _mm_unpackhi_epi8(a, zero), under + x, out + x);
    }
  }
#endif
  const PictureBlend<M> blend(mod);
  for (; x < count; ++x) {
    const Uint32 a = in[x] | fill;
    const Uint32 b = toward[x] | fill;
    Uint32 dst = under[x];
    if (((a | b) & kAlpha) != 0) {
      blend.over(kFiltered ? lerp(a, b, weight) : a, dst);
    }
    out[x] = dst;
  }
}

template <bool kFiltered>
void blend_row_filtered(const Uint32* in, const Uint32* toward, Uint32 weight, Uint32 fill, const Uint32* under,
                        Uint32* out, int count, SDL_Color mod) {
  const bool faded = mod.a != 255;
  const bool tinted = mod.r != 255 || mod.g != 255 || mod.b != 255;
  if (faded && tinted) {
    blend_row_as<kFiltered, Modulation<true, true>>(in, toward, weight, fill, under, out, count, mod);
  } else if (faded) {
    blend_row_as<kFiltered, Modulation<true, false>>(in, toward, weight, fill, under, out, count, mod);
  } else if (tinted) {
    blend_row_as<kFiltered, Modulation<false, true>>(in, toward, weight, fill, under, out, count, mod);
  } else {
    blend_row_as<kFiltered, Modulation<false, false>>(in, toward, weight, fill, under, out, count, mod);
  }
}

// Blends `count` pixels of `in` over `under` into `out`, each first filtered `weight`/128 of the way to `toward`.
void blend_row(const Uint32* in, const Uint32* toward, Uint32 weight, Uint32 fill, const Uint32* under, Uint32* out,
               int count, SDL_Color mod) {
  if (weight == 0) {
    blend_row_filtered<false>(in, in, 0, fill, under, out, count, mod);
  } else {
    blend_row_filtered<true>(in, toward, weight, fill, under, out, count, mod);
  }
}

// Writes `count` pixels of `in`, each filtered `weight`/128 of the way to `toward`, over `out`.
void lerp_row(const Uint32* in, const Uint32* toward, Uint32 weight, Uint32* out, int count) {
  if (weight == 0) {
    std::memcpy(out, in, static_cast<std::size_t>(count) * sizeof(Uint32));
    return;
  }
  int x = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
  for (; x + 4 <= count; x += 4) {
    const __m128i a = load4(in + x);
    const __m128i b = load4(toward + x);
    const __m128i low = pixel::lerp16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w);
    const __m128i high = pixel::lerp16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
  }
#endif
  for (; x < count; ++x) {
    out[x] = lerp(in[x], toward[x], weight);
  }
}

// Where one frame pixel samples the picture along one axis: between `near` and `far`, `weight`/128 of
// the way to `far`. Pixel centres map to pixel centres; beyond the outer centres the edge pixel repeats.
struct Tap {
  int near;
  int far;
  Uint32 weight;
};

std::vector<Tap> taps(int from_start, int from_size, int to_size, int first, int count) {
  std::vector<Tap> out(static_cast<std::size_t>(count));
  // (2d + 1) * from_size * 65536 / (2 * to_size) for each d, stepped by its quotient and remainder
  // rather than divided afresh for every frame pixel.
  const std::int64_t step = 2 * static_cast<std::int64_t>(from_size) * 65536;
  const std::int64_t divisor = 2 * static_cast<std::int64_t>(to_size);
  const std::int64_t step_quotient = step / divisor;
  const std::int64_t step_remainder = step % divisor;
  const std::int64_t start = static_cast<std::int64_t>(2 * first + 1) * from_size * 65536;
  std::int64_t quotient = start / divisor;
  std::int64_t remainder = start % divisor;
  for (Tap& tap : out) {
    const std::int64_t fixed = quotient - 32768;
    quotient += step_quotient;
    remainder += step_remainder;
    if (remainder >= divisor) {
      ++quotient;
      remainder -= divisor;
    }
    if (fixed <= 0) {
      tap = {from_start, from_start, 0};
      continue;
    }
    const int index = static_cast<int>(fixed >> 16);
    if (index >= from_size - 1) {
      tap = {from_start + from_size - 1, from_start + from_size - 1, 0};
      continue;
    }
    tap = {from_start + index, from_start + index + 1, static_cast<Uint32>((fixed >> 9) & 0x7F)};
  }
  return out;
}

const Uint32* row_of(const PicturePixels& p, int y) {
  return reinterpret_cast<const Uint32*>(reinterpret_cast<const Uint8*>(p.pixels) +
                                         static_cast<std::ptrdiff_t>(y) * p.pitch);
}

Uint32* row_of(SDL_Surface* s, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
}

// Rows of a picture, valid over the picture columns asked for: a picture of pixels answers with its own
// rows; one kept as runs is expanded into a room of the thread's, which the next row asked for overwrites.
// Readers in use at once take different rooms (RoomFor), which are kept between draws, so that a draw
// row by row (a radial fill) allocates nothing.
enum class RoomFor : std::uint8_t { filter, copy, under };
class SourceRows {
 public:
  SourceRows(const PicturePixels& picture, RoomFor room)
      : picture_(picture), room_(rooms()[static_cast<std::size_t>(room)]) {
    if (picture.runs != nullptr && room_.size() < static_cast<std::size_t>(picture.width)) {
      room_.resize(static_cast<std::size_t>(picture.width));
    }
  }
  const Uint32* row(int y, int begin, int end) {
    if (picture_.runs == nullptr) {
      return row_of(picture_, y);
    }
    picture_.runs->expand(y, begin, end, room_.data() + begin);
    return room_.data();
  }

 private:
  static std::array<std::vector<Uint32>, 3>& rooms() {
    thread_local std::array<std::vector<Uint32>, 3> kept;
    return kept;
  }
  const PicturePixels& picture_;
  std::vector<Uint32>& room_;
};

// Picture rows filtered along x for the shown columns, kept while consecutive frame rows share them:
// a picture row is filtered once however many frame rows it serves, and only in the columns asked for
// (a row's pieces beside a cover). `columns` sample the picture columns [first, first + count).
class FilteredRows {
 public:
  /// `grown`: no frame column samples more than one picture column past the one before it.
  FilteredRows(const PicturePixels& picture, const std::vector<Tap>& columns, int first, int count, bool grown)
      : picture_(picture), source_(picture, RoomFor::filter), columns_(columns) {
    for (Row& r : rows_) {
      r.pixels.resize(columns.size());
    }
#ifdef __SSE2__
    paired_ = count >= 2;
    // Every column as a pair of neighbours and a weight (once per channel), so that one 8-byte load
    // fetches both samples: an edge column that repeats its pixel weighs its pair wholly to the side
    // that is that pixel.
    pairs_.reserve(columns.size());
    weights_.reserve(columns.size() * 4);
    for (const Tap& t : columns) {
      const bool last = t.far == t.near && t.near == first + count - 1;
      pairs_.push_back(last ? t.near - 1 : t.near);
      weights_.insert(weights_.end(), 4, static_cast<Sint16>(last ? 128U : t.weight));
    }
#endif
#ifdef VPNUI_WIDE_ROWS
    if (grown && paired_ && picture.width >= 9 && wide::wanted && wide::supported()) {
      group_grown(picture.width);
    }
#else
    static_cast<void>(grown);
#endif
  }

  /// Picture row `y` filtered, valid at least in the shown columns [begin, end).
  const Uint32* row(int y, int begin, int end) {
    Row* found = nullptr;
    for (Row& r : rows_) {
      if (r.y == y) {
        found = &r;
      }
    }
    if (found == nullptr) {
      found = rows_[0].used < rows_[1].used ? &rows_[0] : &rows_[1];
      found->y = y;
      found->done.clear();
    }
    found->used = ++clock_;
    fill(*found, begin, end);
    return found->pixels.data();
  }

 private:
  struct Row {
    int y = -1;
    unsigned used = 0;
    std::vector<Uint32> pixels;
    // The column ranges filtered so far, in order and apart.
    std::vector<RowSpan> done;
  };

  // Filters the columns of [begin, end) that `r` lacks.
  void fill(Row& r, int begin, int end) {
#ifdef VPNUI_WIDE_ROWS
    // Whole groups of a grown picture's columns, so that no piece filters its ends a pixel at a time.
    if (!grown_.empty()) {
      begin -= begin % 8;
      end = std::min(static_cast<int>(columns_.size()), end + (8 - end % 8) % 8);
    }
#endif
    for (const RowSpan& d : r.done) {
      if (d.begin <= begin && end <= d.end) {
        return;
      }
    }
    // Whole rows of a picture kept as runs: its few runs a row expand in less time than working out which
    // columns the filter's taps reach.
    const Uint32* in = source_.row(r.y, 0, picture_.width);
    // A row's pieces are asked for from left to right, so a new one mostly lies past all done.
    if (r.done.empty() || begin > r.done.back().end) {
      filter(in, r.pixels.data(), begin, end);
      r.done.push_back({begin, end});
      return;
    }
    int at = begin;
    for (const RowSpan& d : r.done) {
      if (d.end <= at) {
        continue;
      }
      if (d.begin >= end) {
        break;
      }
      if (d.begin > at) {
        filter(in, r.pixels.data(), at, d.begin);
      }
      at = std::max(at, d.end);
    }
    if (at < end) {
      filter(in, r.pixels.data(), at, end);
    }
    r.done.push_back({begin, end});
    std::sort(r.done.begin(), r.done.end(), [](const RowSpan& a, const RowSpan& b) { return a.begin < b.begin; });
    std::size_t kept = 0;
    for (std::size_t i = 1; i < r.done.size(); ++i) {
      if (r.done[i].begin <= r.done[kept].end) {
        r.done[kept].end = std::max(r.done[kept].end, r.done[i].end);
      } else {
        r.done[++kept] = r.done[i];
      }
    }
    r.done.resize(kept + 1);
  }

  void filter(const Uint32* in, Uint32* out, int begin, int end) const {
    const auto count = static_cast<std::size_t>(end);
    auto x = static_cast<std::size_t>(begin);
#ifdef VPNUI_WIDE_ROWS
    if (!grown_.empty()) {
      for (; x < count && x % 8 != 0; ++x) {
        out[x] = lerp(in[columns_[x].near], in[columns_[x].far], columns_[x].weight);
      }
      x = wide::filter_grown_row(in, grown_.data(), out, x, count);
    } else if (paired_ && wide::wanted && wide::supported()) {
      x = wide::filter_row(in, pairs_.data(), weights_.data(), out, x, count);
    }
#endif
#ifdef __SSE2__
    for (; paired_ && x + 4 <= count; x += 4) {
      const int* p = &pairs_[x];
      const __m128i first = _mm_unpacklo_epi64(pair(in + p[0]), pair(in + p[1]));
      const __m128i second = _mm_unpacklo_epi64(pair(in + p[2]), pair(in + p[3]));
      const __m128i a = _mm_unpacklo_epi64(_mm_shuffle_epi32(first, 0x08), _mm_shuffle_epi32(second, 0x08));
      const __m128i b = _mm_unpacklo_epi64(_mm_shuffle_epi32(first, 0x0D), _mm_shuffle_epi32(second, 0x0D));
      store(a, b, &weights_[x * 4], out + x);
    }
#endif
    for (; x < count; ++x) {
      out[x] = lerp(in[columns_[x].near], in[columns_[x].far], columns_[x].weight);
    }
  }

#ifdef __SSE2__
  [[gnu::always_inline]] static __m128i pair(const Uint32* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
  // Four filtered pixels from their samples `a` and `b` and their weights `w` (each four times).
  [[gnu::always_inline]] static void store(__m128i a, __m128i b, const Sint16* w, Uint32* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w_low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i w_high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8));
    const __m128i low = pixel::lerp16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w_low);
    const __m128i high = pixel::lerp16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w_high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
  }
#endif

#ifdef VPNUI_WIDE_ROWS
  // The groups of eight columns from the first, each within nine picture pixels: the pairs from the
  // group's first left neighbour on, moved left where nine pixels would pass the row's end.
  void group_grown(int width) {
    grown_.resize(columns_.size() / 8);
    for (std::size_t g = 0; g < grown_.size(); ++g) {
      wide::GrownGroup& group = grown_[g];
      group.base = std::min(pairs_[g * 8], width - 9);
      for (std::size_t i = 0; i < 8; ++i) {
        group.offsets[i] = pairs_[g * 8 + i] - group.base;
      }
      for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t low = g * 8 + (i < 2 ? i : i + 2);
        std::fill_n(group.low_weights.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, weights_[low * 4]);
        std::fill_n(group.high_weights.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, weights_[(low + 2) * 4]);
      }
    }
  }
#endif

  const PicturePixels& picture_;
  SourceRows source_;
  const std::vector<Tap>& columns_;
#ifdef __SSE2__
  // A picture one pixel wide has no neighbours to pair.
  bool paired_ = false;
  std::vector<int> pairs_;
  std::vector<Sint16> weights_;
#endif
#ifdef VPNUI_WIDE_ROWS
  std::vector<wide::GrownGroup> grown_;
#endif
  std::array<Row, 2> rows_;
  unsigned clock_ = 0;
};

// For each picture column c of [first, first + count], the first frame column whose samples reach it
// (far >= c) and the first that samples only columns from c on (near >= c), so that the columns a
// picture row shows map to frame columns without a search on every row.
class ColumnReach {
 public:
  ColumnReach(const std::vector<Tap>& columns, int first, int count)
      : first_(first), reaching_(static_cast<std::size_t>(count) + 1), past_(static_cast<std::size_t>(count) + 1) {
    std::size_t reaching = 0;
    std::size_t past = 0;
    for (int c = 0; c <= count; ++c) {
      while (reaching < columns.size() && columns[reaching].far < first + c) {
        ++reaching;
      }
      while (past < columns.size() && columns[past].near < first + c) {
        ++past;
      }
      reaching_[static_cast<std::size_t>(c)] = static_cast<int>(reaching);
      past_[static_cast<std::size_t>(c)] = static_cast<int>(past);
    }
  }

  /// Picture columns outside [first, first + count] answer as its nearer end does.
  [[nodiscard]] int reaching(int c) const { return reaching_[index(c)]; }
  [[nodiscard]] int past(int c) const { return past_[index(c)]; }

 private:
  [[nodiscard]] std::size_t index(int c) const {
    return static_cast<std::size_t>(std::clamp(c - first_, 0, static_cast<int>(past_.size()) - 1));
  }

  int first_;
  std::vector<int> reaching_;
  std::vector<int> past_;
};

// The pieces of a frame row that the mask lets through and no cover hides.
class VisiblePieces {
 public:
  VisiblePieces(std::span<const Cover> covers, const ClipMask* mask) : covers_(covers), mask_(mask) {}

  /// Calls `draw(begin, end)` for each piece of the pixels [x0, x1) of row `y` that no cover hides.
  template <class Draw>
  void each(int y, int x0, int x1, Draw&& draw) {
    if (mask_ == nullptr) {
      uncovered(y, x0, x1, draw);
      return;
    }
    for (const RowSpan& open : mask_->row(y)) {
      const int begin = std::max(x0, open.begin);
      const int end = std::min(x1, open.end);
      if (begin < end) {
        uncovered(y, begin, end, draw);
      }
    }
  }

 private:
  template <class Draw>
  void uncovered(int y, int x0, int x1, Draw& draw) {
    hidden_.clear();
    for (const Cover& c : covers_) {
      const int row = y - c.at.y;
      if (row < 0 || row >= static_cast<int>(c.spans.size())) {
        continue;
      }
      const RowSpan& span = c.spans[static_cast<std::size_t>(row)];
      const int begin = std::max(x0, c.at.x + span.begin);
      const int end = std::min(x1, c.at.x + span.end);
      if (begin < end) {
        hidden_.push_back({begin, end});
      }
    }
    if (hidden_.empty()) {
      draw(x0, x1);
      return;
    }
    std::sort(hidden_.begin(), hidden_.end(), [](const RowSpan& a, const RowSpan& b) { return a.begin < b.begin; });
    int at = x0;
    for (const RowSpan& h : hidden_) {
      if (h.begin > at) {
        draw(at, h.begin);
      }
      at = std::max(at, h.end);
    }
    if (at < x1) {
      draw(at, x1);
    }
  }

  std::span<const Cover> covers_;
  const ClipMask* mask_;
  std::vector<RowSpan> hidden_;
};

// Whether a picture draws over the frame as a plain copy: opaque, neither tinted nor faded.
bool copies(const PicturePixels& picture, SDL_Color mod) {
  return picture.opaque && mod.r == 255 && mod.g == 255 && mod.b == 255 && mod.a == 255;
}

void copy_unscaled(const PicturePixels& picture, const SDL_Rect& from, SDL_Surface* frame, const SDL_Rect& to,
                   const SDL_Rect& shown, SDL_Color mod, VisiblePieces& pieces) {
  const bool plain = copies(picture, mod);
  const bool runs_copied =
      picture.opaque_runs != nullptr && mod.r == 255 && mod.g == 255 && mod.b == 255 && mod.a == 255;
  const Uint32 fill = picture.opaque ? kAlpha : 0U;
  const int dx = from.x - to.x;
  SourceRows source(picture, RoomFor::copy);
  for (int y = shown.y; y < shown.y + shown.h; ++y) {
    const int source_row = from.y + y - to.y;
    int left = shown.x;
    int right = shown.x + shown.w;
    if (picture.shown != nullptr) {
      const RowSpan& span = picture.shown[source_row];
      left = std::max(left, to.x - from.x + span.begin);
      right = std::min(right, to.x - from.x + span.end);
      if (left >= right) {
        continue;
      }
    }
    Uint32* frame_row = row_of(frame, y);
    if (plain && picture.runs != nullptr) {
      // Runs fill the frame straight away.
      pieces.each(y, left, right,
                  [&](int begin, int end) { picture.runs->expand(source_row, begin + dx, end + dx, frame_row + begin); });
      continue;
    }
    const Uint32* row = source.row(source_row, left + dx, right + dx) + dx;
    const auto copy = [&](int begin, int end) {
      std::memcpy(frame_row + begin, row + begin, static_cast<std::size_t>(end - begin) * sizeof(Uint32));
    };
    const auto blend = [&](int begin, int end) {
      if (begin < end) {
        blend_row(row + begin, row + begin, 0, fill, frame_row + begin, frame_row + begin, end - begin, mod);
      }
    };
    // An opaque pixel neither tinted nor faded blends to itself.
    const RowSpan* run = runs_copied ? &picture.opaque_runs[source_row] : nullptr;
    pieces.each(y, left, right, [&](int begin, int end) {
      if (plain) {
        copy(begin, end);
        return;
      }
      const int run_begin = run != nullptr ? std::max(begin, to.x - from.x + run->begin) : end;
      const int run_end = run != nullptr ? std::min(end, to.x - from.x + run->end) : end;
      if (run_begin >= run_end) {
        blend(begin, end);
        return;
      }
      blend(begin, run_begin);
      copy(run_begin, run_end);
      blend(run_end, end);
    });
  }
}

// A picture one pixel wide stretched across at its own height, neither tinted nor faded: each frame row
// is its picture row's one colour, which is all that filtering between equal pixels can give.
void stretch_column(const PicturePixels& picture, const SDL_Rect& from, SDL_Surface* frame, const SDL_Rect& to,
                    const SDL_Rect& shown, VisiblePieces& pieces) {
  for (int y = shown.y; y < shown.y + shown.h; ++y) {
    Uint32 colour = 0;
    if (picture.runs != nullptr) {
      picture.runs->expand(from.y + y - to.y, from.x, from.x + 1, &colour);
    } else {
      colour = row_of(picture, from.y + y - to.y)[from.x];
    }
    Uint32* frame_row = row_of(frame, y);
    pieces.each(y, shown.x, shown.x + shown.w,
                [&](int begin, int end) { std::fill(frame_row + begin, frame_row + end, colour); });
  }
}

// What two picture rows show together (their spans joined), kept in `joined`; null when neither shows
// anything.
const RowSpan* shown_columns(const RowSpan& a, const RowSpan& b, RowSpan& joined) {
  const bool has_a = a.begin < a.end;
  const bool has_b = b.begin < b.end;
  if (!has_a && !has_b) {
    return nullptr;
  }
  joined = !has_a ? b : (!has_b ? a : RowSpan{std::min(a.begin, b.begin), std::max(a.end, b.end)});
  return &joined;
}

void copy_scaled(const PicturePixels& picture, const SDL_Rect& from, SDL_Surface* frame, const SDL_Rect& to,
                 const SDL_Rect& shown, SDL_Color mod, VisiblePieces& pieces, const Underlay* under) {
  const std::vector<Tap> columns = taps(from.x, from.w, to.w, shown.x - to.x, shown.w);
  const std::vector<Tap> rows = taps(from.y, from.h, to.h, shown.y - to.y, shown.h);
  const bool plain = copies(picture, mod);
  const Uint32 fill = picture.opaque ? kAlpha : 0U;
  FilteredRows filtered(picture, columns, from.x, from.w, from.w <= to.w);
  const ColumnReach reach(columns, from.x, from.w);
  std::optional<SourceRows> under_rows;
  if (under != nullptr) {
    under_rows.emplace(under->picture, RoomFor::under);
  }
  for (int y = 0; y < shown.h; ++y) {
    const Tap& row = rows[static_cast<std::size_t>(y)];
    Uint32* frame_row = row_of(frame, shown.y + y);
    // With a picture under it, every shown pixel is written: the picture's where this draw shows nothing.
    const Uint32* under_row = under != nullptr ? under_rows->row(shown.y + y - under->at.y, shown.x - under->at.x,
                                                                 shown.x + shown.w - under->at.x) -
                                                     under->at.x
                                               : frame_row;
    const auto keep = [&](int begin, int end) {
      if (begin < end) {
        keep_under(under_row, frame_row, begin, end - begin);
      }
    };
    int left = shown.x;
    int right = shown.x + shown.w;
    if (picture.shown != nullptr) {
      RowSpan joined;
      const RowSpan* used = shown_columns(picture.shown[row.near], picture.shown[row.far], joined);
      // The frame columns that sample the used picture columns at all.
      left = used == nullptr ? right : shown.x + reach.reaching(used->begin);
      right = used == nullptr ? right : shown.x + reach.past(used->end);
    }
    pieces.each(shown.y + y, shown.x, shown.x + shown.w, [&](int begin, int end) {
      const int first = std::max(begin, left);
      const int last = std::min(end, right);
      if (first >= last) {
        keep(begin, end);
        return;
      }
      keep(begin, first);
      keep(last, end);
      // Filtered on first use and only where shown, so what a cover hides costs nothing.
      const int first_column = first - shown.x;
      const int last_column = last - shown.x;
      const Uint32* near = filtered.row(row.near, first_column, last_column) + first_column;
      const Uint32* far = filtered.row(row.far, first_column, last_column) + first_column;
      if (plain) {
        lerp_row(near, far, row.weight, frame_row + first, last - first);
      } else {
        blend_row(near, far, row.weight, fill, under_row + first, frame_row + first, last - first, mod);
      }
    });
  }
}

}  // namespace

bool set_wide_rows(bool wanted) {
#ifdef VPNUI_WIDE_ROWS
  wide::wanted = wanted;
  return wanted && wide::supported();
#else
  return false;
#endif
}

bool can_blend_into(const SDL_Surface* frame) {
  return frame->pixels != nullptr && frame->format->format == SDL_PIXELFORMAT_RGB888;
}

namespace {

// One span for each row of `picture`: the whole row when the picture is opaque, else `span_of(row)`.
template <class SpanOf>
std::vector<RowSpan> row_spans(const PicturePixels& picture, SpanOf span_of) {
  std::vector<RowSpan> spans(static_cast<std::size_t>(picture.height));
  SourceRows source(picture, RoomFor::copy);
  for (int y = 0; y < picture.height; ++y) {
    spans[static_cast<std::size_t>(y)] =
        picture.opaque ? RowSpan{0, picture.width} : span_of(source.row(y, 0, picture.width));
  }
  return spans;
}

}  // namespace

std::vector<RowSpan> opaque_spans(const PicturePixels& picture) {
  return row_spans(picture, [&picture](const Uint32* row) {
    RowSpan best;
    int run = 0;
    for (int x = 0; x <= picture.width; ++x) {
      if (x < picture.width && (row[x] & kAlpha) == kAlpha) {
        ++run;
        continue;
      }
      if (run > best.end - best.begin) {
        best = {x - run, x};
      }
      run = 0;
    }
    return best;
  });
}

std::vector<RowSpan> shown_spans(const PicturePixels& picture) {
  return row_spans(picture, [&picture](const Uint32* row) {
    int begin = 0;
    while (begin < picture.width && (row[begin] & kAlpha) == 0) {
      ++begin;
    }
    int end = picture.width;
    while (end > begin && (row[end - 1] & kAlpha) == 0) {
      --end;
    }
    return RowSpan{begin, end};
  });
}

void blend_copy(const PicturePixels& picture, const SDL_Rect& from, SDL_Surface* frame, const SDL_Rect& to,
                const SDL_Rect& clip, SDL_Color mod, std::span<const Cover> covers, const ClipMask* mask,
                const Underlay* under) {
  if (from.w <= 0 || from.h <= 0 || (mod.a == 0 && under == nullptr)) {
    return;
  }
  SDL_Rect shown{};
  if (!shown_in_frame(to, clip, frame, shown)) {
    return;
  }
  VisiblePieces pieces(covers, mask);
  const bool scaled = from.w != to.w || from.h != to.h;
  if (under != nullptr && (!scaled || copies(picture, mod) || mod.a == 0)) {
    // Drawn over the frame once the picture under it is there: runs fill the frame faster than they
    // would fill a row to blend from.
    const SDL_Rect under_at{under->at.x, under->at.y, under->picture.width, under->picture.height};
    copy_unscaled(under->picture, {0, 0, under_at.w, under_at.h}, frame, under_at, shown, {255, 255, 255, 255},
                  pieces);
    under = nullptr;
  }
  if (mod.a == 0) {
    return;
  }
  if (from.w == 1 && from.h == to.h && copies(picture, mod)) {
    stretch_column(picture, from, frame, to, shown, pieces);
  } else if (!scaled) {
    copy_unscaled(picture, from, frame, to, shown, mod, pieces);
  } else {
    copy_scaled(picture, from, frame, to, shown, mod, pieces, under);
  }
}

void ClipMask::assign(std::span<const SDL_Rect> rects) {
  starts.clear();
  spans.clear();
  if (rects.empty()) {
    top = 0;
    return;
  }
  top = rects.front().y;
  int bottom = top;
  for (const SDL_Rect& r : rects) {
    top = std::min(top, r.y);
    bottom = std::max(bottom, r.y + r.h);
  }
  // Counted first, then placed, then each row's spans sorted and joined where they touch.
  starts.assign(static_cast<std::size_t>(bottom - top) + 1, 0);
  for (const SDL_Rect& r : rects) {
    for (int y = r.y; r.w > 0 && y < r.y + r.h; ++y) {
      ++starts[static_cast<std::size_t>(y - top) + 1];
    }
  }
  for (std::size_t i = 1; i < starts.size(); ++i) {
    starts[i] += starts[i - 1];
  }
  spans.resize(static_cast<std::size_t>(starts.back()));
  std::vector<int> next(starts.begin(), starts.end() - 1);
  for (const SDL_Rect& r : rects) {
    for (int y = r.y; r.w > 0 && y < r.y + r.h; ++y) {
      spans[static_cast<std::size_t>(next[static_cast<std::size_t>(y - top)]++)] = {r.x, r.x + r.w};
    }
  }
  std::size_t out = 0;
  for (std::size_t row = 0; row + 1 < starts.size(); ++row) {
    const auto first = spans.begin() + starts[row];
    const auto last = spans.begin() + starts[row + 1];
    std::sort(first, last, [](const RowSpan& a, const RowSpan& b) { return a.begin < b.begin; });
    starts[row] = static_cast<int>(out);
    for (auto it = first; it != last; ++it) {
      if (out > static_cast<std::size_t>(starts[row]) && it->begin <= spans[out - 1].end) {
        spans[out - 1].end = std::max(spans[out - 1].end, it->end);
      } else {
        spans[out++] = *it;
      }
    }
  }
  starts.back() = static_cast<int>(out);
  spans.resize(out);
}

void fill_rect(SDL_Surface* frame, const SDL_Rect& to, const SDL_Rect& clip, SDL_Color colour, const ClipMask* mask) {
  if (colour.a == 0) {
    return;
  }
  SDL_Rect shown{};
  if (!shown_in_frame(to, clip, frame, shown)) {
    return;
  }
  if (colour.a == 255 && mask == nullptr) {
    SDL_FillRect(frame, &shown, SDL_MapRGB(frame->format, colour.r, colour.g, colour.b));
    return;
  }
  const Uint32 word = SDL_MapRGB(frame->format, colour.r, colour.g, colour.b);
  // A white pixel modulated by the colour is the colour itself, blended as a picture's pixel is.
  const Blend blend(colour);
  VisiblePieces pieces({}, mask);
  for (int y = shown.y; y < shown.y + shown.h; ++y) {
    Uint32* out = row_of(frame, y);
    pieces.each(y, shown.x, shown.x + shown.w, [&](int begin, int end) {
      if (colour.a == 255) {
        std::fill(out + begin, out + end, word);
        return;
      }
      for (int x = begin; x < end; ++x) {
        blend.over(0xFFFFFFFFU, out[x]);
      }
    });
  }
}

namespace {

// `count` frame pixels at `out` blended toward `word` (a colour, top byte clear) by the coverage at `in`,
// faded by `fade`: the sums of PictureBlend for a white pixel tinted by the colour, four pixels at a time
// where SSE2 is there (which also clears the unused top byte of the pixels of each four it blends).
void blend_coverage_row(const Uint8* in, Uint32* out, int count, Uint32 word, Uint32 fade) {
  int x = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i words = _mm_set1_epi32(static_cast<int>(word));
  const __m128i colour = _mm_unpacklo_epi8(words, zero);
  const __m128i fade16 = _mm_set1_epi16(static_cast<short>(fade));
  const __m128i full = _mm_set1_epi16(255);
  // x / 255 rounded down, exact for every 16-bit x.
  const auto div255_16 = [](__m128i v) {
    return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
  };
  const auto over = [&](__m128i a, __m128i dst) {
    return div255_16(_mm_add_epi16(_mm_mullo_epi16(colour, a), _mm_mullo_epi16(dst, _mm_sub_epi16(full, a))));
  };
  for (; x + 4 <= count; x += 4) {
    Uint32 four = 0;
    std::memcpy(&four, in + x, sizeof four);
    // Most of a text block is clear, and the insides of its strokes are fully covered.
    if (four == 0) {
      continue;
    }
    if (four == 0xFFFFFFFFU && fade == 255) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), words);
      continue;
    }
    __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
    if (fade != 255) {
      a = div255_16(_mm_mullo_epi16(a, fade16));
    }
    a = _mm_unpacklo_epi16(a, a);
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m128i low = over(_mm_unpacklo_epi32(a, a), _mm_unpacklo_epi8(dst, zero));
    const __m128i high = over(_mm_unpackhi_epi32(a, a), _mm_unpackhi_epi8(dst, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_and_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(0x00FFFFFF)));
  }
#endif
  for (; x < count; ++x) {
    const Uint32 a = fade == 255 ? in[x] : div255(in[x] * fade);
    if (a == 255) {
      out[x] = word;
    } else if (a != 0) {
      out[x] = pixel::blended(word, a, out[x]);
    }
  }
}

}  // namespace

void blend_coverage(const CoveragePixels& coverage, SDL_Surface* frame, SDL_Point at, const SDL_Rect& clip,
                    SDL_Color colour, std::span<const Cover> covers, const ClipMask* mask) {
  if (colour.a == 0 || coverage.pixels == nullptr) {
    return;
  }
  const SDL_Rect to{at.x, at.y, coverage.width, coverage.height};
  SDL_Rect shown{};
  if (!shown_in_frame(to, clip, frame, shown)) {
    return;
  }
  // White modulated by the colour is the colour itself, so only the alpha varies from pixel to pixel.
  const Uint32 word = (static_cast<Uint32>(colour.r) << 16U) | (static_cast<Uint32>(colour.g) << 8U) | colour.b;
  VisiblePieces pieces(covers, mask);
  for (int y = shown.y; y < shown.y + shown.h; ++y) {
    const Uint8* in = coverage.pixels + static_cast<std::ptrdiff_t>(y - at.y) * coverage.pitch;
    Uint32* out = row_of(frame, y);
    pieces.each(y, shown.x, shown.x + shown.w, [&](int begin, int end) {
      blend_coverage_row(in + (begin - at.x), out + begin, end - begin, word, colour.a);
    });
  }
}

}  // namespace platform
