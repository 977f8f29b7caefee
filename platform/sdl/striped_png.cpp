/*
 * Reads and writes PNG pictures whose deflate stream can be entered at several points.
 * find_stripes walks the chunks and yields a StripedPng once its layout and offsets hold up; the
 * decoding functions index the stream on the strength of those checks. Two of them share
 * inflate_all, which deals stripe numbers to threads through an atomic counter and joins the
 * stripes' Adler-32 values into one for comparison, while decode_stripe runs inflate_stripe
 * directly. A Rows type decides where a row's pixels go and whether decoding goes on.
 * write_striped_png builds the same chunk layout from packed pixels.
 */
#include "platform/sdl/striped_png.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
// PNG keeps flags in the case of these letters: the small s lets decoders skip the chunk, and the
// capital P marks it unsafe to copy.
constexpr std::string_view kStripesChunk = "stRP";
// Chunk lengths above this are invalid in any PNG.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFFU;
constexpr std::size_t kChunkOverhead = 12;  // length, type and CRC
constexpr std::size_t kZlibHeader = 2;
constexpr std::size_t kZlibTrailer = 4;
// Deflate's longest matches make at most this many bytes of each byte of the stream.
constexpr std::size_t kMaxInflateRatio = 1032;

// The caller makes sure that four bytes exist at `at`. Going through unsigned char keeps bytes of
// 0x80 and above from being sign-extended into the higher bits.
std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return (byte(0) << 24U) | (byte(1) << 16U) | (byte(2) << 8U) | byte(3);
}

void append_u32(std::string& out, std::uint32_t value) {
  for (const unsigned shift : {24U, 16U, 8U, 0U}) {
    out.push_back(static_cast<char>((value >> shift) & 0xFFU));
  }
}

std::uint32_t crc_of(std::string_view type_and_data) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(type_and_data.data()), static_cast<uInt>(type_and_data.size())));
}

