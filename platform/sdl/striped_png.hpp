// Striped PNG: an ordinary 8-bit RGB PNG whose rows can also be decoded on several threads at once. The
// build writes its large opaque pictures (full-screen backgrounds) this way, since inflating one 1080 x 1920
// background on one thread takes longer than the rest of the first frame's drawing.
//
// The file's rows are unfiltered, and its deflate stream is cut by full flushes into stripes of a fixed
// number of rows, so that each stripe inflates on its own. A private ancillary chunk "stRP" before the
// first IDAT says where: its rows per stripe, then the offset in the zlib stream (the IDAT data end to
// end) at which each stripe after the first begins, all big-endian 32-bit. "stRP" is unsafe to copy, so
// an editor that changes the pixels drops it; any other reader sees a plain PNG.
//
// The reader checks what a PNG decoder checks (signature, chunk CRCs, the header, the stream's Adler-32
// over every row) and refuses anything else: another colour type, a filtered row, a stripe that does not
// inflate to exactly its rows within its own bytes. A refused file is left to the general decoder, which
// reads it as the plain PNG it is, or reports why it cannot. Uses zlib only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Where the stripes of a striped PNG lie in its bytes.
struct StripedPng {
  int width = 0;
  int height = 0;
  int rows_per_stripe = 0;
  /// The IDAT data end to end: the zlib stream.
  std::string stream;
  /// The offset in `stream` of each stripe's deflate data, the first just after the zlib header.
  std::vector<std::uint32_t> starts;
  /// The stream's Adler-32 of all rows as they inflate (filter bytes included).
  std::uint32_t adler = 0;
};

/// Most pixels along either side of a striped picture.
inline constexpr int kMaxStripedSide = 16384;

/// The stripes of `file` (a whole PNG file's bytes), or none when it is no striped 8-bit RGB PNG or its
/// chunks are broken.
std::optional<StripedPng> find_stripes(std::string_view file);

/// Inflates every row of `png` into `out` (`png.height` rows `pitch` pixels apart, at least `png.width`
/// wide) as 0xFFRRGGBB, on up to `threads` threads (the caller's among them). False, with `out` partly
/// written, when a stripe's data is broken.
bool decode_stripes(const StripedPng& png, std::uint32_t* out, std::size_t pitch, unsigned threads);

/// Inflates every row of `png` as decode_stripes does, but hands each row, `png.width` pixels 0xFFRRGGBB,
/// to `take(stripe, y, row)` on the thread that inflated it, rather than keeping it: the rows of a stripe
/// come in order, and `row` is valid during the call only. False when a stripe's data is broken or `take`
/// returned false, which stops the decode soon after.
bool decode_stripe_rows(const StripedPng& png, unsigned threads,
                        const std::function<bool(int stripe, int y, const std::uint32_t* row)>& take);

/// Inflates stripe `index` of `png` into its rows of `out`, laid out as decode_stripes lays the whole
/// picture: rows of a stripe let go of and wanted again. False when the stripe's data is broken.
bool decode_stripe(const StripedPng& png, int index, std::uint32_t* out, std::size_t pitch);

/// A striped PNG of `width` x `height` pixels from `rgb` (three bytes a pixel, rows packed), stripes of
/// `rows_per_stripe` rows, deflated at the highest level. Throws std::invalid_argument for sizes outside
/// 1..kMaxStripedSide or a stripe of no rows.
std::string write_striped_png(int width, int height, const std::uint8_t* rgb, int rows_per_stripe);

}  // namespace platform
