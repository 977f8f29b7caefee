#include "platform/sdl/sdl_pictures.hpp"

#include <png.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csetjmp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/bounded_file.hpp"
#include "platform/sdl/picture_codec.hpp"
#include "platform/sdl/striped_png.hpp"

namespace platform {
namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

const Uint8* row_of(const SDL_Surface* s, int y) {
  return static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
}

// Pictures decode to bytes R, G, B (and A); these are the layouts worth a loop of their own, since
// SDL's general conversion takes several milliseconds for a full-screen picture.
bool is_rgb24(const SDL_Surface* s) { return s->format->format == SDL_PIXELFORMAT_RGB24; }
bool is_rgba32(const SDL_Surface* s) { return s->format->format == SDL_PIXELFORMAT_RGBA32; }

bool all_opaque(const SDL_Surface* s) {
  if (s->format->Amask == 0) {
    return true;
  }
  if (s->format->BytesPerPixel != 4) {
    return false;
  }
  const Uint32 mask = s->format->Amask;
  for (int y = 0; y < s->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(row_of(s, y));
    for (int x = 0; x < s->w; ++x) {
      if ((row[x] & mask) != mask) {
        return false;
      }
    }
  }
  return true;
}

// Decoded bytes R, G, B (A) as a 32-bit pixel of the frame's formats, alpha in the top byte (opaque for
// RGB888, whose top byte is unused).
template <int Step, bool Alpha>
Uint32 pixel_of(const Uint8* in) {
  const Uint32 alpha = Alpha ? in[3] : 0xFFU;
  return (alpha << 24U) | (static_cast<Uint32>(in[0]) << 16U) | (static_cast<Uint32>(in[1]) << 8U) | in[2];
}

// One loop per byte layout with its step fixed, so that a full-screen picture converts in a straight pass.
template <int Step, bool Alpha>
void convert_rows(const SDL_Surface* s, void* pixels, int pitch) {
  for (int y = 0; y < s->h; ++y) {
    const Uint8* in = row_of(s, y);
    auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
    for (int x = 0; x < s->w; ++x) {
      out[x] = pixel_of<Step, Alpha>(in + static_cast<std::ptrdiff_t>(x) * Step);
    }
  }
}

// Where output pixel `i` of `to` samples an input of `from` pixels, in 16.16 fixed point, pixel centres
// aligned as SDL's linear stretch aligns them; clamped so that the right-hand neighbour exists.
std::vector<std::uint32_t> sample_points(int from, int to) {
  std::vector<std::uint32_t> points(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / static_cast<double>(to);
  const double last = static_cast<double>(std::max(0, from - 1));
  for (int i = 0; i < to; ++i) {
    const double at = std::clamp((static_cast<double>(i) + 0.5) * step - 0.5, 0.0, last);
    points[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(std::lround(at * 65536.0));
  }
  return points;
}

// a and b mixed channel by channel, `weight` in 1/256ths of b; two channels at a time, each in 16 bits.
Uint32 mix(Uint32 a, Uint32 b, Uint32 weight) {
  constexpr Uint32 kPairs = 0x00FF00FFU;
  const Uint32 keep = 256U - weight;
  const Uint32 red_blue = (((a & kPairs) * keep + (b & kPairs) * weight) >> 8U) & kPairs;
  const Uint32 alpha_green = ((((a >> 8U) & kPairs) * keep + ((b >> 8U) & kPairs) * weight) >> 8U) & kPairs;
  return red_blue | (alpha_green << 8U);
}

// The picture filtered linearly to width x height straight from its decoded bytes: no full-size 32-bit
// copy is made, which for a full-screen picture in a small window costs more than the filtering.
template <int Step, bool Alpha>
void scale_rows(const SDL_Surface* s, void* pixels, int pitch, int width, int height) {
  const std::vector<std::uint32_t> xs = sample_points(s->w, width);
  const std::vector<std::uint32_t> ys = sample_points(s->h, height);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t fy = ys[static_cast<std::size_t>(y)];
    const int y0 = static_cast<int>(fy >> 16U);
    const Uint8* upper = row_of(s, y0);
    const Uint8* lower = row_of(s, std::min(y0 + 1, s->h - 1));
    const Uint32 wy = (fy >> 8U) & 0xFFU;
    auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t fx = xs[static_cast<std::size_t>(x)];
      const int x0 = static_cast<int>(fx >> 16U);
      const int x1 = std::min(x0 + 1, s->w - 1);
      const Uint32 wx = (fx >> 8U) & 0xFFU;
      const Uint32 top = mix(pixel_of<Step, Alpha>(upper + x0 * Step), pixel_of<Step, Alpha>(upper + x1 * Step), wx);
      const Uint32 bottom = mix(pixel_of<Step, Alpha>(lower + x0 * Step), pixel_of<Step, Alpha>(lower + x1 * Step), wx);
      out[x] = mix(top, bottom, wy);
    }
  }
}

// The byte layouts with loops of their own; others go through SDL's general conversion.
enum class Layout { rgb, rgba_to_xrgb, rgba, other };

Layout layout_of(const SDL_Surface* s, Uint32 format) {
  const bool to_xrgb = format == SDL_PIXELFORMAT_RGB888;
  if (is_rgb24(s) && to_xrgb) {
    return Layout::rgb;
  }
  if (is_rgba32(s) && to_xrgb) {
    return Layout::rgba_to_xrgb;
  }
  if (is_rgba32(s) && format == SDL_PIXELFORMAT_ARGB8888) {
    return Layout::rgba;
  }
  return Layout::other;
}

// Writes the picture in `format` (RGB888 or ARGB8888) to `pixels`; false when SDL cannot convert it.
bool convert_into(const SDL_Surface* s, Uint32 format, void* pixels, int pitch) {
  switch (layout_of(s, format)) {
    case Layout::rgb:
      convert_rows<3, false>(s, pixels, pitch);
      return true;
    case Layout::rgba_to_xrgb:
      convert_rows<4, false>(s, pixels, pitch);
      return true;
    case Layout::rgba:
      convert_rows<4, true>(s, pixels, pitch);
      return true;
    case Layout::other:
      break;
  }
  return SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, format, pixels, pitch) == 0;
}

