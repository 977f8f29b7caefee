// Build-time tool: cuts the picture of one whole zoom level of the map (256 * 2^z pixels square) into its
// 256-pixel XYZ tiles, <dir>/<z>/<x>/<y>.png, so that the world is rendered once per zoom rather than once
// per tile. A tile's pixels are copied as they are, so a tile is the same as one rendered on its own.
//
//   vpnui_cut_tiles <zoom-picture.png> <dir> <z>
//
// Any fault (an unreadable picture, a size that is not that of the zoom, a tile that cannot be written)
// ends the run with a one-line error and exit status 1; each tile is written to a side file and renamed,
// so a failed run never leaves a tile that looks finished.
#include <SDL.h>
#include <SDL_image.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr int kTileSide = 256;
// Zoom 7 is already a 32768-pixel square, more than the renderer draws in one picture.
constexpr int kMaxZoom = 6;

struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

/// The image library's session: PNG reading and writing for the lifetime of the run.
class PngSession {
public:
  PngSession() {
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
      throw std::runtime_error(std::string("PNG support unavailable: ") + IMG_GetError());
    }
  }
  ~PngSession() { IMG_Quit(); }
  PngSession(const PngSession&) = delete;
  PngSession& operator=(const PngSession&) = delete;
};

int parse_zoom(std::string_view text) {
  int zoom = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), zoom);
  if (error != std::errc{} || end != text.data() + text.size() || zoom < 0 || zoom > kMaxZoom) {
    throw std::runtime_error("zoom '" + std::string(text) + "' is not a whole number from 0 to " +
                             std::to_string(kMaxZoom));
  }
  return zoom;
}

/// The zoom's picture in 32-bit RGBA, whatever layout the file was stored in.
Surface load_zoom_picture(const fs::path& file, int side) {
  Surface loaded{IMG_Load(file.c_str())};
  if (!loaded) {
    throw std::runtime_error(file.string() + ": cannot read the picture: " + IMG_GetError());
  }
  if (loaded->w != side || loaded->h != side) {
    throw std::runtime_error(file.string() + ": " + std::to_string(loaded->w) + " x " + std::to_string(loaded->h) +
                             " pixels where the zoom needs " + std::to_string(side) + " x " + std::to_string(side));
  }
  if (loaded->format->format == SDL_PIXELFORMAT_RGBA32) {
    return loaded;
  }
  Surface rgba{SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0)};
  if (!rgba) {
    throw std::runtime_error(file.string() + ": cannot convert the picture to RGBA: " + SDL_GetError());
  }
  return rgba;
}

void write_tile(SDL_Surface& picture, int x, int y, const fs::path& file) {
  auto* const corner = static_cast<Uint8*>(picture.pixels) + static_cast<std::ptrdiff_t>(y) * kTileSide * picture.pitch +
                       static_cast<std::ptrdiff_t>(x) * kTileSide * picture.format->BytesPerPixel;
  // A view into the zoom's pixels, not a copy: the tile shares the picture's rows.
  const Surface tile{SDL_CreateRGBSurfaceWithFormatFrom(corner, kTileSide, kTileSide, picture.format->BitsPerPixel,
                                                        picture.pitch, picture.format->format)};
  if (!tile) {
    throw std::runtime_error(file.string() + ": cannot make the tile: " + SDL_GetError());
  }
  fs::path part = file;
  part += ".part";
  if (IMG_SavePNG(tile.get(), part.c_str()) != 0) {
    throw std::runtime_error(file.string() + ": cannot write the tile: " + IMG_GetError());
  }
  fs::rename(part, file);
}

void cut_tiles(const fs::path& picture_file, const fs::path& dir, int zoom) {
  const int count = 1 << zoom;
  const PngSession session;
  const Surface picture = load_zoom_picture(picture_file, kTileSide * count);
  for (int x = 0; x < count; ++x) {
    const fs::path column = dir / std::to_string(zoom) / std::to_string(x);
    fs::create_directories(column);
    for (int y = 0; y < count; ++y) {
      write_tile(*picture, x, y, column / (std::to_string(y) + ".png"));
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
