// Index: pixel arithmetic (Over) - Mapping (frame pixels back into the unturned rectangle) -
// FillCut - spans of a row - sources (a picture, plain white) - Over4 (SSE2) - Rotator (a row's edge
// pixels with their coverage, its inner run four pixels at a time) - the entry points.
#include "platform/sdl/frame_rotate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>

#include "platform/sdl/pixel_math.hpp"

namespace platform {
namespace {

using pixel::div255;
using pixel::kAlpha;
using pixel::lerp;
using pixel::lerp16;

// Sample positions are fixed point with this many fraction bits; the top 8 of them weigh the filter.
constexpr int kFraction = 16;
constexpr double kOne = 1 << kFraction;


// The weight of a fixed-point position's fraction.
[[gnu::always_inline]] inline Uint32 weight(std::int32_t at) { return (static_cast<Uint32>(at) >> 9U) & 0x7FU; }


// The sums of blend_copy's blend (SDL's own for a modulated, blended copy, but for the one division of
// the blended sum), with the share of the frame pixel the turned rectangle covers as one more factor of
// the alpha.
class Over {
 public:
  explicit Over(SDL_Color mod) : mod_(mod), tinted_(mod.r != 255 || mod.g != 255 || mod.b != 255) {}

  [[gnu::always_inline]] void put(Uint32 src, Uint32 coverage, Uint32& dst) const {
    Uint32 a = div255((src >> 24U) * mod_.a);
    if (coverage != 255U) {
      a = div255(a * coverage);
    }
    if (a == 0) {
      return;
    }
    if (tinted_) {
      src = pixel::tinted(src, mod_);
    }
    dst = pixel::blended(src, a, dst);
  }

 private:
  SDL_Color mod_;
  bool tinted_;
};

// Frame pixel centres back into the unturned rectangle: (qx, qy) in pixels from its top-left corner.
struct Mapping {
  double c = 1.0;
  double s = 0.0;
  double cx = 0.0;
  double cy = 0.0;
  double w = 0.0;
  double h = 0.0;

  explicit Mapping(const Turn& turn)
      : cx(static_cast<double>(turn.rect.x) + static_cast<double>(turn.rect.w) / 2.0),
        cy(static_cast<double>(turn.rect.y) + static_cast<double>(turn.rect.h) / 2.0),
        w(turn.rect.w),
        h(turn.rect.h) {
    double degrees = std::fmod(static_cast<double>(turn.degrees), 360.0);
    if (degrees < 0.0) {
      degrees += 360.0;
    }
    // Right angles exactly, so that a quarter turn lands every pixel centre on a picture pixel centre.
    if (degrees == 90.0) {
      c = 0.0;
      s = 1.0;
    } else if (degrees == 180.0) {
      c = -1.0;
      s = 0.0;
    } else if (degrees == 270.0) {
      c = 0.0;
      s = -1.0;
    } else if (degrees != 0.0) {
      const double radians = degrees * std::numbers::pi / 180.0;
      c = std::cos(radians);
      s = std::sin(radians);
    }
  }

  // An anticlockwise turn on screen (y down) maps a picture offset (dx, dy) to (dx c + dy s, dy c - dx s);
  // this is its inverse.
  void at(double x, double y, double& qx, double& qy) const {
    const double ox = x + 0.5 - cx;
    const double oy = y + 0.5 - cy;
    qx = ox * c - oy * s + w / 2.0;
    qy = ox * s + oy * c + h / 2.0;
  }
};

// Whether the point (u, v) of the unit square is shown by the fill, cut as engine/ui/fill.hpp cuts it.
class FillCut {
 public:
  FillCut(engine::FillMethod method, float amount) : method_(method), amount_(amount) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(amount);
    end_x_ = std::sin(angle);
    end_y_ = -std::cos(angle);
  }