// Writes the picture in `format`, filtered linearly to `width` x `height`, to `pixels`; false when SDL
// cannot convert it.
bool scale_into(const SDL_Surface* s, Uint32 format, int width, int height, void* pixels, int pitch) {
  switch (layout_of(s, format)) {
    case Layout::rgb:
      scale_rows<3, false>(s, pixels, pitch, width, height);
      return true;
    case Layout::rgba_to_xrgb:
      scale_rows<4, false>(s, pixels, pitch, width, height);
      return true;
    case Layout::rgba:
      scale_rows<4, true>(s, pixels, pitch, width, height);
      return true;
    case Layout::other:
      break;
  }
  const SurfacePtr full(SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, format));
  const SurfacePtr to(SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, pitch, format));
  return full && to && convert_into(s, format, full->pixels, full->pitch) &&
         SDL_SoftStretchLinear(full.get(), nullptr, to.get(), nullptr) == 0;
}

// Writes the picture in `format` at `width` x `height` (its own size, or filtered to that) to `pixels`.
bool fill(const SDL_Surface* s, Uint32 format, int width, int height, void* pixels, int pitch) {
  return width == s->w && height == s->h ? convert_into(s, format, pixels, pitch)
                                         : scale_into(s, format, width, height, pixels, pitch);
}

// Pictures are kept at a scale below 1 only; at or above it, at their own size.
float kept_scale(float scale) { return scale > 0.0F && scale < 1.0F ? scale : 1.0F; }

int kept_size(int size, float scale) {
  return std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * scale)));
}

// The file a picture kept at `scale` is decoded from, and the scale of that file's pixels to the picture's
// own: at half the design size or less, the half-size rendering the build puts beside it (NAME@half.png),
// when there is one, which is a quarter of the pixels to decode and drawn from the art rather than
// filtered down.
struct FileAtScale {
  std::filesystem::path file;
  float scale = 1.0F;
};

FileAtScale file_for(std::string_view path, const std::filesystem::path& file, float scale) {
  if (scale > 0.5F || path.starts_with("Map/")) {
    return {file, 1.0F};
  }
  std::filesystem::path half = file;
  half.replace_filename(file.stem().string() + "@half.png");
  std::error_code ec;
  if (std::filesystem::is_regular_file(half, ec)) {
    return {std::move(half), 0.5F};
  }
  return {file, 1.0F};
}