void append_chunk(std::string& out, std::string_view type, std::string_view data) {
  append_u32(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers type and data but not the length, so it starts from here.
  const std::size_t typed = out.size();
  out.append(type);
  out.append(data);
  append_u32(out, crc_of(std::string_view(out).substr(typed)));
}

// One filter byte and three bytes a pixel: a width of 1080 gives 3241.
std::size_t row_bytes(int width) { return 1 + static_cast<std::size_t>(width) * 3; }

// Rounds up, so the last stripe may be shorter: 1920 rows in stripes of 600 give 2519 / 600 = 4
// stripes, the last of 120 rows.
int stripe_count(int height, int rows_per_stripe) { return (height + rows_per_stripe - 1) / rows_per_stripe; }

bool read_header(std::string_view data, StripedPng& png) {
  if (data.size() != 13) {
    return false;
  }
  const std::uint32_t width = read_u32(data, 0);
  const std::uint32_t height = read_u32(data, 4);
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  // 8-bit RGB, deflate, the one filter method, no interlace.
  if (width < 1 || height < 1 || width > kMaxStripedSide || height > kMaxStripedSide || at(8) != 8 || at(9) != 2 ||
      at(10) != 0 || at(11) != 0 || at(12) != 0) {
    return false;
  }
  png.width = static_cast<int>(width);
  png.height = static_cast<int>(height);
  return true;
}

// Needs the height from IHDR to know how many offsets to expect. The first word is the row count
// and stands where the first stripe's offset would be, so 4 stripes take 16 bytes: one count and
// three offsets. The offsets are only copied here; check_stream compares them with the stream once
// all of it is gathered.
bool read_stripes_chunk(std::string_view data, StripedPng& png) {
  if (png.width == 0 || data.size() < 4) {
    return false;
  }
  const std::uint32_t rows = read_u32(data, 0);
  if (rows < 1 || rows > static_cast<std::uint32_t>(png.height)) {
    return false;
  }
  png.rows_per_stripe = static_cast<int>(rows);
  const int count = stripe_count(png.height, png.rows_per_stripe);
  if (data.size() != 4 * static_cast<std::size_t>(count)) {
    return false;
  }
  png.starts.assign(1, static_cast<std::uint32_t>(kZlibHeader));
  for (int i = 1; i < count; ++i) {
    png.starts.push_back(read_u32(data, 4 * static_cast<std::size_t>(i)));
  }
  return true;
}

// A zlib header for a deflate stream with no preset dictionary, and stripes that begin in order inside it.
bool check_stream(StripedPng& png) {
  const std::string& s = png.stream;
  if (s.size() < kZlibHeader + kZlibTrailer) {
    return false;
  }
  const auto cmf = static_cast<unsigned char>(s[0]);
  const auto flg = static_cast<unsigned char>(s[1]);
  // The two bytes 0x78 0xDA pass: the low nibble 8 is deflate, the high nibble 7 a 32 KB window,
  // 0x78DA = 30938 is 31 x 998, and the dictionary bit 0x20 is clear.
  if ((cmf & 0x0FU) != 8 || (cmf >> 4U) > 7 || ((cmf << 8U) | flg) % 31 != 0 || (flg & 0x20U) != 0) {
    return false;
  }
  const std::size_t end = s.size() - kZlibTrailer;
  // So that a small file cannot have memory made for a picture its stream could never fill.
  if (row_bytes(png.width) * static_cast<std::size_t>(png.height) / kMaxInflateRatio > s.size()) {
    return false;
  }
  for (std::size_t i = 1; i < png.starts.size(); ++i) {
    // Strictly rising offsets below the trailer give each stripe a range of at least one byte
    // inside the stream, which inflate_stripe relies on when it subtracts them.
    if (png.starts[i] <= png.starts[i - 1] || png.starts[i] >= end) {
      return false;
    }
  }
  png.adler = read_u32(s, end);
  return true;
}

// Inflates stripe `index` row by row into rows.at(index, y), handing each to rows.took(index, y, row); its
// Adler-32 in `adler`. False when the data is broken or took refused a row.
template <class Rows>
bool inflate_stripe(const StripedPng& png, int index, Rows& rows, std::uint32_t& adler) {
  const std::size_t last = png.starts.size() - 1;
  const std::size_t begin = png.starts[static_cast<std::size_t>(index)];
  const std::size_t end = static_cast<std::size_t>(index) == last ? png.stream.size() - kZlibTrailer
                                                                 : png.starts[static_cast<std::size_t>(index) + 1];
  z_stream zs{};
  // Negative window bits mean raw deflate: a stripe has no zlib header or trailer of its own, and
  // the first one starts past the header.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
    return false;
  }
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(png.stream.data() + begin));
  zs.avail_in = static_cast<uInt>(end - begin);
  const std::size_t stride = row_bytes(png.width);
  std::vector<Bytef> row(stride);
  const int first = index * png.rows_per_stripe;
  const int rows_end = std::min(png.height, first + png.rows_per_stripe);
  adler = static_cast<std::uint32_t>(adler32(0L, Z_NULL, 0));
  bool ok = true;
  int ret = Z_OK;
  for (int y = first; ok && y < rows_end; ++y) {
    zs.next_out = row.data();
    zs.avail_out = static_cast<uInt>(stride);
    while (zs.avail_out > 0) {
      ret = inflate(&zs, Z_NO_FLUSH);
      // The end of the stream is accepted only if it comes exactly as the row fills. Input that
      // runs out mid-row gives an error code instead of Z_OK, so the loop cannot spin on a short
      // stripe.
      if (ret != Z_OK && !(ret == Z_STREAM_END && zs.avail_out == 0)) {
        ok = false;
        break;
      }
    }
    // Rows are stored unfiltered: any filter is another writer's file, left to the general decoder.
    if (!ok || row[0] != 0) {
      ok = false;
      break;
    }
    // The filter byte is included, as the stream's checksum is taken over the bytes before
    // compression.
    adler = static_cast<std::uint32_t>(adler32(adler, row.data(), static_cast<uInt>(stride)));
    std::uint32_t* to = rows.at(index, y);
    const Bytef* in = row.data() + 1;
    for (int x = 0; x < png.width; ++x, in += 3) {
      // The bytes 12 34 56 (hex) become 0xFF123456, with alpha always opaque.
      to[x] = 0xFF000000U | (static_cast<std::uint32_t>(in[0]) << 16U) | (static_cast<std::uint32_t>(in[1]) << 8U) | in[2];
    }
    ok = rows.took(index, y, to);
  }
  if (ok && static_cast<std::size_t>(index) == last && ret != Z_STREAM_END) {
    // The stream must end with the last row, and with every byte before the trailer.
    Bytef spare = 0;
    // After filling the last row, inflate may not yet have read the end-of-stream code. One spare
    // byte of room lets it go on, and that byte staying unused shows that no further pixels
    // follow.
    zs.next_out = &spare;
    zs.avail_out = 1;
    ok = inflate(&zs, Z_FINISH) == Z_STREAM_END && zs.avail_out == 1;
  }
  if (ok && static_cast<std::size_t>(index) == last) {
    ok = zs.avail_in == 0;
  }
  inflateEnd(&zs);
  return ok;
}

}  // namespace