  bool shows(double u, double v) const {
    switch (method_) {
      case engine::FillMethod::none:
        return true;
      case engine::FillMethod::horizontal:
        return u < amount_;
      case engine::FillMethod::vertical:
        return v > 1.0 - amount_;
      case engine::FillMethod::radial:
        break;
    }
    if (amount_ >= 1.0F) {
      return true;
    }
    // Clockwise from the top (0, -1) to the fill's end: on screen, with y down, clockwise from a to b
    // while the cross product a x b is positive.
    const double x = u - 0.5;
    const double y = v - 0.5;
    if (amount_ <= 0.5F) {
      return within(0.0, -1.0, end_x_, end_y_, x, y);
    }
    return !within(end_x_, end_y_, 0.0, -1.0, x, y);
  }

 private:
  // Whether (x, y) lies in the wedge of at most half a turn clockwise from a to b, a's edge included.
  static bool within(double ax, double ay, double bx, double by, double x, double y) {
    return ax * y - ay * x >= 0.0 && x * by - y * bx > 0.0;
  }

  engine::FillMethod method_;
  float amount_;
  double end_x_;
  double end_y_;
};

// The columns at which v0 + x * dv lies in [lo, hi], as a closed range of reals.
bool solve(double v0, double dv, double lo, double hi, double& first, double& last) {
  if (std::fabs(dv) < 1e-12) {
    first = -std::numeric_limits<double>::infinity();
    last = std::numeric_limits<double>::infinity();
    return v0 >= lo && v0 <= hi;
  }
  first = (lo - v0) / dv;
  last = (hi - v0) / dv;
  if (first > last) {
    std::swap(first, last);
  }
  return true;
}

// The whole columns [first, last] of row y at which the rectangle point lies in [lo_x, hi_x] x [lo_y, hi_y],
// kept within [left, right]; first > last for none.
void span(const Mapping& m, int y, double lo_x, double hi_x, double lo_y, double hi_y, int left, int right,
          int& first, int& last) {
  double qx = 0.0;
  double qy = 0.0;
  m.at(0.0, y, qx, qy);
  double ax = 0.0;
  double bx = 0.0;
  double ay = 0.0;
  double by = 0.0;
  if (!solve(qx, m.c, lo_x, hi_x, ax, bx) || !solve(qy, m.s, lo_y, hi_y, ay, by)) {
    first = 1;
    last = 0;
    return;
  }
  const double from = std::max({ax, ay, static_cast<double>(left)});
  const double to = std::min({bx, by, static_cast<double>(right)});
  first = static_cast<int>(std::ceil(from));
  last = static_cast<int>(std::floor(to));
}

Uint32* row_of(SDL_Surface* s, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
}

// A picture read at fixed-point positions: `pair` reads a pixel and its right neighbour, which must both
// lie inside; `clamped` repeats the edge pixels beyond the picture.
class PictureSource {
 public:
  explicit PictureSource(const PicturePixels& p) : p_(p), fill_(p.opaque ? kAlpha : 0U) {}
  int width() const { return p_.width; }
  int height() const { return p_.height; }

  [[gnu::always_inline]] const Uint32* at(int x, int y) const {
    return reinterpret_cast<const Uint32*>(reinterpret_cast<const Uint8*>(p_.pixels) +
                                           static_cast<std::ptrdiff_t>(y) * p_.pitch) +
           x;
  }
  [[gnu::always_inline]] Uint32 sample(std::int32_t u, std::int32_t v) const {
    const Uint32* top = at(u >> kFraction, v >> kFraction);
    const Uint32* bottom = reinterpret_cast<const Uint32*>(reinterpret_cast<const Uint8*>(top) + p_.pitch);
    const Uint32 a = top[0] | fill_;
    const Uint32 b = top[1] | fill_;
    const Uint32 c = bottom[0] | fill_;
    const Uint32 d = bottom[1] | fill_;
    // Wholly clear neighbourhoods are most of a ring or a glow.
    if (((a | b | c | d) & kAlpha) == 0) {
      return 0;
    }
    return lerp(lerp(a, b, weight(u)), lerp(c, d, weight(u)), weight(v));
  }
#ifdef __SSE2__
  /// The samples at (u + k du, v + k dv) for k = 0..3, as sample gives them, in one register.
  [[gnu::always_inline]] __m128i sample4(std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i fill = _mm_set1_epi32(static_cast<int>(fill_));
    __m128i filtered[4];
    for (__m128i& out : filtered) {
      const Uint32* top = at(u >> kFraction, v >> kFraction);
      // A pixel and its right neighbour in one load, on the row and the row below.
      const __m128i t = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)), fill);
      const __m128i b = _mm_or_si128(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(reinterpret_cast<const Uint8*>(top) + p_.pitch)), fill);
      const __m128i column = lerp16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero),
                                    _mm_set1_epi16(static_cast<short>(weight(v))));
      out = lerp16(column, _mm_srli_si128(column, 8), _mm_set1_epi16(static_cast<short>(weight(u))));
      u += du;
      v += dv;
    }
    return _mm_packus_epi16(_mm_unpacklo_epi64(filtered[0], filtered[1]), _mm_unpacklo_epi64(filtered[2], filtered[3]));
  }