// A PNG file's rows read by libpng one by one into a picture's pixels, for files whose rows need no
// conversion beyond widening to 32 bits: 8-bit RGB without transparency or interlacing, the form the build writes
// full-screen backgrounds in. Decoding whole first would hold a full-size copy (6 MiB for a background at
// 1080x1920) beside the picture being made. libpng reports a fault by a long jump, so each call into it is
// made in a frame that holds nothing to destroy.
class PngRows {
 public:
  explicit PngRows(const std::string& bytes)
      : bytes_(bytes), png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, this, on_error, nullptr)) {
    if (png_ != nullptr) {
      info_ = png_create_info_struct(png_);
      png_set_read_fn(png_, this, on_read);
    }
  }
  ~PngRows() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
  PngRows(const PngRows&) = delete;
  PngRows& operator=(const PngRows&) = delete;

  /// Whether the file is a PNG whose rows can be read in place; false for any other file, which the
  /// general decoder then reads (and reports, when it is broken).
  bool plain_rgb() {
    if (png_ == nullptr || info_ == nullptr || bytes_.size() < 8 || png_sig_cmp(as_bytes(bytes_.data()), 0, 8) != 0 ||
        !read_info()) {
      return false;
    }
    return png_get_color_type(png_, info_) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png_, info_) == 8 &&
           png_get_interlace_type(png_, info_) == PNG_INTERLACE_NONE && png_get_valid(png_, info_, PNG_INFO_tRNS) == 0;
  }
  int width() const { return static_cast<int>(png_get_image_width(png_, info_)); }
  int height() const { return static_cast<int>(png_get_image_height(png_, info_)); }

  /// Sets up reading the rows one by one; false, with error() saying why, when the data is broken.
  bool begin_rows() {
    // Each row comes as bytes R, G, B and is widened by read_row: a straight loop costs a fraction of
    // libpng's own byte swap and filler, which take about half the decode of a full-screen background.
    row_.resize(static_cast<std::size_t>(width()) * 3);
    if (setjmp(png_jmpbuf(png_)) != 0) {
      return false;
    }
    png_read_update_info(png_, info_);
    return true;
  }
  /// Reads the next row into `row` as width() 32-bit pixels 0xFFRRGGBB (RGB888 with its unused byte set,
  /// as the general conversion writes it); false, with error() saying why, when the data is broken.
  bool read_row(Uint32* row) {
    if (!read_file_row()) {
      return false;
    }
    const png_byte* in = row_.data();
    for (int x = 0; x < width(); ++x, in += 3) {
      row[x] = 0xFF000000U | (static_cast<Uint32>(in[0]) << 16U) | (static_cast<Uint32>(in[1]) << 8U) | in[2];
    }
    return true;
  }
  const char* error() const { return error_.data(); }

 private:
  static png_const_bytep as_bytes(const char* data) { return reinterpret_cast<png_const_bytep>(data); }
  bool read_file_row() {
    if (setjmp(png_jmpbuf(png_)) != 0) {
      return false;
    }
    png_read_row(png_, row_.data(), nullptr);
    return true;
  }
  bool read_info() {
    if (setjmp(png_jmpbuf(png_)) != 0) {
      return false;
    }
    png_read_info(png_, info_);
    return true;
  }
  static void on_read(png_structp png, png_bytep out, png_size_t size) {
    auto* self = static_cast<PngRows*>(png_get_io_ptr(png));
    if (size > self->bytes_.size() - self->at_) {
      png_error(png, "the file ends early");
    }
    std::memcpy(out, self->bytes_.data() + self->at_, size);
    self->at_ += size;
  }
  [[noreturn]] static void on_error(png_structp png, png_const_charp message) {
    auto* self = static_cast<PngRows*>(png_get_error_ptr(png));
    std::snprintf(self->error_.data(), self->error_.size(), "%s", message);
    png_longjmp(png, 1);
  }
  const std::string& bytes_;
  std::size_t at_ = 0;
  png_structp png_;
  png_infop info_ = nullptr;
  std::array<char, 160> error_{};
  // One row as the file holds it; a member, since a long jump out of libpng destroys nothing on its way.
  std::vector<png_byte> row_;
};

// Memory for a picture of `width` x `height` 32-bit pixels, left as it comes: every pixel is written by
// the decode. No memory when it cannot be had, `fault` saying so.
OwnPixels allocate(int width, int height, bool opaque, std::string& fault) {
  OwnPixels made;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  made.memory.reset(new (std::nothrow) Uint32[count]);
  if (!made.memory) {
    fault = "no memory for " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return {};
  }
  made.width = width;
  made.height = height;
  made.pitch = width * 4;
  made.opaque = opaque;
  return made;
}

// The picture `rows` reads, opaque in RGB888, its rows read in place; no memory when the file's data is
// broken, `fault` saying why. A picture whose every row is one colour (a background's vertical gradient)
// is kept one pixel wide, as a column drawn stretched across: its rows are read into one row's room until
// one of them is not one colour, and the rows read so far are then filled in.
OwnPixels read_plain_rows(PngRows& rows, std::string& fault) {
  const int width = rows.width();
  const int height = rows.height();
  std::vector<Uint32> row(static_cast<std::size_t>(width));
  std::vector<Uint32> column;
  column.reserve(static_cast<std::size_t>(height));
  if (!rows.begin_rows()) {
    fault = rows.error();
    return {};
  }
  while (static_cast<int>(column.size()) < height) {
    if (!rows.read_row(row.data())) {
      fault = rows.error();
      return {};
    }
    if (std::any_of(row.begin() + 1, row.end(), [&row](Uint32 p) { return p != row.front(); })) {
      break;
    }
    column.push_back(row.front());
  }
  const bool is_column = width > 1 && static_cast<int>(column.size()) == height;
  OwnPixels made = allocate(is_column ? 1 : width, height, true, fault);
  if (!made.memory) {
    return {};
  }
  made.column = is_column;
  const auto row_at = [&made](std::size_t y) { return made.memory.get() + y * static_cast<std::size_t>(made.width); };
  for (std::size_t y = 0; y < column.size(); ++y) {
    std::fill_n(row_at(y), made.width, column[y]);
  }
  if (!made.column) {
    std::copy(row.begin(), row.end(), row_at(column.size()));
    for (std::size_t y = column.size() + 1; y < static_cast<std::size_t>(height); ++y) {
      if (!rows.read_row(row_at(y))) {
        fault = rows.error();
        return {};
      }
    }
  }
  return made;
}

