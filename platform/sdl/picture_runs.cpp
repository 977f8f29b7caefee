#include "platform/sdl/picture_runs.hpp"

#include <algorithm>

namespace platform {

void PictureRuns::expand(int y, int begin, int end, Uint32* out) const {
  const ColourRun* run = runs.data() + starts[static_cast<std::size_t>(y)];
  const ColourRun* const last = runs.data() + starts[static_cast<std::size_t>(y) + 1];
  // A row holds a few dozen runs at most, so a walk finds the first as fast as a search would.
  while (run + 1 < last && run->end <= begin) {
    ++run;
  }
  int at = begin;
  while (at < end) {
    const int until = std::min(end, static_cast<int>(run->end));
    std::fill(out + (at - begin), out + (until - begin), run->colour);
    at = until;
    ++run;
  }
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