#endif
  Uint32 clamped(std::int32_t u, std::int32_t v) const {
    const int iu = u >> kFraction;
    const int iv = v >> kFraction;
    const int u0 = std::clamp(iu, 0, p_.width - 1);
    const int u1 = std::clamp(iu + 1, 0, p_.width - 1);
    const int v0 = std::clamp(iv, 0, p_.height - 1);
    const int v1 = std::clamp(iv + 1, 0, p_.height - 1);
    return lerp(lerp(*at(u0, v0) | fill_, *at(u1, v0) | fill_, weight(u)),
                lerp(*at(u0, v1) | fill_, *at(u1, v1) | fill_, weight(u)), weight(v));
  }

 private:
  const PicturePixels& p_;
  Uint32 fill_;
};

// An opaque white picture, for a turned plain colour: large, so that every covered pixel reads it inside.
struct WhiteSource {
  static int width() { return 1 << 14; }
  static int height() { return 1 << 14; }
  static Uint32 sample(std::int32_t, std::int32_t) { return 0xFFFFFFFFU; }
  static Uint32 clamped(std::int32_t, std::int32_t) { return 0xFFFFFFFFU; }
#ifdef __SSE2__
  static __m128i sample4(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return _mm_set1_epi32(-1); }
#endif
};

#ifdef __SSE2__
// Four pixels at a time of the inner part of a row: their samples filtered and blended as Over::put does
// with full coverage, in 16-bit lanes.
class Over4 {
 public:
  explicit Over4(SDL_Color mod)
      : alpha_mod_(_mm_set1_epi16(static_cast<short>(mod.a))),
        colour_mod_(_mm_set_epi16(255, mod.r, mod.g, mod.b, 255, mod.r, mod.g, mod.b)),
        tinted_(mod.r != 255 || mod.g != 255 || mod.b != 255) {}

  /// Blends the four filtered pixels `src` over the frame pixels at `out`.
  [[gnu::always_inline]] void put(__m128i src, Uint32* out) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    const __m128i low = over2(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero));
    const __m128i high = over2(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_and_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(0x00FFFFFF)));
  }

 private:
  [[gnu::always_inline]] static __m128i div255(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
  }
  [[gnu::always_inline]] __m128i over2(__m128i src, __m128i dst) const {
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
    a = div255(_mm_mullo_epi16(a, alpha_mod_));
    if (tinted_) {
      src = div255(_mm_mullo_epi16(src, colour_mod_));
    }
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return div255(_mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(dst, keep)));
  }

  __m128i alpha_mod_;
  __m128i colour_mod_;
  bool tinted_;
};
#endif

template <class Source>
class Rotator {
 public:
  Rotator(const Source& source, const Turn& turn, SDL_Color mod)
      : source_(source),
        map_(turn),
        cut_(turn.method, turn.fill),
        over_(mod),
#ifdef __SSE2__
        over4_(mod),
#endif
        plain_(mod.r == 255 && mod.g == 255 && mod.b == 255 && mod.a == 255),
        sx_(map_.w > 0.0 ? static_cast<double>(source.width()) / map_.w : 0.0),
        sy_(map_.h > 0.0 ? static_cast<double>(source.height()) / map_.h : 0.0) {
  }