// Threads a striped picture is inflated on: a few stripes each at 1080 x 1920, more only contend.
constexpr unsigned kStripeThreads = 4;

// A striped picture kept at its own size, inflated on several threads: as runs when its rows are few runs
// of one colour (no png then), else in a mapping of its own so that the pages of stripes let go of can be
// given back, the decode made again for it. Empty pixels when the file is no such PNG or its stripes are
// broken (the general decoder then reads it), or, `fault` saying so, when there is no memory for it.
struct StripedPixels {
  OwnPixels pixels;
  std::shared_ptr<const StripedPng> png;
  std::size_t bytes = 0;
};

// A striped picture's rows as runs, made stripe by stripe on the threads that inflate it, with no pixels
// kept; none when a stripe holds more than one run per kPixelsPerRun pixels (the decode stops then) or the
// data is broken, `busy` telling which.
std::optional<PictureRuns> striped_runs(const StripedPng& png, unsigned threads, bool& busy) {
  std::vector<PictureRuns> stripes(png.starts.size());
  for (PictureRuns& r : stripes) {
    r.width = png.width;
  }
  std::atomic<bool> too_many{false};
  const auto width = static_cast<std::size_t>(png.width);
  const bool whole = decode_stripe_rows(png, threads, [&](int stripe, int /*y*/, const std::uint32_t* row) {
    PictureRuns& runs = stripes[static_cast<std::size_t>(stripe)];
    const int rows = std::min(png.rows_per_stripe, png.height - stripe * png.rows_per_stripe);
    const std::size_t most = static_cast<std::size_t>(rows) * width / kPixelsPerRun;
    if (too_many.load(std::memory_order_relaxed) || !runs.append(row, width, 1, most - runs.runs.size())) {
      too_many.store(true, std::memory_order_relaxed);
      return false;
    }
    return true;
  });
  busy = too_many.load();
  if (!whole) {
    return std::nullopt;
  }
  PictureRuns made;
  made.width = png.width;
  std::size_t count = 0;
  for (const PictureRuns& r : stripes) {
    count += r.runs.size();
  }
  made.runs.reserve(count);
  made.starts.reserve(static_cast<std::size_t>(png.height) + 1);
  for (const PictureRuns& r : stripes) {
    made.append(r);
  }
  return made;
}

StripedPixels read_striped_pages(const std::string& bytes, float factor, std::string& fault) {
  std::optional<StripedPng> png = find_stripes(bytes);
  if (!png || kept_size(png->width, factor) != png->width || kept_size(png->height, factor) != png->height) {
    return {};
  }
  const unsigned threads = std::min(kStripeThreads, std::max(1U, std::thread::hardware_concurrency()));
  bool busy = false;
  if (std::optional<PictureRuns> runs = striped_runs(*png, threads, busy)) {
    StripedPixels made;
    made.pixels.runs = std::make_shared<const PictureRuns>(std::move(*runs));
    made.pixels.width = png->width;
    made.pixels.height = png->height;
    made.pixels.opaque = true;
    return made;
  }
  if (!busy) {
    return {};
  }
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pixels = static_cast<std::size_t>(png->width) * static_cast<std::size_t>(png->height) * 4;
  const std::size_t size = (pixels + page - 1) / page * page;
  void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) {
    fault = "no memory for " + std::to_string(png->width) + " x " + std::to_string(png->height) + " pixels";
    return {};
  }
  StripedPixels made;
  made.pixels.memory = std::shared_ptr<Uint32[]>(static_cast<Uint32*>(at), [size](Uint32* p) { munmap(p, size); });
  made.pixels.width = png->width;
  made.pixels.height = png->height;
  made.pixels.pitch = png->width * 4;
  made.pixels.opaque = true;
  if (!decode_stripes(*png, made.pixels.memory.get(), static_cast<std::size_t>(png->width), threads)) {
    return {};
  }
  png->stream.shrink_to_fit();
  made.png = std::make_shared<const StripedPng>(std::move(*png));
  made.bytes = size;
  return made;
}

