// The picture codec: every form of PNG a picture may come in decodes to the same 8-bit pixels, a JPEG
// decodes to its colours, a fault of any kind is one line naming it, and a surface written as a PNG reads
// back pixel for pixel.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sdl/picture_codec.hpp"
#include "support/png_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// The 8-bit value every file form below stores, in its own way, for channel `c` at (x, y).
Uint8 sample(int x, int y, int c) { return static_cast<Uint8>((x * 37 + y * 11 + c * 60) & 0xFF); }

// This is libpng's write callback. The pointer libpng hands back is the std::string given to
// png_set_write_fn, so `png_of` and `black_png` build their files in memory.
void append(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// One way of storing the same picture: `png_of` writes it, and `expected` tells what its pixels
// must decode to.
struct PngForm {
  const char* name;
  int color_type;
  int bit_depth;
  bool interlaced;
  // A palette picture's entries carry alpha (tRNS); an RGB picture's first pixel is its transparent colour.
  bool transparency;
};

// A PNG of `form`, 13 x 9 pixels, written by libpng's own row writer so that each form is exactly the one
// named. Palette entry i is (i, 255 - i, 3i), with alpha i when the entries carry alpha; pixel (x, y) of a
// palette picture is entry sample(x, y, 0).
std::string png_of(const PngForm& form) {
  // Neither side is a multiple of eight, the size of the Adam7 pattern, so an interlaced file also
  // has blocks cut off at the right and bottom edges.
  constexpr int kWidth = 13;
  constexpr int kHeight = 9;
  std::string bytes;
  // With no error handlers given, and no setjmp here, a libpng fault while writing ends the whole
  // program and not just this test.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &bytes, append, nullptr);
  png_set_IHDR(png, info, kWidth, kHeight, form.bit_depth, form.color_type,
               form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(256);
  std::vector<png_byte> alphas(256);
  for (int i = 0; i < 256; ++i) {
    // The blue value wraps round at 256: entry 100 has 300 - 256 = 44. The cast does this, and
    // `expected` makes the same cast.
    palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(3 * i)};
    alphas[i] = static_cast<png_byte>(i);
  }
  png_color_16 key{};
  // The transparent colour is (0, 60, 120). No other pixel of the 13 x 9 picture has red 0, since
  // x * 37 + y * 11 reaches neither 256 nor 512 exactly, so just the first pixel turns
  // transparent.
  key.red = sample(0, 0, 0);
  key.green = sample(0, 0, 1);
  key.blue = sample(0, 0, 2);
  if (form.color_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, palette.data(), 256);
    if (form.transparency) {
      png_set_tRNS(png, info, alphas.data(), 256, nullptr);
    }
  } else if (form.transparency) {
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  // The palette and the transparency must be set before this call, because it writes the chunks
  // that stand ahead of the image data.
  png_write_info(png, info);
  // A palette picture has one channel, the entry's index, so the loops below store sample(x, y, 0)
  // as the index without a case of their own.
  const int channels = png_get_channels(png, info);
  const int bytes_per_sample = form.bit_depth == 16 ? 2 : 1;
  std::vector<std::vector<png_byte>> rows(kHeight, std::vector<png_byte>(kWidth * channels * bytes_per_sample));
  std::vector<png_bytep> row_pointers;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < channels; ++c) {
        // The offset is in bytes. In a 16-bit RGB row, channel 1 of pixel 2 begins at (2 * 3 + 1)
        // * 2 = 14.
        const int at = (x * channels + c) * bytes_per_sample;
        if (form.bit_depth == 16) {
          // Off 257 v by a little, so that only scaling by 257 with rounding gives v back.
          const unsigned wide = std::min(65535U, sample(x, y, c) * 257U + 100U);
          // PNG stores 16-bit samples with the high byte first. For v = 200 the sample is 51500,
          // whose high byte is 201, while 51500 / 257 rounds to 200; a decoder that just drops the
          // low byte is caught. For v = 255 the cap at 65535 keeps the sum from overflowing two
          // bytes.
          rows[y][at] = static_cast<png_byte>(wide >> 8U);
          rows[y][at + 1] = static_cast<png_byte>(wide & 0xFFU);
        } else {
          rows[y][at] = sample(x, y, c);
        }
      }
    }
    // `rows` got its full size at the start and does not grow, so these pointers stay good until
    // the image is written.
    row_pointers.push_back(rows[y].data());
  }
  // This call makes all the passes of an interlaced picture itself, which is why whole rows are
  // enough for both kinds.
  png_write_image(png, row_pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// The RGBA a form's pixel (x, y) must decode to.
SDL_Color expected(const PngForm& form, int x, int y) {
  // Depending on the form, this is the grey level, the red value or the palette index.
  const Uint8 v0 = sample(x, y, 0);
  switch (form.color_type) {
    case PNG_COLOR_TYPE_GRAY:
      return {v0, v0, v0, 255};
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return {v0, v0, v0, sample(x, y, 1)};
    case PNG_COLOR_TYPE_PALETTE:
      // At (1, 0) the index is 37, so the colour is (37, 218, 111), with alpha 37 if the entries
      // carry alpha and 255 if not.
      return {v0, static_cast<Uint8>(255 - v0), static_cast<Uint8>(3 * v0), form.transparency ? v0 : Uint8{255}};
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return {v0, sample(x, y, 1), sample(x, y, 2), sample(x, y, 3)};
    default:
      return {v0, sample(x, y, 1), sample(x, y, 2), static_cast<Uint8>(form.transparency && x == 0 && y == 0 ? 0 : 255)};
  }
}

// The bytes are read in the order R, G, B and perhaps A, so this fits surfaces laid out as RGB24
// or RGBA32 and no others. Rows are stepped by the pitch, as SDL may pad them.
SDL_Color pixel_of(const SDL_Surface& s, int x, int y) {
  const Uint8* p = static_cast<const Uint8*>(s.pixels) + static_cast<std::ptrdiff_t>(y) * s.pitch +
                   static_cast<std::ptrdiff_t>(x) * s.format->BytesPerPixel;
  return {p[0], p[1], p[2], s.format->BytesPerPixel == 4 ? p[3] : Uint8{255}};
}

TEST(PictureCodec, EveryFormOfPngDecodesToItsEightBitPixels) {
  const PngForm forms[] = {
      {"rgb", PNG_COLOR_TYPE_RGB, 8, false, false},
      {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
      {"grey", PNG_COLOR_TYPE_GRAY, 8, false, false},
      {"grey_alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
      {"palette", PNG_COLOR_TYPE_PALETTE, 8, false, false},
      {"palette_with_alpha", PNG_COLOR_TYPE_PALETTE, 8, false, true},
      {"rgb_transparent_colour", PNG_COLOR_TYPE_RGB, 8, false, true},
      {"rgb_16_bit", PNG_COLOR_TYPE_RGB, 16, false, false},
      {"rgba_16_bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
      {"rgb_interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
  };
  for (const PngForm& form : forms) {
    SCOPED_TRACE(form.name);
    const platform::DecodedPicture decoded = platform::decode_picture(png_of(form));
    ASSERT_TRUE(decoded.surface) << decoded.fault;
    const SDL_Surface& s = *decoded.surface;
    ASSERT_EQ(s.w, 13);
    ASSERT_EQ(s.h, 9);
    // The colour type's alpha bit does not cover transparency kept beside the pixels, in palette
    // entries or as a transparent colour, so that is asked for separately.
    const bool alpha = (form.color_type & PNG_COLOR_MASK_ALPHA) != 0 || form.transparency;
    EXPECT_EQ(s.format->format, alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
    for (int y = 0; y < s.h; ++y) {
      for (int x = 0; x < s.w; ++x) {
        const SDL_Color want = expected(form, x, y);
        const SDL_Color got = pixel_of(s, x, y);
        // As ints the channels print as numbers when they differ. The extra parentheses keep the
        // commas inside the braces from splitting the macro's arguments.
        ASSERT_EQ((std::vector<int>{got.r, got.g, got.b, got.a}), (std::vector<int>{want.r, want.g, want.b, want.a}))
            << "at " << x << ", " << y;
      }
    }
  }
}

// A 32 x 32 JPEG of four solid quarters, red, green, blue and white (grey levels alone when `grey`).
std::string jpeg_of(bool grey) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The standard handler ends the program on an error, so there is nothing to check after the
  // calls below.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // Starting from null, libjpeg allocates the buffer itself and may replace it as it grows. The
  // pointer and size are final only after jpeg_finish_compress, and the buffer is then ours to
  // free.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 32;
  info.image_height = 32;
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults are chosen from the input colour space, so that has to be set first; the quality
  // comes after, or it would be overwritten.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  const unsigned char quarters[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  std::vector<unsigned char> row(32 * 3);
  while (info.next_scanline < 32) {
    for (int x = 0; x < 32; ++x) {
      // The index is two for the lower half plus one for the right half: row 20, column 5 gives 1
      // * 2 + 0 = 2, which is blue.
      const unsigned char* colour = quarters[(info.next_scanline / 16) * 2 + x / 16];
      for (int c = 0; c < info.input_components; ++c) {
        // The four grey levels are 0 and 100 in the upper half, 50 and 150 in the lower.
        row[x * info.input_components + c] = grey ? static_cast<unsigned char>(x / 16 * 100 + info.next_scanline / 16 * 50) : colour[c];
      }
    }
    JSAMPROW rows[] = {row.data()};
    // Writing the line also advances next_scanline, which is what ends the loop.
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

TEST(PictureCodec, JpegsDecodeToRgbOfTheirColours) {
  const platform::DecodedPicture colour = platform::decode_picture(jpeg_of(false));
  ASSERT_TRUE(colour.surface) << colour.fault;
  EXPECT_EQ(colour.surface->format->format, SDL_PIXELFORMAT_RGB24);
  // Each point is the middle of its quarter, away from the edges where JPEG mixes neighbouring
  // colours. The tolerance below allows for what the lossy coding changes.
  const struct {
    int x, y, r, g, b;
  } points[] = {{8, 8, 255, 0, 0}, {24, 8, 0, 255, 0}, {8, 24, 0, 0, 255}, {24, 24, 255, 255, 255}};
  for (const auto& p : points) {
    const SDL_Color got = pixel_of(*colour.surface, p.x, p.y);
    EXPECT_NEAR(got.r, p.r, 6) << "at " << p.x << ", " << p.y;
    EXPECT_NEAR(got.g, p.g, 6) << "at " << p.x << ", " << p.y;
    EXPECT_NEAR(got.b, p.b, 6) << "at " << p.x << ", " << p.y;
  }
  const platform::DecodedPicture grey = platform::decode_picture(jpeg_of(true));
  ASSERT_TRUE(grey.surface) << grey.fault;
  const SDL_Color level = pixel_of(*grey.surface, 24, 24);
  // The lower right quarter was written as 100 + 50 = 150.
  EXPECT_NEAR(level.r, 150, 3);
  EXPECT_EQ(level.r, level.g) << "grey levels become equal R, G, B";
  EXPECT_EQ(level.r, level.b);
}

// A black grey-level PNG of `width` x `height`; with `header_only`, its header alone.
std::string black_png(png_uint_32 width, png_uint_32 height, bool header_only = false) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &bytes, append, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // This writes the signature and the header chunk. With `header_only` the file ends here, with
  // neither image data nor an end chunk.
  png_write_info(png, info);
  if (!header_only) {
    // A new vector is all zeros, which is black, and the same row serves for every line, so even
    // the large pictures need little memory.
    std::vector<png_byte> row(width);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return bytes;
}

TEST(PictureCodec, BrokenOrHugePicturesAreRefusedWithTheirFault) {
  const std::string png = png_of({"rgb", PNG_COLOR_TYPE_RGB, 8, false, false});
  const std::string jpeg = jpeg_of(false);
  // The two oversized pictures are two pixels on their other side, so it is the length of a side
  // that is refused and not the area; 4097 is one past the limit.
  const struct {
    const char* name;
    std::string bytes;
    const char* fault;
  } cases[] = {
      {"empty", "", "not a PNG or JPEG picture"},
      {"text", "<html>busy</html>", "not a PNG or JPEG picture"},
      {"PNG cut short", png.substr(0, png.size() / 2), ""},
      {"PNG header only", black_png(13, 9, true), ""},
      {"JPEG cut in its header", jpeg.substr(0, 40), ""},
      {"JPEG without a picture", std::string("\xff\xd8\xff\xd9", 4), ""},
      {"PNG too wide", black_png(5000, 2), "a 5000 x 2 picture is larger than 4096 pixels a side"},
      {"PNG too tall", black_png(2, 4097), "a 2 x 4097 picture is larger than 4096 pixels a side"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::DecodedPicture decoded = platform::decode_picture(c.bytes);
    EXPECT_FALSE(decoded.surface);
    EXPECT_FALSE(decoded.fault.empty());
    EXPECT_EQ(decoded.fault.find('\n'), std::string::npos) << decoded.fault;
    // A case without a text of its own leaves the wording open and is held to the checks above: no
    // surface, and a fault that is a single line.
    if (*c.fault != '\0') {
      EXPECT_EQ(decoded.fault, c.fault);
    }
  }
}

class PngWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two test programs running at once from sharing the folder, which
    // TearDown of either would delete.
    dir = fs::temp_directory_path() / ("vpnui-codec-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(PngWriteTest, ASurfaceWrittenReadsBackPixelForPixel) {
  const struct {
    const char* name;
    Uint32 format;
    bool alpha;
  } cases[] = {
      {"frame without alpha", SDL_PIXELFORMAT_RGB888, false},
      {"pixels with alpha", SDL_PIXELFORMAT_ARGB8888, true},
      {"another layout, converted", SDL_PIXELFORMAT_BGR24, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The picture is always drawn in this one layout of four bytes a pixel, so it can be stored as
    // whole Uint32 values, and is converted to the case's own layout afterwards.
    test_png::Surface art(SDL_CreateRGBSurfaceWithFormat(0, 21, 17, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(art);
    for (int y = 0; y < art->h; ++y) {
      for (int x = 0; x < art->w; ++x) {
        *reinterpret_cast<Uint32*>(static_cast<Uint8*>(art->pixels) + y * art->pitch + x * 4) =
            SDL_MapRGBA(art->format, sample(x, y, 0), sample(x, y, 1), sample(x, y, 2), c.alpha ? sample(x, y, 3) : 255);
      }
    }
    const test_png::Surface surface(SDL_ConvertSurfaceFormat(art.get(), c.format, 0));
    ASSERT_TRUE(surface);
    const fs::path file = dir / "shot.png";
    // The cases share one file name, so the later ones also write over a file that is already
    // there.
    platform::write_png(*surface, file);
    const test_png::Surface back = test_png::load(file);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->w, 21);
    ASSERT_EQ(back->h, 17);
    for (int y = 0; y < back->h; ++y) {
      for (int x = 0; x < back->w; ++x) {
        // `pixel_of` gives alpha 255 for a file of three channels, so cases without alpha hold
        // whether or not the file stores an opaque alpha.
        const SDL_Color got = pixel_of(*back, x, y);
        ASSERT_EQ((std::vector<int>{got.r, got.g, got.b, got.a}),
                  (std::vector<int>{sample(x, y, 0), sample(x, y, 1), sample(x, y, 2), c.alpha ? sample(x, y, 3) : 255}))
            << "at " << x << ", " << y;
      }
    }
  }
}

TEST_F(PngWriteTest, AFileThatCannotBeWrittenIsAnErrorNamingIt) {
  const test_png::Surface surface(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGB888));
  const fs::path file = dir / "no-such-folder" / "shot.png";
  // Only PictureWriteError is caught; any other exception leaves the test body, and GoogleTest
  // reports it as a failure.
  try {
    platform::write_png(*surface, file);
    FAIL() << "written to a missing folder";
  } catch (const platform::PictureWriteError& e) {
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
