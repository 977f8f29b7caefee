/*
 * Checks the striped PNG writer, the stripe finder and the threaded decoder against libpng as an
 * independent reader. Generated art goes through the writer, libpng gives the expected pixels, and
 * the finder's result feeds the decoder, whose output must match them pixel for pixel. Damaged
 * copies are made from a good file by patching a chunk and redoing its CRC, which shows whether a
 * fault is caught while finding the stripes or only while decoding. The last test runs a good and
 * a damaged file through the SDL picture loader, from a temporary directory to the finished
 * surface.
 */
#include "platform/sdl/striped_png.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/resources.hpp"
#include "platform/sdl/sdl_pictures.hpp"

namespace {

namespace fs = std::filesystem;

// Art with a gradient, noise and hard edges, so that deflate finds both long matches and literals.
std::vector<std::uint8_t> art(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps at 32 bits, so the fixed seed gives the same noise, and so the
      // same picture, on every run.
      noise = noise * 1103515245U + 12345U;
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
      // Runs from 0 in the top row to 255 in the bottom one; the max keeps a picture one row high
      // from dividing by zero.
      p[0] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
      p[1] = static_cast<std::uint8_t>(x < width / 2 ? 30 : 220);
      p[2] = static_cast<std::uint8_t>((x * 7 + y) % 5 == 0 ? noise >> 24U : 90);
    }
  }
  return rgb;
}

// The file's pixels as any PNG reader gives them (libpng), as 0xFFRRGGBB; empty when libpng refuses it.
std::vector<std::uint32_t> read_with_libpng(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
    return {};
  }
  image.format = PNG_FORMAT_RGB;
  // The size macro reads the format, so the format must be set first. With RGB it comes to three
  // bytes a pixel, and the row stride of 0 below asks for rows without padding.
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return {};
  }
  std::vector<std::uint32_t> pixels(rgb.size() / 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = 0xFF000000U | (std::uint32_t{rgb[i * 3]} << 16U) | (std::uint32_t{rgb[i * 3 + 1]} << 8U) | rgb[i * 3 + 2];
  }
  return pixels;
}

// Big-endian, as PNG stores its numbers. The casts through unsigned char keep a byte of 0x80 or
// more from being sign-extended over the higher bytes.
std::uint32_t read_u32(const std::string& s, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(s[at])} << 24U) | (std::uint32_t{static_cast<unsigned char>(s[at + 1])} << 16U) |
         (std::uint32_t{static_cast<unsigned char>(s[at + 2])} << 8U) | static_cast<unsigned char>(s[at + 3]);
}

void write_u32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFFU);
  }
}

// Where the chunk of `type` starts (its length field) in a PNG file.
std::size_t chunk_at(const std::string& file, const std::string& type) {
  // Chunks follow the 8-byte signature, each with 12 bytes around its data: length, type and CRC.
  // An IHDR at 8 with 13 bytes of data puts the next chunk at 8 + 12 + 13 = 33.
  for (std::size_t at = 8; at + 12 <= file.size(); at += 12 + read_u32(file, at)) {
    if (file.compare(at + 4, 4, type) == 0) {
      return at;
    }
  }
  // This failure does not stop the test, so the caller carries on with offset 0.
  ADD_FAILURE() << "no " << type << " chunk";
  return 0;
}

// Changes a chunk's data with `edit` and writes its CRC anew, so that only what the edit broke is broken.
std::string edited(std::string file, const std::string& type, const std::function<void(std::string&, std::size_t)>& edit) {
  const std::size_t at = chunk_at(file, type);
  // `edit` gets the offset of the chunk's data; the type is the four bytes before it, so data - 1
  // is its last letter. It must leave the file's size and the chunk's length field alone, since
  // both place the CRC below.
  edit(file, at + 8);
  const std::uint32_t length = read_u32(file, at);
  // A PNG CRC covers the type and the data but not the length, hence the start at + 4 and the 4 +
  // length bytes. A renamed chunk therefore gets a matching CRC too.
  write_u32(file, at + 8 + length,
            static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(file.data() + at + 4), 4 + length)));
  return file;
}