// A picture file's bytes as a picture kept at `factor` of the file's size (never above it), in
// `opaque_format` when every pixel is opaque, else ARGB8888. A plain RGB file kept at its own size is
// read row by row straight into the picture, with no decoded copy (6 MiB for a background at 1080 x
// 1920) beside it. No memory when the bytes cannot be decoded, `fault` saying why.
OwnPixels make_pixels(const std::string& bytes, float factor, Uint32 opaque_format, std::string& fault) {
  if (opaque_format == SDL_PIXELFORMAT_RGB888) {
    if (StripedPixels striped = read_striped_pages(bytes, factor, fault); !striped.pixels.empty() || !fault.empty()) {
      return std::move(striped.pixels);
    }
    PngRows rows(bytes);
    if (rows.plain_rgb() && kept_size(rows.width(), factor) == rows.width() &&
        kept_size(rows.height(), factor) == rows.height()) {
      return read_plain_rows(rows, fault);
    }
  }
  const DecodedPicture decoding = decode_picture(bytes);
  const CodecSurface& decoded = decoding.surface;
  if (!decoded) {
    fault = decoding.fault;
    return {};
  }
  const bool opaque = all_opaque(decoded.get());
  const Uint32 format = opaque ? opaque_format : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
  OwnPixels made = allocate(kept_size(decoded->w, factor), kept_size(decoded->h, factor), opaque, fault);
  if (made.memory && !fill(decoded.get(), format, made.width, made.height, made.memory.get(), made.pitch)) {
    fault = SDL_GetError();
    return {};
  }
  return made;
}

// Pixels of a picture below which it is kept as pixels whatever its rows: a second form is not worth it.
constexpr int kRunsAtLeast = 128 * 128;

// The form `made` is kept in: as runs when its rows are few runs of one colour (a card, a ring, a
// button's flat face), unless it is small or a map tile (a moving map draws each tile in ever new parts,
// straight from its pixels).
OwnPixels kept_form(std::string_view path, OwnPixels made) {
  if (!made.memory || made.column || made.width * made.height < kRunsAtLeast || path.starts_with("Map/")) {
    return made;
  }
  std::optional<PictureRuns> runs =
      runs_of(made.memory.get(), made.width, made.height, static_cast<std::size_t>(made.pitch) / 4);
  if (runs) {
    made.runs = std::make_shared<const PictureRuns>(std::move(*runs));
    made.memory.reset();
    made.pitch = 0;
  }
  return made;
}

// Notes where each row of a picture with alpha shows anything, so that draws skip the rest.
void note_shown(SdlPictures::Picture& picture) {
  if (picture.opaque || !picture.pixels.readable()) {
    return;
  }
  picture.shown = std::make_shared<const std::vector<RowSpan>>(shown_spans(picture.pixels));
  picture.pixels.shown = picture.shown->data();
}

// A plain memory picture over `made`'s memory.
SdlPictures::Picture adopt(OwnPixels made) {
  SdlPictures::Picture picture;
  picture.width = made.width;
  picture.height = made.height;
  picture.opaque = made.opaque;
  picture.column = made.column;
  picture.pixels = {made.memory.get(), made.pitch, made.width, made.height, made.opaque};
  picture.pixels.runs = made.runs.get();
  picture.memory = std::move(made.memory);
  picture.runs = std::move(made.runs);
  note_shown(picture);
  return picture;
}

bool is_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

}  // namespace

PicturesAhead::PicturesAhead(engine::PictureStore& store, const std::vector<std::string>& paths, float scale,
                             Uint32 opaque_format)
    : scale_(kept_scale(scale)), opaque_format_(opaque_format) {
  std::vector<std::pair<std::string, FileAtScale>> files;
  for (const std::string& path : paths) {
    const engine::PictureStore::Source source = store.resolve(path);
    if (!source.file.empty()) {
      files.emplace_back(path, file_for(path, source.file, scale_));
    }
  }
  prepared_ = std::async(std::launch::async, [files = std::move(files), scale = scale_, opaque_format] {
    // SDL keeps a thread's error text in storage it frees only for threads it made itself.
    struct ErrorTextRelease {
      ~ErrorTextRelease() { SDL_TLSCleanup(); }
    } const release;
    std::vector<std::pair<std::string, OwnPixels>> prepared;
    for (const auto& [path, file] : files) {
      try {
        std::string fault;
        OwnPixels made = kept_form(
            path, make_pixels(engine::read_bounded_file(file.file), scale / file.scale, opaque_format, fault));
        if (!made.empty()) {
          prepared.emplace_back(path, std::move(made));
        }
      } catch (const engine::FileReadError&) {
        // Left to the display's own decode, which reports it.
      }
    }
    return prepared;
  });
}

PicturesAhead::~PicturesAhead() {
  if (prepared_.valid()) {
    prepared_.wait();
  }
}

OwnPixels PicturesAhead::take(std::string_view path, float scale, Uint32 opaque_format) {
  if (!waited_) {
    done_ = prepared_.get();
    waited_ = true;
  }
  if (kept_scale(scale) != scale_ || opaque_format != opaque_format_) {
    return {};
  }
  for (auto& [name, made] : done_) {
    if (name == path && !made.empty()) {
      return std::move(made);
    }
  }
  return {};
}

SdlPictures::SdlPictures(SDL_Renderer* renderer, engine::PictureStore& store, Uint32 opaque_format, float scale)
    : renderer_(renderer),
      store_(store),
      opaque_format_(opaque_format),
      // The canvas draws pictures itself only into RGB888 frames (can_blend_into); into others even the
      // software renderer copies textures.
      as_pixels_(is_software(renderer) && opaque_format == SDL_PIXELFORMAT_RGB888),
      scale_(kept_scale(scale)) {}

