#include "platform/sdl/picture_runs.hpp"

#include <algorithm>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace platform {

namespace {

// The first run of `run`'s row that reaches past column `begin`; `last` ends the row's runs.
const ColourRun* first_reaching(const ColourRun* run, const ColourRun* last, int begin) {
  // A row holds a few dozen runs at most, so a walk finds it as fast as a search would.
  while (run + 1 < last && run->end <= begin) {
    ++run;
  }
  return run;
}

// Runs are mostly a dozen pixels or two, so each is stored a vector of pixels at a time, its last store
// reaching past the run into the next, which is written after it; only where a store would pass the end of
// what is asked are pixels written one by one.
template <int kStep, class Store>
[[gnu::always_inline]] inline void fill_runs(const ColourRun* run, int begin, int end, Uint32* out, Store store) {
  Uint32* at = out;
  Uint32* const stop = out + (end - begin);
  while (at < stop) {
    Uint32* const until = out + (std::min(end, static_cast<int>(run->end)) - begin);
    for (; at + kStep <= until; at += kStep) {
      store(at, run->colour);
    }
    if (at < until && at + kStep <= stop) {
      store(at, run->colour);
      at = until;
    }
    for (; at < until; ++at) {
      *at = run->colour;
    }
    ++run;
  }
}

#ifdef __x86_64__
// fill_runs eight pixels a store, written out: a store function of that target is not inlined into it.
[[gnu::target("avx")]] void fill_runs_wide(const ColourRun* run, int begin, int end, Uint32* out) {
  Uint32* at = out;
  Uint32* const stop = out + (end - begin);
  while (at < stop) {
    Uint32* const until = out + (std::min(end, static_cast<int>(run->end)) - begin);
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(run->colour));
    for (; at + 8 <= until; at += 8) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), colour);
    }
    if (at < until && at + 8 <= stop) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), colour);
      at = until;
    }
    for (; at < until; ++at) {
      *at = run->colour;
    }
    ++run;
  }
}

bool wide_wanted = true;

bool wide_stores() {
  static const bool has = __builtin_cpu_supports("avx") != 0;
  return has && wide_wanted;
}
#endif

}  // namespace

bool set_wide_fills(bool wanted) {
#ifdef __x86_64__
  wide_wanted = wanted;
  return wide_stores();
#else
  static_cast<void>(wanted);
  return false;
#endif
}

void PictureRuns::expand(int y, int begin, int end, Uint32* out) const {
  const ColourRun* run = first_reaching(runs.data() + starts[static_cast<std::size_t>(y)],
                                        runs.data() + starts[static_cast<std::size_t>(y) + 1], begin);
#ifdef __x86_64__
  if (wide_stores()) {
    fill_runs_wide(run, begin, end, out);
    return;
  }
#endif
#ifdef __SSE2__
  fill_runs<4>(run, begin, end, out, [](Uint32* at, Uint32 colour) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_set1_epi32(static_cast<int>(colour)));
  });
#else
  fill_runs<1>(run, begin, end, out, [](Uint32* at, Uint32 colour) { *at = colour; });
#endif
}

bool PictureRuns::append(const Uint32* pixels, std::size_t pitch, int rows, std::size_t most_runs) {
  const std::size_t runs_before = runs.size();
  const std::size_t rows_before = starts.size();
  for (int y = 0; y < rows; ++y) {
    const Uint32* row = pixels + static_cast<std::size_t>(y) * pitch;
    for (int x = 0; x < width;) {
      const Uint32 colour = row[x];
      int end = x + 1;
      while (end < width && row[end] == colour) {
        ++end;
      }
      if (runs.size() - runs_before == most_runs) {
        runs.resize(runs_before);
        starts.resize(rows_before);
        return false;
      }
      runs.push_back({end, colour});
      x = end;
    }
    starts.push_back(static_cast<std::uint32_t>(runs.size()));
  }
  return true;
}

void PictureRuns::append(const PictureRuns& more) {
  const auto offset = static_cast<std::uint32_t>(runs.size());
  runs.insert(runs.end(), more.runs.begin(), more.runs.end());
  for (std::size_t y = 1; y < more.starts.size(); ++y) {
    starts.push_back(offset + more.starts[y]);
  }
}

std::vector<Uint32> expand_all(const PictureRuns& runs) {
  const auto width = static_cast<std::size_t>(runs.width);
  std::vector<Uint32> pixels(width * static_cast<std::size_t>(runs.height()));
  for (int y = 0; y < runs.height(); ++y) {
    runs.expand(y, 0, runs.width, pixels.data() + static_cast<std::size_t>(y) * width);
  }
  return pixels;
}

std::optional<PictureRuns> runs_of(const Uint32* pixels, int width, int height, std::size_t pitch) {
  PictureRuns made;
  made.width = width;
  const std::size_t most = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / kPixelsPerRun;
  if (width <= 0 || height <= 0 || !made.append(pixels, pitch, height, most)) {
    return std::nullopt;
  }
  made.runs.shrink_to_fit();
  return made;
}

}  // namespace platform