std::optional<StripedPng> find_stripes(std::string_view file) {
  if (file.size() < kSignature.size() || file.substr(0, kSignature.size()) != kSignature) {
    return std::nullopt;
  }
  StripedPng png;
  bool stripes = false;
  bool in_data = false;
  bool data_done = false;
  std::size_t at = kSignature.size();
  while (true) {
    // `at` never passes the end of the file, so the subtraction cannot wrap; this test in turn
    // keeps the next one, which also takes off the overhead, from wrapping.
    if (file.size() - at < kChunkOverhead) {
      return std::nullopt;
    }
    const std::uint32_t length = read_u32(file, at);
    if (length > kMaxChunkLength || file.size() - at - kChunkOverhead < length) {
      return std::nullopt;
    }
    const std::string_view type = file.substr(at + 4, 4);
    const std::string_view data = file.substr(at + 8, length);
    if (crc_of(file.substr(at + 4, 4 + static_cast<std::size_t>(length))) != read_u32(file, at + 8 + length)) {
      return std::nullopt;
    }
    at += kChunkOverhead + length;
    // A width of 0 stands for "no IHDR yet", which works because read_header refuses a zero width.
    if (png.width == 0 && type != "IHDR") {
      return std::nullopt;
    }
    if (type == "IHDR") {
      if (png.width != 0 || !read_header(data, png)) {
        return std::nullopt;
      }
    } else if (type == kStripesChunk) {
      // The chunk may come once only, and before the pixel data.
      if (stripes || in_data || data_done || !read_stripes_chunk(data, png)) {
        return std::nullopt;
      }
      stripes = true;
    } else if (type == "IDAT") {
      // Most pictures are not striped: they are told from the first IDAT on, unread.
      if (!stripes || data_done) {
        return std::nullopt;
      }
      in_data = true;
      png.stream.append(data);
    } else {
      // The first other chunk after an IDAT closes the run, so a later IDAT is refused. IEND
      // closes it too, which is why data_done holds at the end for any file that had pixel data.
      if (in_data) {
        in_data = false;
        data_done = true;
      }
      // Transparency makes the picture another kind than this reader gives.
      if (type == "tRNS") {
        return std::nullopt;
      }
      if (type == "IEND") {
        break;
      }
    }
  }
  if (!stripes || !data_done || !check_stream(png)) {
    return std::nullopt;
  }
  return png;
}