SdlPictures::~SdlPictures() { evict_all(); }

void SdlPictures::evict_all() {
  for (auto& [path, kept] : pictures_) {
    if (kept.picture.texture != nullptr) {
      SDL_DestroyTexture(kept.picture.texture);
    }
  }
  pictures_.clear();
  tile_use_.clear();
  for (auto& [path, sizes] : scaled_) {
    drop(sizes);
  }
  scaled_.clear();
  spans_.clear();
}

const std::vector<RowSpan>& SdlPictures::opaque_spans(std::string_view path) {
  std::string key(path);
  if (const auto it = spans_.find(key); it != spans_.end()) {
    return it->second;
  }
  const Picture& picture = get(path, PictureReach::none());
  std::vector<RowSpan> spans;
  if (pictures_.find(key)->second.stripes.png) {
    // Striped pictures are opaque throughout, and may hold none of their rows now.
    spans.assign(static_cast<std::size_t>(picture.height), RowSpan{0, picture.width});
  } else if (picture.pixels.readable()) {
    spans = platform::opaque_spans(picture.pixels);
  }
  return spans_.emplace(std::move(key), std::move(spans)).first->second;
}

const SdlPictures::Picture* SdlPictures::at_size(std::string_view path, int width, int height) {
  if (!as_pixels_ || width <= 0 || height <= 0) {
    return nullptr;
  }
  if (const Picture& own = get(path); own.column || (own.width == width && own.height == height)) {
    // A column is drawn stretched from its one pixel a row, never as a copy at a size.
    return own.missing() || own.column ? nullptr : &own;
  }
  ScaledSizes& sizes = scaled_[std::string(path)];
  ++size_asks_;
  // Counted in the draws that ask for the picture: one hidden for a while (under another page) has not
  // been still meanwhile.
  if (sizes.last_draw != draws_ || sizes.draws == 0) {
    sizes.last_draw = draws_;
    ++sizes.draws;
  }
  const auto same = std::find_if(sizes.sizes.begin(), sizes.sizes.end(),
                                 [&](const Scaled& s) { return s.width == width && s.height == height; });
  if (same == sizes.sizes.end()) {
    Scaled& oldest = *std::min_element(sizes.sizes.begin(), sizes.sizes.end(),
                                       [](const Scaled& a, const Scaled& b) { return a.used < b.used; });
    if (oldest.width != 0 && oldest.last_draw + kSteadyDraws > sizes.draws) {
      // More sizes than are kept, each soon given up for the next: copies would each serve a draw or two.
      sizes.changing_until = sizes.draws + kSteadyDraws;
      for (Scaled& s : sizes.sizes) {
        s.picture = {};
      }
    }
    oldest = Scaled{width, height, 1, size_asks_, sizes.draws, {}};
    return nullptr;
  }
  Scaled& scaled = *same;
  scaled.used = size_asks_;
  if (scaled.last_draw != sizes.draws) {
    scaled.last_draw = sizes.draws;
    ++scaled.draws_asked;
  }
  if (sizes.draws < sizes.changing_until) {
    return nullptr;
  }
  if (scaled.picture.missing() && scaled.draws_asked >= kCopyDraws) {
    const Picture& original = get(path);
    if (!original.pixels.readable()) {
      return nullptr;
    }
    scaled.picture = scale_picture(original, width, height);
    scaled.draws_asked = 0;
  }
  return scaled.picture.missing() ? nullptr : &scaled.picture;
}

void SdlPictures::drop(ScaledSizes& sizes) { sizes = ScaledSizes{}; }

SdlPictures::Picture SdlPictures::scale_picture(const Picture& original, int width, int height) {
  const Uint32 format = original.opaque ? opaque_format_ : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
  std::string fault;
  OwnPixels made = allocate(width, height, original.opaque, fault);
  if (!made.memory) {
    return {};
  }
  // Runs are drawn from pixels of their own for the copy, which is made once for many draws.
  std::vector<Uint32> expanded;
  const Uint32* pixels = original.pixels.pixels;
  int pitch = original.pixels.pitch;
  if (original.runs) {
    expanded = expand_all(*original.runs);
    pixels = expanded.data();
    pitch = original.width * 4;
  }
  const SurfacePtr from(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Uint32*>(pixels), original.width,
                                                           original.height, 32, pitch, format));
  const SurfacePtr to(SDL_CreateRGBSurfaceWithFormatFrom(made.memory.get(), width, height, 32, made.pitch, format));
  if (!from || !to || SDL_SoftStretchLinear(from.get(), nullptr, to.get(), nullptr) != 0) {
    return {};
  }
  return adopt(std::move(made));
}

