// Where the pictures named by resource paths live. "Texture/UI/NAME" is the rasterised picture
// ui/NAME.png of the asset folder; "Texture/UI/" with an upper-case two-letter country code is the flag
// flags/XX.png; "Map/Tiles/Z/X/Y" is the built-in map tile tiles/Z/X/Y.png; "Map/Cache/Z/X/Y" is an
// online tile stored in the tile cache's folder as Z/X/Y.png (engine/map/tile_cache.hpp). A picture that does not
// exist shows a neutral placeholder (for a flag, the asset
// ui/flag_placeholder.png when there is one) and is written to the log once per path.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/scene/math.hpp"

namespace engine {

class Image;

class PictureStore {
 public:
  /// `asset_dir` holds the folders ui/, flags/ and tiles/ of rasterised pictures.
  explicit PictureStore(std::filesystem::path asset_dir);

  /// What to decode for a picture path: the picture's file, or for a missing picture the placeholder
  /// file (empty when the placeholder is a plain neutral box).
  struct Source {
    std::filesystem::path file;
    bool missing = false;
  };
  /// Resolves a path; the first time a path turns out missing, logs "missing picture PATH".
  Source resolve(std::string_view path);
  /// The picture's own size in pixels (which is its size in design units), read from its PNG header;
  /// nothing for a missing or unreadable picture (logged as by resolve).
  std::optional<Vec2> native_size(std::string_view path);
  /// Logs, once per path, that an existing picture file could not be decoded.
  void report_unreadable(std::string_view path, std::string_view reason);

  const std::filesystem::path& asset_dir() const { return asset_dir_; }
  /// The folder the online tiles are stored in; until it is set, no "Map/Cache/" picture exists.
  void set_tile_cache_dir(std::filesystem::path dir) { tile_cache_dir_ = std::move(dir); }

 private:
  /// The file a path names, whether it exists or not; empty for a path of no known form.
  std::filesystem::path file_for(std::string_view path) const;
  bool first_report(std::string_view path);

  std::filesystem::path asset_dir_;
  std::filesystem::path tile_cache_dir_;
  std::set<std::string, std::less<>> reported_;
};

/// Gives the image's node the native size of its picture. Returns false, leaving the size as it was,
/// when the picture is missing.
bool set_native_size(Image& image, PictureStore& store);

}  // namespace engine