TEST(StripedPng, DecodesOnThreadsToThePixelsAnyPngReaderGives) {
  struct Case {
    int width, height, rows_per_stripe;
    unsigned threads;
  };
  // The sizes cover a single pixel, a short last stripe (300 rows by 64 leave 44), a last stripe
  // of one row (513 by 128), one stripe for two threads, and 130 one-row stripes for eight
  // threads.
  const Case cases[] = {{1, 1, 1, 1}, {7, 300, 64, 4}, {200, 513, 128, 3}, {33, 256, 256, 2}, {64, 130, 1, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " / " + std::to_string(c.rows_per_stripe));
    const std::vector<std::uint8_t> rgb = art(c.width, c.height);
    const std::string file = platform::write_striped_png(c.width, c.height, rgb.data(), c.rows_per_stripe);
    const std::vector<std::uint32_t> expected = read_with_libpng(file);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height))
        << "a striped file is a plain PNG to any other reader";
    const std::optional<platform::StripedPng> png = platform::find_stripes(file);
    ASSERT_TRUE(png);
    // Division rounded up: 300 rows by 64 give 363 / 64 = 5 stripes.
    EXPECT_EQ(png->starts.size(), static_cast<std::size_t>((c.height + c.rows_per_stripe - 1) / c.rows_per_stripe));
    // A wider pitch than the picture: rows land where the pitch says, the rest is left alone.
    const std::size_t pitch = static_cast<std::size_t>(c.width) + 3;
    std::vector<std::uint32_t> out(pitch * static_cast<std::size_t>(c.height), 0x12345678U);
    ASSERT_TRUE(platform::decode_stripes(*png, out.data(), pitch, c.threads));
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        ASSERT_EQ(out[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x)],
                  expected[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x)])
            << "at " << x << ", " << y;
      }
      // The first spare column must still hold the fill value, so a row written even one pixel too
      // long shows up here.
      ASSERT_EQ(out[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(c.width)], 0x12345678U);
    }
  }
}

