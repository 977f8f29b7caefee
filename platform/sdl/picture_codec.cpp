#include "platform/sdl/picture_codec.hpp"

#include <png.h>
// jpeglib.h needs the size types declared before it.
#include <cstdio>
#include <jpeglib.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// A picture larger than this on either side is refused before its pixels are made: a small file can
// claim a huge picture, and no picture the program shows comes near it.
constexpr unsigned kMaxSide = 4096;

std::string too_large(unsigned width, unsigned height) {
  return "a " + std::to_string(width) + " x " + std::to_string(height) + " picture is larger than " +
         std::to_string(kMaxSide) + " pixels a side";
}

bool is_png(std::string_view bytes) { return bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0; }
bool is_jpeg(std::string_view bytes) { return bytes.starts_with(std::string_view("\xff\xd8\xff", 3)); }

DecodedPicture decode_png(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    return {nullptr, image.message};
  }
  if (image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    return {nullptr, too_large(image.width, image.height)};
  }
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // Otherwise 16-bit samples would be taken as linear light and brought to sRGB; they are scaled as they are.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  CodecSurface surface(SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(image.width), static_cast<int>(image.height),
                                                      alpha ? 32 : 24,
                                                      alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24));
  if (!surface) {
    png_image_free(&image);
    return {nullptr, SDL_GetError()};
  }
  // 8-bit channels: the row stride in components is the pitch in bytes.
  if (png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr) == 0) {
    return {nullptr, image.message};
  }
  return {std::move(surface), {}};
}

struct JpegFault {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  std::array<char, JMSG_LENGTH_MAX> message;
};

[[noreturn]] void on_jpeg_error(j_common_ptr info) {
  auto* fault = reinterpret_cast<JpegFault*>(info->err);
  (*info->err->format_message)(info, fault->message.data());
  std::longjmp(fault->jump, 1);
}

// Warnings (a file cut short, say) still give a picture; libjpeg would print them on stderr.
void on_jpeg_warning(j_common_ptr /*info*/) {}

// libjpeg reports a fault by a long jump, so this frame holds nothing with a destructor; `out` receives a
// surface the caller owns, or stays null with `fault` saying why.
void read_jpeg(std::string_view bytes, SDL_Surface*& out, JpegFault& fault) {
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&fault.manager);
  fault.manager.error_exit = on_jpeg_error;
  fault.manager.output_message = on_jpeg_warning;
  SDL_Surface* volatile surface = nullptr;
  if (setjmp(fault.jump) != 0) {
    jpeg_destroy_decompress(&info);
    SDL_FreeSurface(surface);
    return;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width > kMaxSide || info.image_height > kMaxSide) {
    std::snprintf(fault.message.data(), fault.message.size(), "%s",
                  too_large(info.image_width, info.image_height).c_str());
    jpeg_destroy_decompress(&info);
    return;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                                           24, SDL_PIXELFORMAT_RGB24);
  if (surface == nullptr) {
    std::snprintf(fault.message.data(), fault.message.size(), "%s", SDL_GetError());
    jpeg_destroy_decompress(&info);
    return;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = static_cast<JSAMPROW>(surface->pixels) + static_cast<std::ptrdiff_t>(info.output_scanline) * surface->pitch;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out = surface;
}

DecodedPicture decode_jpeg(std::string_view bytes) {
  JpegFault fault{};
  SDL_Surface* surface = nullptr;
  read_jpeg(bytes, surface, fault);
  if (surface == nullptr) {
    return {nullptr, fault.message.data()};
  }
  return {CodecSurface(surface), {}};
}

struct PngWriteState {
  std::FILE* file = nullptr;
  std::array<char, 160> message{};
};

[[noreturn]] void on_png_write_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
  std::snprintf(state->message.data(), state->message.size(), "%s", message);
  png_longjmp(png, 1);
}

void on_png_write_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// Writes the rows of a packed 32-bit surface (ARGB8888 or RGB888); libpng reports a fault by a long jump,
// so this frame holds nothing with a destructor. False with `state.message` set on a fault.
bool write_rows(PngWriteState& state, const SDL_Surface& surface, bool alpha) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_png_write_error, on_png_write_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(state.message.data(), state.message.size(), "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, state.file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(surface.w), static_cast<png_uint_32>(surface.h), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The packed pixels lie in memory as B, G, R, A (or an unused byte) on a little-endian machine, as
  // A, R, G, B on a big-endian one; the unused byte is dropped.
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
  png_set_bgr(png);
  if (!alpha) {
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  }
#else
  if (alpha) {
    png_set_swap_alpha(png);
  } else {
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
  }
#endif
  for (int y = 0; y < surface.h; ++y) {
    png_write_row(png, static_cast<png_const_bytep>(surface.pixels) + static_cast<std::ptrdiff_t>(y) * surface.pitch);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

DecodedPicture decode_picture(std::string_view bytes) {
  if (is_png(bytes)) {
    return decode_png(bytes);
  }
  if (is_jpeg(bytes)) {
    return decode_jpeg(bytes);
  }
  return {nullptr, "not a PNG or JPEG picture"};
}

void write_png(const SDL_Surface& surface, const std::filesystem::path& file) {
  const bool alpha = surface.format->Amask != 0;
  const Uint32 packed = alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888;
  CodecSurface converted;
  if (surface.format->format != packed) {
    converted.reset(SDL_ConvertSurfaceFormat(const_cast<SDL_Surface*>(&surface), packed, 0));
    if (!converted) {
      throw PictureWriteError(file.string() + ": the picture cannot be brought to 32 bits: " + SDL_GetError());
    }
  }
  PngWriteState state;
  state.file = std::fopen(file.c_str(), "wb");
  if (state.file == nullptr) {
    throw PictureWriteError(file.string() + ": " + std::strerror(errno));
  }
  const bool written = write_rows(state, converted ? *converted : surface, alpha);
  const int closed = std::fclose(state.file);
  if (!written) {
    throw PictureWriteError(file.string() + ": " + state.message.data());
  }
  if (closed != 0) {
    throw PictureWriteError(file.string() + ": " + std::strerror(errno));
  }
}

}  // namespace platform