  void draw(SDL_Surface* frame, const SDL_Rect& shown, bool cut) {
    for (int y = shown.y; y < shown.y + shown.h; ++y) {
      Uint32* out = row_of(frame, y);
      int first = 0;
      int last = 0;
      // Every pixel the rectangle reaches into at all.
      span(map_, y, -0.5, map_.w + 0.5, -0.5, map_.h + 0.5, shown.x, shown.x + shown.w - 1, first, last);
      if (first > last) {
        continue;
      }
      int inner_first = last + 1;
      int inner_last = last;
      if (!cut) {
        inner(y, first, last, inner_first, inner_last);
      }
      for (int x = first; x < inner_first; ++x) {
        edge(x, y, out[x]);
      }
      if (inner_first <= inner_last) {
        run(y, inner_first, inner_last, out);
      }
      for (int x = std::max(inner_first, inner_last + 1); x <= last; ++x) {
        edge(x, y, out[x]);
      }
    }
  }

 private:
  // Where the picture is read for the rectangle point (qx, qy), in fixed point.
  void source_at(double qx, double qy, std::int32_t& u, std::int32_t& v) const {
    u = static_cast<std::int32_t>(std::llround((qx * sx_ - 0.5) * kOne));
    v = static_cast<std::int32_t>(std::llround((qy * sy_ - 0.5) * kOne));
  }

  // The columns of row y, within [first, last], wholly covered and read with both filter neighbours
  // inside the picture.
  void inner(int y, int first, int last, int& inner_first, int& inner_last) const {
    constexpr double kShy = 1e-6;
    const double lo_x = std::max(0.5, sx_ > 0.0 ? 0.5 / sx_ : 0.5) + kShy;
    const double hi_x = std::min(map_.w - 0.5, sx_ > 0.0 ? (source_.width() - 0.5) / sx_ : 0.0) - kShy;
    const double lo_y = std::max(0.5, sy_ > 0.0 ? 0.5 / sy_ : 0.5) + kShy;
    const double hi_y = std::min(map_.h - 0.5, sy_ > 0.0 ? (source_.height() - 0.5) / sy_ : 0.0) - kShy;
    span(map_, y, lo_x, hi_x, lo_y, hi_y, first, last, inner_first, inner_last);
    // Stepping in fixed point drifts by a fraction of a unit per pixel: the ends are checked as stepped.
    while (inner_first <= inner_last && !readable(y, inner_first, inner_first)) {
      ++inner_first;
    }
    while (inner_first <= inner_last && !readable(y, inner_first, inner_last)) {
      --inner_last;
    }
    if (inner_first > inner_last) {
      inner_first = last + 1;
      inner_last = last;
    }
  }

  void steps(std::int32_t& du, std::int32_t& dv) const {
    du = static_cast<std::int32_t>(std::llround(map_.c * sx_ * kOne));
    dv = static_cast<std::int32_t>(std::llround(map_.s * sy_ * kOne));
  }

  // Where a row's walk through the picture starts at frame column x, and its step per column.
  struct Walk {
    std::int32_t u = 0;
    std::int32_t v = 0;
    std::int32_t du = 0;
    std::int32_t dv = 0;
  };
  Walk walk_from(int x, int y) const {
    double qx = 0.0;
    double qy = 0.0;
    map_.at(x, y, qx, qy);
    Walk w;
    source_at(qx, qy, w.u, w.v);
    steps(w.du, w.dv);
    return w;
  }

  // Whether column x, reached by stepping from column `from`, reads inside the picture.
  bool readable(int y, int from, int x) const {
    const Walk w = walk_from(from, y);
    const std::int64_t uu = w.u + static_cast<std::int64_t>(w.du) * (x - from);
    const std::int64_t vv = w.v + static_cast<std::int64_t>(w.dv) * (x - from);
    const std::int64_t max_u = static_cast<std::int64_t>(source_.width() - 1) << kFraction;
    const std::int64_t max_v = static_cast<std::int64_t>(source_.height() - 1) << kFraction;
    return uu >= 0 && vv >= 0 && uu < max_u && vv < max_v;
  }