TEST(StripedPng, BrokenOrForeignFilesAreRefused) {
  constexpr int kWidth = 40;
  constexpr int kHeight = 300;
  const std::vector<std::uint8_t> rgb = art(kWidth, kHeight);
  const std::string good = platform::write_striped_png(kWidth, kHeight, rgb.data(), 64);
  const std::size_t stripes = chunk_at(good, "stRP") + 8;
  struct Case {
    const char* what;
    std::string file;
    bool found;  // find_stripes takes it, and only the decode finds the fault
  };
  std::string bad_crc = good;
  // Patched directly and not through `edited`, so the stored CRC stays the old one and no longer
  // matches.
  bad_crc[chunk_at(good, "IDAT") + 20] ^= 0x01;
  // Byte 9 of the IHDR data is the colour type, after width, height and bit depth; 6 means RGB
  // with alpha.
  std::string rgba = edited(good, "IHDR", [](std::string& f, std::size_t data) { f[data + 9] = 6; });
  const Case cases[] = {
      {"not a PNG", std::string(200, 'x'), false},
      {"cut short", good.substr(0, good.size() / 2), false},
      {"a chunk's CRC does not match", bad_crc, false},
      {"another colour type", rgba, false},
      {"no stripes chunk", edited(good, "stRP", [](std::string& f, std::size_t data) { f[data - 1] = 'Q'; }), false},
      {"stripes out of order",
       edited(good, "stRP", [&](std::string& f, std::size_t data) { write_u32(f, data + 8, read_u32(good, stripes + 4) - 1); }),
       false},
      {"a stripe said to start a byte late",
       edited(good, "stRP", [&](std::string& f, std::size_t data) { write_u32(f, data + 8, read_u32(good, stripes + 8) + 1); }),
       true},
      {"a byte of the rows changed",
       edited(good, "IDAT", [](std::string& f, std::size_t data) { f[data + 300] = static_cast<char>(f[data + 300] ^ 0x40); }),
       true},
      {"the stream's checksum changed",
       edited(good, "IDAT", [&](std::string& f, std::size_t data) {
         // The last four bytes of the IDAT data, where a zlib stream keeps its Adler-32 checksum.
         // The rows still inflate to the right bytes, so only a decoder that compares the checksum
         // refuses this file.
         const std::size_t trailer = data + read_u32(good, chunk_at(good, "IDAT")) - 4;
         f[trailer] = static_cast<char>(f[trailer] ^ 0x01);
       }),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<platform::StripedPng> png = platform::find_stripes(c.file);
    ASSERT_EQ(png.has_value(), c.found);
    if (png) {
      std::vector<std::uint32_t> out(static_cast<std::size_t>(kWidth) * kHeight);
      EXPECT_FALSE(platform::decode_stripes(*png, out.data(), kWidth, 4));
    }
  }
}

TEST(StripedPng, SizesNoPictureCanHaveAreRefusedByTheWriter) {
  // Three bytes hold just one pixel, so the writer has to refuse the oversized height before it
  // reads any rows.
  const std::vector<std::uint8_t> rgb(3);
  EXPECT_THROW(platform::write_striped_png(0, 1, rgb.data(), 1), std::invalid_argument);
  EXPECT_THROW(platform::write_striped_png(1, platform::kMaxStripedSide + 1, rgb.data(), 1), std::invalid_argument);
  EXPECT_THROW(platform::write_striped_png(1, 1, rgb.data(), 0), std::invalid_argument);
}

// The display's pictures take a striped file as the whole decode of it; one whose stripes are broken is
// read by the general decoder, which sees the plain PNG it still is.
TEST(StripedPng, PicturesReadStripedFilesAndFallBackWhenTheStripesAreBroken) {
  engine::Log::instance().set_echo(false);
  // The process id keeps test programs running at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("vpnui-striped-" + std::to_string(getpid()));
  fs::create_directories(dir / "ui");
  constexpr int kWidth = 90;
  constexpr int kHeight = 400;
  const std::vector<std::uint8_t> rgb = art(kWidth, kHeight);
  const std::string good = platform::write_striped_png(kWidth, kHeight, rgb.data(), 128);
  const std::string late = edited(good, "stRP", [&](std::string& f, std::size_t data) { write_u32(f, data + 4, read_u32(f, data + 4) + 1); });
  // The finder must still accept the shifted stripe; otherwise the fallback would be reached
  // without the stripe decode ever failing.
  ASSERT_TRUE(platform::find_stripes(late));
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // store reads it.
  std::ofstream(dir / "ui" / "striped.png", std::ios::binary) << good;
  std::ofstream(dir / "ui" / "late.png", std::ios::binary) << late;
  // These pixels serve both files, as the late one differs only in its stRP chunk, which libpng
  // does not need for the picture.
  const std::vector<std::uint32_t> expected = read_with_libpng(good);
  {
    // Destruction runs in reverse order: the pictures go before the renderer they use, and the
    // renderer before the surface it draws into.
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> frame(
        SDL_CreateRGBSurfaceWithFormat(0, 100, 100, 32, SDL_PIXELFORMAT_RGB888), SDL_FreeSurface);
    std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer(SDL_CreateSoftwareRenderer(frame.get()),
                                                                          SDL_DestroyRenderer);
    ASSERT_TRUE(renderer);
    engine::PictureStore store(dir);
    platform::SdlPictures pictures(renderer.get(), store, SDL_PIXELFORMAT_RGB888);
    for (const char* path : {"Texture/UI/striped", "Texture/UI/late"}) {
      SCOPED_TRACE(path);
      const platform::SdlPictures::Picture& picture = pictures.get(path);
      ASSERT_NE(picture.pixels.pixels, nullptr);
      ASSERT_EQ(picture.width, kWidth);
      ASSERT_EQ(picture.height, kHeight);
      EXPECT_TRUE(picture.opaque);
      for (int y = 0; y < kHeight; ++y) {
        // The surface's pitch counts bytes, so the row is found through a byte pointer before it
        // is read as 32-bit pixels.
        const auto* row = reinterpret_cast<const Uint32*>(reinterpret_cast<const Uint8*>(picture.pixels.pixels) +
                                                          static_cast<std::ptrdiff_t>(y) * picture.pixels.pitch);
        for (int x = 0; x < kWidth; ++x) {
          ASSERT_EQ(row[x], expected[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)]) << x << ", " << y;
        }
      }
    }
  }
  fs::remove_all(dir);
  // Empties the shared log, so that messages from this test do not reach a later one that checks
  // it.
  engine::Log::instance().take();
}

}  // namespace