namespace {

// Rows inflated into their places in a picture's pixels.
struct PixelRows {
  // Threads share this buffer without a lock: each row belongs to one stripe, and each stripe goes
  // to one thread. The pitch counts pixels, not bytes.
  std::uint32_t* out;
  std::size_t pitch;
  std::uint32_t* at(int /*stripe*/, int y) const { return out + static_cast<std::size_t>(y) * pitch; }
  static bool took(int /*stripe*/, int /*y*/, const std::uint32_t* /*row*/) { return true; }
};

// Rows inflated into one row's room of a thread's own, each handed on.
struct HandedRows {
  // Held by reference and called from several threads at once, so the callable must cope with
  // that. It outlives its use because inflate_all joins its helpers before returning.
  const std::function<bool(int, int, const std::uint32_t*)>& take;
  std::vector<std::uint32_t> room;
  std::uint32_t* at(int /*stripe*/, int /*y*/) { return room.data(); }
  bool took(int stripe, int y, const std::uint32_t* row) const { return take(stripe, y, row); }
};

// Inflates every stripe of `png` on up to `threads` threads (the caller's among them), each thread's rows
// going to a Rows from make_rows(); false when a stripe fails or the whole stream's Adler-32 is wrong.
template <class MakeRows>
bool inflate_all(const StripedPng& png, unsigned threads, MakeRows make_rows) {
  const int count = static_cast<int>(png.starts.size());
  std::vector<std::uint32_t> adlers(static_cast<std::size_t>(count));
  // Chars rather than vector<bool>, whose packed bits would make threads working on neighbouring
  // stripes write to the same byte.
  std::vector<char> done(static_cast<std::size_t>(count), 0);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    auto rows = make_rows();
    // Each increment claims a different stripe. Relaxed order is enough for the flag, which only
    // makes the others stop sooner; the joins below make the results visible to the caller.
    for (int i = next++; i < count && !failed.load(std::memory_order_relaxed); i = next++) {
      const bool ok = inflate_stripe(png, i, rows, adlers[static_cast<std::size_t>(i)]);
      done[static_cast<std::size_t>(i)] = ok ? 1 : 0;
      if (!ok) {
        failed.store(true, std::memory_order_relaxed);
      }
    }
  };
  std::vector<std::thread> helpers;
  // With 8 threads and 4 stripes this gives 4, meaning three helpers and the caller; a request for
  // 0 threads counts as 1.
  const unsigned wanted = std::min<unsigned>(std::max(threads, 1U), static_cast<unsigned>(count));
  try {
    while (helpers.size() + 1 < wanted) {
      helpers.emplace_back(work);
    }
  } catch (const std::system_error&) {
    // Fewer threads only take longer.
  }
  // The caller takes stripes as well, so the picture is finished even if no helper could be
  // started.
  work();
  for (std::thread& helper : helpers) {
    helper.join();
  }
  if (failed.load() || std::find(done.begin(), done.end(), 0) != done.end()) {
    return false;
  }
  const std::size_t stride = row_bytes(png.width);
  auto adler = static_cast<uLong>(adler32(0L, Z_NULL, 0));
  // Combining must go in stripe order and needs the byte length of each stripe added, so a short
  // last stripe counts with its real number of rows.
  for (int i = 0; i < count; ++i) {
    const int rows = std::min(png.rows_per_stripe, png.height - i * png.rows_per_stripe);
    adler = adler32_combine(adler, adlers[static_cast<std::size_t>(i)], static_cast<z_off_t>(stride * static_cast<std::size_t>(rows)));
  }
  return adler == png.adler;
}

}  // namespace

// The whole checksum is compared after the last row is written, so `out` can be completely filled
// and the result still false.
bool decode_stripes(const StripedPng& png, std::uint32_t* out, std::size_t pitch, unsigned threads) {
  return inflate_all(png, threads, [&] { return PixelRows{out, pitch}; });
}

// Rows reach `take` before the checksum over all of them is known; treat them as provisional until
// this returns true.
bool decode_stripe_rows(const StripedPng& png, unsigned threads,
                        const std::function<bool(int, int, const std::uint32_t*)>& take) {
  return inflate_all(png, threads, [&] {
    return HandedRows{take, std::vector<std::uint32_t>(static_cast<std::size_t>(png.width))};
  });
}

