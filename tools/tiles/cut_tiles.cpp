// Build-time tool: cuts the picture of one whole zoom level of the map (256 * 2^z pixels square) into its
// 256-pixel XYZ tiles, <dir>/<z>/<x>/<y>.png, so that the world is rendered once per zoom rather than once
// per tile. A tile's pixels are copied as they are, so a tile is the same as one rendered on its own.
//
//   vpnui_cut_tiles <zoom-picture.png> <dir> <z>
//
// Any fault (an unreadable picture, a size that is not that of the zoom, a tile that cannot be written)
// ends the run with a one-line error and exit status 1; each tile is written to a side file and renamed,
// so a failed run never leaves a tile that looks finished.
#include <png.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kTileSide = 256;
// Zoom 7 is already a 32768-pixel square, more than the renderer draws in one picture.
constexpr int kMaxZoom = 6;
constexpr int kChannels = 4;

int parse_zoom(std::string_view text) {
  int zoom = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), zoom);
  if (error != std::errc{} || end != text.data() + text.size() || zoom < 0 || zoom > kMaxZoom) {
    throw std::runtime_error("zoom '" + std::string(text) + "' is not a whole number from 0 to " +
                             std::to_string(kMaxZoom));
  }
  return zoom;
}

/// The zoom's picture in 8-bit RGBA rows of `side` pixels, whatever layout the file was stored in.
std::vector<png_byte> load_zoom_picture(const fs::path& file, int side) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
    throw std::runtime_error(file.string() + ": cannot read the picture: " + image.message);
  }
  if (image.width != static_cast<png_uint_32>(side) || image.height != static_cast<png_uint_32>(side)) {
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    png_image_free(&image);
    throw std::runtime_error(file.string() + ": " + size + " pixels where the zoom needs " + std::to_string(side) +
                             " x " + std::to_string(side));
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    throw std::runtime_error(file.string() + ": cannot read the picture: " + image.message);
  }
  return pixels;
}

void write_tile(const std::vector<png_byte>& picture, int side, int x, int y, const fs::path& file) {
  // The tile is written straight from the zoom's rows: its first pixel, and the zoom's row stride.
  const png_byte* corner = picture.data() + (static_cast<std::ptrdiff_t>(y) * kTileSide * side +
                                             static_cast<std::ptrdiff_t>(x) * kTileSide) * kChannels;
  png_image tile{};
  tile.version = PNG_IMAGE_VERSION;
  tile.width = kTileSide;
  tile.height = kTileSide;
  tile.format = PNG_FORMAT_RGBA;
  fs::path part = file;
  part += ".part";
  if (png_image_write_to_file(&tile, part.c_str(), 0, corner, side * kChannels, nullptr) == 0) {
    throw std::runtime_error(file.string() + ": cannot write the tile: " + tile.message);
  }
  fs::rename(part, file);
}

void cut_tiles(const fs::path& picture_file, const fs::path& dir, int zoom) {
  const int count = 1 << zoom;
  const int side = kTileSide * count;
  const std::vector<png_byte> picture = load_zoom_picture(picture_file, side);
  for (int x = 0; x < count; ++x) {
    const fs::path column = dir / std::to_string(zoom) / std::to_string(x);
    fs::create_directories(column);
    for (int y = 0; y < count; ++y) {
      write_tile(picture, side, x, y, column / (std::to_string(y) + ".png"));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vpnui_cut_tiles <zoom-picture.png> <dir> <z>\n");
    return 1;
  }
  try {
    cut_tiles(argv[1], argv[2], parse_zoom(argv[3]));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vpnui_cut_tiles: %s\n", error.what());
    return 1;
  }
  return 0;
}