const SdlPictures::Picture& SdlPictures::get(std::string_view path, PictureReach reach) {
  std::string key(path);
  const bool tile = path.starts_with("Map/");
  if (tile) {
    tile_use_[key] = ++uses_;
  }
  auto it = pictures_.find(key);
  const bool loaded = it == pictures_.end();
  if (loaded) {
    it = pictures_.emplace(key, load(path)).first;
  }
  it->second.asked = draws_;
  bring_in(path, it->second, reach);
  if (tile && loaded) {
    // The tile just loaded is the one used last, so it stays.
    evict_old_tiles();
    return pictures_.find(key)->second.picture;
  }
  return it->second.picture;
}

const SdlPictures::Picture& SdlPictures::with_pixels(std::string_view path) {
  get(path);
  Picture& picture = pictures_.find(std::string(path))->second.picture;
  if (picture.runs) {
    const auto width = static_cast<std::size_t>(picture.width);
    std::shared_ptr<Uint32[]> memory(new Uint32[width * static_cast<std::size_t>(picture.height)]);
    for (int y = 0; y < picture.height; ++y) {
      picture.runs->expand(y, 0, picture.width, memory.get() + static_cast<std::size_t>(y) * width);
    }
    picture.pixels.pixels = memory.get();
    picture.pixels.pitch = picture.width * 4;
    picture.pixels.runs = nullptr;
    picture.memory = std::move(memory);
    picture.runs.reset();
  }
  return picture;
}

void SdlPictures::bring_in(std::string_view path, Kept& kept, const PictureReach& reach) {
  Stripes& stripes = kept.stripes;
  if (!stripes.png) {
    return;
  }
  const int height = kept.picture.height;
  int first = 0;
  int end = height;
  if (!reach.all) {
    if (reach.height <= 0 || reach.until <= reach.from) {
      return;
    }
    // A row more each side for the samples of a picture drawn at another size.
    constexpr int kMargin = 2;
    const double rows_per_row = static_cast<double>(height) / static_cast<double>(reach.height);
    first = std::clamp(static_cast<int>(std::floor((reach.from - reach.top) * rows_per_row)) - kMargin, 0, height);
    end = std::clamp(static_cast<int>(std::ceil((reach.until - reach.top) * rows_per_row)) + kMargin, 0, height);
  }
  const int rows = stripes.png->rows_per_stripe;
  for (int i = first / rows; i * rows < end; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (stripes.held[at] == 0) {
      // The stream decoded whole once already; it fails again only if memory is corrupt.
      if (!decode_stripe(*stripes.png, i, kept.picture.memory.get(), static_cast<std::size_t>(kept.picture.width))) {
        store_.report_unreadable(path, "stripe " + std::to_string(i) + " no longer inflates");
      }
      stripes.held[at] = 1;
    }
    stripes.read[at] = draws_;
  }
}

template <typename LetGo>
void SdlPictures::let_go_of(Kept& kept, LetGo let_go) {
  Stripes& stripes = kept.stripes;
  if (!stripes.png) {
    return;
  }
  // Marked 2 while being let go of, so that only runs of stripes that hold one are given back.
  bool any = false;
  for (std::size_t i = 0; i < stripes.held.size(); ++i) {
    if (stripes.held[i] == 1 && let_go(i)) {
      stripes.held[i] = 2;
      any = true;
    }
  }
  if (!any) {
    return;
  }
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t stripe_bytes =
      static_cast<std::size_t>(stripes.png->rows_per_stripe) * static_cast<std::size_t>(kept.picture.pixels.pitch);
  auto* base = reinterpret_cast<char*>(kept.picture.memory.get());
  for (std::size_t i = 0; i < stripes.held.size();) {
    if (stripes.held[i] == 1) {
      ++i;
      continue;
    }
    bool fresh = false;
    std::size_t j = i;
    for (; j < stripes.held.size() && stripes.held[j] != 1; ++j) {
      fresh = fresh || stripes.held[j] == 2;
      stripes.held[j] = 0;
    }
    // Pages shared with a stripe still held stay.
    const std::size_t begin = (i * stripe_bytes + page - 1) / page * page;
    const std::size_t end = j == stripes.held.size() ? stripes.bytes : j * stripe_bytes / page * page;
    if (fresh && end > begin) {
      // Should the system refuse, the pages only stay in use.
      madvise(base + begin, end - begin, MADV_DONTNEED);
    }
    i = j;
  }
}

void SdlPictures::end_draw() {
  std::vector<std::string> unasked;
  for (auto& entry : pictures_) {
    // A plain reference, not a structured binding: older compilers refuse to capture those.
    Kept& kept = entry.second;
    if (kept.asked + kKeptDraws <= draws_) {
      unasked.push_back(entry.first);
    }
    let_go_of(kept, [&](std::size_t i) {
      const std::uint64_t read = kept.stripes.read[i];
      return read == kNeverRead || read + kStripeDraws <= draws_;
    });
  }
  for (const std::string& path : unasked) {
    forget(path);
  }
  ++draws_;
}

