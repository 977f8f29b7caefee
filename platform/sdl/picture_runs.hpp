// An opaque picture kept as runs of one colour, row by row, rather than as pixels: a full-screen
// background of soft gradients (a few dozen runs a row) takes a few hundred kilobytes so, against 8 MiB of
// pixels at 1080 x 1920, and a draw fills its spans straight from the runs. A picture whose rows change
// colour every few pixels stays pixels (runs_of refuses it). Internal to the SDL backend.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

/// One colour from the end of the run before it (or the row's start) up to column `end`, exclusive.
struct ColourRun {
  std::int32_t end = 0;
  Uint32 colour = 0;
};

/// The rows of a picture `width` pixels wide as runs: row y is runs[starts[y]] up to runs[starts[y + 1]],
/// in order, the last ending at `width`.
struct PictureRuns {
  int width = 0;
  std::vector<std::uint32_t> starts{0};
  std::vector<ColourRun> runs;

  int height() const { return static_cast<int>(starts.size()) - 1; }
  /// Writes the columns [begin, end) of row `y` to out[0 .. end - begin); both must lie in the picture.
  void expand(int y, int begin, int end, Uint32* out) const;
  /// Appends `rows` rows of `pixels` (rows `pitch` pixels apart, `width` wide); false, with nothing
  /// appended, when they take more than `most_runs` runs.
  bool append(const Uint32* pixels, std::size_t pitch, int rows, std::size_t most_runs);
  /// Appends the rows of `more` (as wide) after these.
  void append(const PictureRuns& more);
  /// Bytes the runs take.
  std::size_t bytes() const { return starts.capacity() * sizeof(std::uint32_t) + runs.capacity() * sizeof(ColourRun); }
};

/// Runs at most one in this many pixels of a picture kept as runs: its runs then take a third of the
/// memory its pixels would, and a row is filled in spans of six pixels or more on average. The buttons'
/// faces (seven to eleven pixels a run at 1080 x 1920, five to seven at half that) are kept as runs so.
inline constexpr std::size_t kPixelsPerRun = 6;

/// Fills runs eight pixels a store where the processor can (AVX, found at run time), else four;
/// `set_wide_fills(false)` keeps them at four, so that tests can compare the two. Returns whether they now
/// fill eight at a time.
bool set_wide_fills(bool wanted);

/// Every row of `runs` as pixels, rows `runs.width` apart: for the rare draw that needs a picture's pixels
/// at once (turned, or copied at another size).
std::vector<Uint32> expand_all(const PictureRuns& runs);

/// `pixels` (`height` rows `pitch` pixels apart, `width` wide) as runs, or none when they take more than
/// one run per kPixelsPerRun pixels.
std::optional<PictureRuns> runs_of(const Uint32* pixels, int width, int height, std::size_t pitch);

}  // namespace platform
