// Rewrites a PNG in place with its rows unfiltered and deflated at the highest level. The program decodes
// such a file in well under the time of the filtered rows rsvg-convert writes (undoing the filters costs
// more than inflating the bytes they save), and for smooth art the file is often smaller as well. The
// pixels stay as they were: 8-bit RGB, or RGBA where the picture has alpha. An opaque picture of at least
// two stripes' rows is written striped (platform/sdl/striped_png.hpp), so that the program inflates it on
// several threads; not one whose every row is one colour, which the program keeps as a single column.
//   vpnui_repack_png <file.png>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sdl/striped_png.hpp"

namespace {

// Rows a stripe holds: a full-screen background at 1080 x 1920 makes 15 stripes, enough for every thread
// the program inflates them on to finish at about the same time.
constexpr int kStripeRows = 128;

struct Picture {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  bool alpha = false;
  std::vector<png_byte> pixels;
};

Picture read_picture(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
    throw std::runtime_error(file + ": cannot read the picture: " + image.message);
  }
  Picture picture;
  picture.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = picture.alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) {
    const std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error(file + ": cannot decode the picture: " + message);
  }
  return picture;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

[[noreturn]] void write_failed(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

void write_picture(const std::string& file, const Picture& picture) {
  const std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
  if (!out) {
    throw std::runtime_error(file + ": cannot be written");
  }
  std::string fault;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &fault, write_failed, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error(file + ": cannot start writing");
  }
  const png_size_t stride = static_cast<png_size_t>(picture.width) * (picture.alpha ? 4U : 3U);
  std::vector<png_bytep> rows(picture.height);
  for (png_uint_32 y = 0; y < picture.height; ++y) {
    rows[y] = const_cast<png_bytep>(picture.pixels.data()) + y * stride;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error(file + ": cannot be written: " + fault);
  }
  png_init_io(png, out.get());
  png_set_IHDR(png, info, picture.width, picture.height, 8, picture.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 9);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
}

bool rows_each_one_colour(const Picture& picture) {
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
  for (png_uint_32 y = 0; y < picture.height; ++y) {
    const png_byte* row = picture.pixels.data() + y * stride;
    for (std::size_t x = 3; x < stride; x += 3) {
      if (!std::equal(row, row + 3, row + x)) {
        return false;
      }
    }
  }
  return true;
}

void write_striped(const std::string& file, const Picture& picture) {
  const std::string bytes = platform::write_striped_png(static_cast<int>(picture.width), static_cast<int>(picture.height),
                                                        picture.pixels.data(), kStripeRows);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
    throw std::runtime_error(file + ": cannot be written");
  }
}

void repack(const std::string& file) {
  const Picture picture = read_picture(file);
  if (!picture.alpha && picture.height >= 2 * kStripeRows && picture.width <= platform::kMaxStripedSide &&
      picture.height <= platform::kMaxStripedSide && !rows_each_one_colour(picture)) {
    write_striped(file, picture);
  } else {
    write_picture(file, picture);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vpnui_repack_png <file.png>\n", stderr);
    return 2;
  }
  try {
    repack(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vpnui_repack_png: %s\n", e.what());
    return 1;
  }
  return 0;
}
