// Rewrites a PNG in place with its rows unfiltered and deflated at the highest level. The program decodes
// such a file in well under the time of the filtered rows rsvg-convert writes (undoing the filters costs
// more than inflating the bytes they save), and for smooth art the file is often smaller as well. The
// pixels stay as they were: 8-bit RGB, or RGBA where the picture has alpha.
//   vpnui_repack_png <file.png>
#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vpnui_repack_png <file.png>\n", stderr);
    return 2;
  }
  try {
    write_picture(argv[1], read_picture(argv[1]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vpnui_repack_png: %s\n", e.what());
    return 1;
  }
  return 0;
}