void SdlPictures::settle() {
  for (auto& [path, kept] : pictures_) {
    let_go_of(kept, [](std::size_t) { return true; });
  }
}

int SdlPictures::rows_held(std::string_view path) const {
  const auto it = pictures_.find(std::string(path));
  if (it == pictures_.end()) {
    return 0;
  }
  const Kept& kept = it->second;
  if (!kept.stripes.png) {
    return kept.picture.height;
  }
  int rows = 0;
  for (std::size_t i = 0; i < kept.stripes.held.size(); ++i) {
    if (kept.stripes.held[i] != 0) {
      const int first = static_cast<int>(i) * kept.stripes.png->rows_per_stripe;
      rows += std::min(kept.stripes.png->rows_per_stripe, kept.picture.height - first);
    }
  }
  return rows;
}

void SdlPictures::forget(const std::string& path) {
  if (const auto it = pictures_.find(path); it != pictures_.end()) {
    if (it->second.picture.texture != nullptr) {
      SDL_DestroyTexture(it->second.picture.texture);
    }
    pictures_.erase(it);
  }
  if (const auto it = scaled_.find(path); it != scaled_.end()) {
    drop(it->second);
    scaled_.erase(it);
  }
  spans_.erase(path);
  tile_use_.erase(path);
}

void SdlPictures::evict_old_tiles() {
  while (tile_use_.size() > kMaxMapTiles) {
    auto oldest = tile_use_.begin();
    for (auto it = tile_use_.begin(); it != tile_use_.end(); ++it) {
      if (it->second < oldest->second) {
        oldest = it;
      }
    }
    forget(std::string(oldest->first));
  }
}

SdlPictures::Kept SdlPictures::load(std::string_view path) {
  const engine::PictureStore::Source source = store_.resolve(path);
  if (source.file.empty()) {
    return {};
  }
  if (as_pixels_) {
    return load_pixels(path, source.file);
  }
  std::string bytes;
  try {
    bytes = engine::read_bounded_file(source.file);
  } catch (const engine::FileReadError& e) {
    store_.report_unreadable(path, e.what());
    return {};
  }
  const DecodedPicture decoding = decode_picture(bytes);
  const CodecSurface& decoded = decoding.surface;
  if (!decoded) {
    store_.report_unreadable(path, decoding.fault);
    return {};
  }
  Picture picture;
  picture.opaque = all_opaque(decoded.get());
  picture.width = decoded->w;
  picture.height = decoded->h;
  const Uint32 format = picture.opaque ? opaque_format_ : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
  picture.texture = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, picture.width, picture.height);
  if (picture.texture == nullptr) {
    store_.report_unreadable(path, SDL_GetError());
    return {};
  }
  // Uploaded from a buffer that is dropped at once.
  const int pitch = picture.width * 4;
  std::vector<Uint8> buffer(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(picture.height));
  if (!convert_into(decoded.get(), format, buffer.data(), pitch) ||
      SDL_UpdateTexture(picture.texture, nullptr, buffer.data(), pitch) != 0) {
    store_.report_unreadable(path, SDL_GetError());
    SDL_DestroyTexture(picture.texture);
    return {};
  }
  SDL_SetTextureScaleMode(picture.texture, SDL_ScaleModeLinear);
  return {picture, 0, {}};
}

SdlPictures::Kept SdlPictures::load_pixels(std::string_view path, const std::filesystem::path& file) {
  // A picture made ahead is already in its final form.
  if (ahead_ != nullptr) {
    if (OwnPixels made = ahead_->take(path, scale_, opaque_format_); !made.empty()) {
      return {adopt(std::move(made)), 0, {}};
    }
  }
  // A small window keeps the picture at its scale, filtered once here.
  const FileAtScale at_scale = file_for(path, file, scale_);
  std::string bytes;
  try {
    bytes = engine::read_bounded_file(at_scale.file);
  } catch (const engine::FileReadError& e) {
    store_.report_unreadable(path, e.what());
    return {};
  }
  std::string fault;
  if (opaque_format_ == SDL_PIXELFORMAT_RGB888) {
    if (StripedPixels striped = read_striped_pages(bytes, scale_ / at_scale.scale, fault); !striped.pixels.empty()) {
      Kept kept{adopt(std::move(striped.pixels)), 0, {}};
      if (!striped.png) {
        return kept;
      }
      const std::size_t count = striped.png->starts.size();
      kept.stripes = {std::move(striped.png), striped.bytes, std::vector<char>(count, 1),
                      std::vector<std::uint64_t>(count, kNeverRead)};
      return kept;
    }
    if (!fault.empty()) {
      store_.report_unreadable(path, fault);
      return {};
    }
  }
  OwnPixels made = kept_form(path, make_pixels(bytes, scale_ / at_scale.scale, opaque_format_, fault));
  if (made.empty()) {
    store_.report_unreadable(path, fault);
    return {};
  }
  return {adopt(std::move(made)), 0, {}};
}

}  // namespace platform