  void run(int y, int first, int last, Uint32* out) const {
    Walk w = walk_from(first, y);
    std::int32_t& u = w.u;
    std::int32_t& v = w.v;
    const std::int32_t du = w.du;
    const std::int32_t dv = w.dv;
    int x = first;
#ifdef __SSE2__
    const __m128i alphas = _mm_set1_epi32(static_cast<int>(kAlpha));
    for (; x + 4 <= last + 1; x += 4) {
      const __m128i samples = source_.sample4(u, v, du, dv);
      u += 4 * du;
      v += 4 * dv;
      const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(samples, alphas), alphas));
      if (opaque == 0xFFFF && plain_) {
        // Four opaque pixels, untinted and unfaded, hide what was there.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_andnot_si128(alphas, samples));
        continue;
      }
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(samples, alphas), _mm_setzero_si128())) == 0xFFFF) {
        continue;
      }
      over4_.put(samples, out + x);
    }
#endif
    for (; x <= last; ++x, u += du, v += dv) {
      over_.put(source_.sample(u, v), 255U, out[x]);
    }
  }

  void edge(int x, int y, Uint32& out) const {
    double qx = 0.0;
    double qy = 0.0;
    map_.at(x, y, qx, qy);
    const double cover = std::clamp(std::min(qx, map_.w - qx) + 0.5, 0.0, 1.0) *
                         std::clamp(std::min(qy, map_.h - qy) + 0.5, 0.0, 1.0);
    const auto coverage = static_cast<Uint32>(std::lround(cover * 255.0));
    if (coverage == 0 || !cut_.shows(qx / map_.w, qy / map_.h)) {
      return;
    }
    std::int32_t u = 0;
    std::int32_t v = 0;
    source_at(qx, qy, u, v);
    over_.put(source_.clamped(u, v), coverage, out);
  }

  const Source& source_;
  Mapping map_;
  FillCut cut_;
  Over over_;
#ifdef __SSE2__
  Over4 over4_;
#endif
  bool plain_;
  double sx_;
  double sy_;
};

// The pixels of `frame` inside `clip` that the turn may touch; false for none.
bool shown_pixels(const SDL_Surface* frame, const Turn& turn, const SDL_Rect& clip, SDL_Rect& shown) {
  const SDL_Rect bounds{0, 0, frame->w, frame->h};
  const SDL_Rect reach = turned_pixels(turn);
  SDL_Rect visible{};
  return turn.rect.w > 0.0F && turn.rect.h > 0.0F && SDL_IntersectRect(&reach, &clip, &visible) == SDL_TRUE &&
         SDL_IntersectRect(&visible, &bounds, &shown) == SDL_TRUE;
}

// Whether the fill leaves out any of the picture, so that every pixel must be tested against it.
bool cuts(const Turn& turn) { return turn.method != engine::FillMethod::none && turn.fill < 1.0F; }

}  // namespace

SDL_Rect turned_pixels(const Turn& turn) {
  const Mapping m(turn);
  const double w = m.w * std::fabs(m.c) + m.h * std::fabs(m.s);
  const double h = m.w * std::fabs(m.s) + m.h * std::fabs(m.c);
  const int left = static_cast<int>(std::floor(m.cx - w / 2.0));
  const int top = static_cast<int>(std::floor(m.cy - h / 2.0));
  const int right = static_cast<int>(std::ceil(m.cx + w / 2.0));
  const int bottom = static_cast<int>(std::ceil(m.cy + h / 2.0));
  return {left, top, right - left, bottom - top};
}

void rotate_copy(const PicturePixels& picture, SDL_Surface* frame, const Turn& turn, const SDL_Rect& clip,
                 SDL_Color mod) {
  SDL_Rect shown{};
  if (mod.a == 0 || picture.width <= 0 || picture.height <= 0 || !shown_pixels(frame, turn, clip, shown)) {
    return;
  }
  const PictureSource source(picture);
  Rotator<PictureSource>(source, turn, mod).draw(frame, shown, cuts(turn));
}

void rotate_fill(SDL_Surface* frame, const Turn& turn, const SDL_Rect& clip, SDL_Color colour) {
  SDL_Rect shown{};
  if (colour.a == 0 || !shown_pixels(frame, turn, clip, shown)) {
    return;
  }
  const WhiteSource source;
  Rotator<WhiteSource>(source, turn, colour).draw(frame, shown, cuts(turn));
}

}  // namespace platform