// The stripe's own Adler-32 is computed but not compared, since the file stores only one value for
// all rows together.
bool decode_stripe(const StripedPng& png, int index, std::uint32_t* out, std::size_t pitch) {
  if (index < 0 || static_cast<std::size_t>(index) >= png.starts.size()) {
    return false;
  }
  std::uint32_t adler = 0;
  PixelRows rows{out, pitch};
  return inflate_stripe(png, index, rows, adler);
}

std::string write_striped_png(int width, int height, const std::uint8_t* rgb, int rows_per_stripe) {
  if (width < 1 || height < 1 || width > kMaxStripedSide || height > kMaxStripedSide || rows_per_stripe < 1) {
    throw std::invalid_argument("a striped PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels in stripes of " + std::to_string(rows_per_stripe) + " rows cannot be made");
  }
  z_stream zs{};
  if (deflateInit(&zs, Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("deflate cannot start");
  }
  std::string stream;
  std::vector<std::uint32_t> starts;
  const std::size_t stride = row_bytes(width);
  std::vector<Bytef> raw;
  std::array<Bytef, 1 << 16> buffer{};
  const int count = stripe_count(height, rows_per_stripe);
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // The previous stripe's flush is complete by now, so the stream's size is where this stripe
      // begins. The first stripe gets no entry, as the reader sets its offset itself.
      starts.push_back(static_cast<std::uint32_t>(stream.size()));
    }
    const int first = i * rows_per_stripe;
    const int rows = std::min(rows_per_stripe, height - first);
    // Zeroing sets each row's filter byte to 0, meaning unfiltered, and the copies below start one
    // byte later to leave it alone. With a width of 2 the stride is 7, and row 1 fills bytes 8 to
    // 13.
    raw.assign(stride * static_cast<std::size_t>(rows), 0);
    for (int r = 0; r < rows; ++r) {
      std::copy_n(rgb + (static_cast<std::size_t>(first + r) * static_cast<std::size_t>(width) * 3), stride - 1,
                  raw.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r) * stride + 1));
    }
    zs.next_in = raw.data();
    zs.avail_in = static_cast<uInt>(raw.size());
    // A full flush ends on a byte boundary and forgets the match history, so the next stripe
    // refers to nothing before it. The last stripe finishes the stream instead, which adds the
    // Adler-32 trailer.
    const int flush = i + 1 == count ? Z_FINISH : Z_FULL_FLUSH;
    int ret = Z_OK;
    // A full buffer may mean that more output is waiting, so deflate is called again until it
    // leaves room; finishing also has to reach Z_STREAM_END.
    do {
      zs.next_out = buffer.data();
      zs.avail_out = static_cast<uInt>(buffer.size());
      ret = deflate(&zs, flush);
      if (ret == Z_STREAM_ERROR) {
        deflateEnd(&zs);
        throw std::runtime_error("deflate failed");
      }
      stream.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - zs.avail_out);
    } while (zs.avail_out == 0 || (flush == Z_FINISH && ret != Z_STREAM_END));
  }
  deflateEnd(&zs);
  std::string header;
  append_u32(header, static_cast<std::uint32_t>(width));
  append_u32(header, static_cast<std::uint32_t>(height));
  // A list of chars keeps the zero bytes, where a plain string literal would end at the first of
  // them.
  header.append({'\x08', '\x02', '\x00', '\x00', '\x00'});
  std::string stripes;
  append_u32(stripes, static_cast<std::uint32_t>(rows_per_stripe));
  for (const std::uint32_t start : starts) {
    append_u32(stripes, start);
  }
  std::string file(kSignature);
  append_chunk(file, "IHDR", header);
  // Must come before IDAT, or find_stripes takes the file for an ordinary PNG.
  append_chunk(file, kStripesChunk, stripes);
  append_chunk(file, "IDAT", stream);
  append_chunk(file, "IEND", {});
  return file;
}

}  // namespace platform
