/*
 * Maps picture paths to PNG files on disk and reads their pixel size. A path's prefix selects
 * cached tiles, bundled tiles or interface pictures, and the remainder must pass a strict
 * character check before it joins a folder. resolve builds on that mapping and falls back to a
 * placeholder when there is no file, while native_size reads the PNG header of what was found.
 * Missing and unreadable pictures share one set of reported paths, so a path is logged once.
 */
#include "engine/ui/resources.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>

#include "engine/core/log.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {
namespace {

constexpr std::string_view kPrefix = "Texture/UI/";
constexpr std::string_view kTilePrefix = "Map/Tiles/";
constexpr std::string_view kCachedTilePrefix = "Map/Cache/";

// "Z/X/Y": three runs of at most seven digits.
bool is_tile_key(std::string_view key) {
  int parts = 0;
  std::size_t digits = 0;
  for (const char ch : key) {
    if (ch == '/') {
      // A slash needs digits before it and may occur twice at most, so "5/17/10" passes while
      // "5//10" and "5/17/10/2" fail. Dots are refused too, which rules out "..".
      if (digits == 0 || ++parts > 2) {
        return false;
      }
      digits = 0;
    } else if (ch >= '0' && ch <= '9' && digits < 7) {
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 2 && digits > 0;
}

// Two capital ASCII letters, as in "DE"; lower case does not count and is treated as an ordinary
// picture name.
bool is_country_code(std::string_view name) {
  return name.size() == 2 && name[0] >= 'A' && name[0] <= 'Z' && name[1] >= 'A' && name[1] <= 'Z';
}

// Names are kept to plain file-name characters so that a path can never leave the asset folder.
bool is_plain_name(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) {
      return false;
    }
  }
  return true;
}

bool is_file(const std::filesystem::path& file) {
  std::error_code ec;
  // The error_code overload makes an inaccessible path count as no file instead of throwing.
  return std::filesystem::is_regular_file(file, ec);
}

// Assembles the bytes by shifts, so the result does not depend on the machine's byte order: 0, 0,
// 1, 0 gives 256.
std::uint32_t big_endian(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24U) | (static_cast<std::uint32_t>(p[1]) << 16U) |
         (static_cast<std::uint32_t>(p[2]) << 8U) | static_cast<std::uint32_t>(p[3]);
}

// Width and height from the IHDR chunk, which a valid PNG has right after its signature.
std::optional<Vec2> png_size(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Covers the 8-byte signature, the chunk's length and type at 8 and 12, then width at 16 and
  // height at 20. A shorter file fails the read and has no size.
  std::array<unsigned char, 24> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) {
    return std::nullopt;
  }
  static constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (std::size_t i = 0; i < kSignature.size(); ++i) {
    if (head[i] != kSignature[i]) {
      return std::nullopt;
    }
  }
  if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') {
    return std::nullopt;
  }
  const std::uint32_t w = big_endian(&head[16]);
  const std::uint32_t h = big_endian(&head[20]);
  if (w == 0 || h == 0) {
    return std::nullopt;
  }
  return Vec2{static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace

PictureStore::PictureStore(std::filesystem::path asset_dir) : asset_dir_(std::move(asset_dir)) {}

// An empty result means the path is refused, which resolve treats like a missing file. Cached
// tiles are refused until a cache folder is set.
std::filesystem::path PictureStore::file_for(std::string_view path) const {
  if (path.starts_with(kCachedTilePrefix)) {
    const std::string_view key = path.substr(kCachedTilePrefix.size());
    return !tile_cache_dir_.empty() && is_tile_key(key) ? tile_cache_dir_ / (std::string(key) + ".png")
                                                        : std::filesystem::path();
  }
  if (path.starts_with(kTilePrefix)) {
    const std::string_view key = path.substr(kTilePrefix.size());
    return is_tile_key(key) ? asset_dir_ / "tiles" / (std::string(key) + ".png") : std::filesystem::path();
  }
  if (!path.starts_with(kPrefix)) {
    return {};
  }
  const std::string_view name = path.substr(kPrefix.size());
  // Must come before the plain-name check, which two capitals also pass: "Texture/UI/DE" leads to
  // flags/DE.png, "Texture/UI/map_marker" to ui/map_marker.png.
  if (is_country_code(name)) {
    return asset_dir_ / "flags" / (std::string(name) + ".png");
  }
  if (!is_plain_name(name)) {
    return {};
  }
  return asset_dir_ / "ui" / (std::string(name) + ".png");
}

bool PictureStore::first_report(std::string_view path) {
  if (reported_.find(path) != reported_.end()) {
    return false;
  }
  reported_.emplace(path);
  return true;
}

PictureStore::Source PictureStore::resolve(std::string_view path) {
  std::filesystem::path file = file_for(path);
  if (!file.empty() && is_file(file)) {
    return {std::move(file), false};
  }
  if (first_report(path)) {
    log_warning("missing picture " + std::string(path));
  }
  // The file stays empty unless a flag was asked for and the flag placeholder exists, so callers
  // must check missing before using it.
  Source placeholder{{}, true};
  if (is_country_code(path.starts_with(kPrefix) ? path.substr(kPrefix.size()) : std::string_view{})) {
    std::filesystem::path flag = asset_dir_ / "ui" / "flag_placeholder.png";
    if (is_file(flag)) {
      placeholder.file = std::move(flag);
    }
  }
  return placeholder;
}

std::optional<Vec2> PictureStore::native_size(std::string_view path) {
  const Source source = resolve(path);
  // A placeholder's size is not passed off as that of the requested picture.
  if (source.missing) {
    return std::nullopt;
  }
  std::optional<Vec2> size = png_size(source.file);
  if (!size) {
    report_unreadable(path, "not a PNG picture");
  }
  return size;
}

void PictureStore::report_unreadable(std::string_view path, std::string_view reason) {
  if (first_report(path)) {
    log_warning("unreadable picture " + std::string(path) + ": " + std::string(reason));
  }
}

// On failure the node keeps the size it had.
bool set_native_size(Image& image, PictureStore& store) {
  const std::optional<Vec2> size = store.native_size(image.picture());
  if (!size) {
    return false;
  }
  image.node().set_size(*size);
  return true;
}

}  // namespace engine
