// Online map tiles kept on disk: a tile the map needs is fetched from an XYZ tile service through the
// engine's HTTP client (with a User-Agent naming the program, a few transfers at a time, the tiles asked
// last fetched first), stored in a folder of its own, and from then on named to the map as the picture
// "Map/Cache/Z/X/Y" (the picture store finds it in the same folder). The folder is held under a size limit
// by removing the tiles stored first. A tile that is not stored yet, or whose fetch failed, has no picture:
// the map draws its built-in tile there. A failed tile is not asked again while the cache lives.
//
// Errors: none cross it. A failed fetch, an answer that is not a PNG or JPEG picture, one over
// kMaxTileBytes (or the whole cache's limit) or a tile that cannot be written is one log line, and the tile stays built-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/http/http_client.hpp"
#include "engine/map/web_mercator.hpp"

namespace engine {

class Engine;

/// Largest tile answer taken; tile services send some tens of kilobytes.
inline constexpr std::size_t kMaxTileBytes = std::size_t{1} << 20;

/// The picture path of a stored online tile ("Map/Cache/Z/X/Y").
std::string cached_tile_picture(const mercator::TileKey& key);

/// A folder name that tells tile services apart: tiles of one template never show for another.
std::string tile_folder_name(std::string_view url_template);

struct TileCacheSettings {
  /// The tile URL with {z}, {x} and {y} in it.
  std::string url_template;
  /// Where the tiles are stored (made when missing).
  std::filesystem::path dir;
  /// The stored tiles' total size is held at or below this.
  std::uintmax_t max_bytes = std::uintmax_t{64} << 20;
  /// Most fetches running at once.
  std::size_t max_transfers = 4;
  /// The User-Agent header of every fetch.
  std::string user_agent;
};

class TileCache {
 public:
  /// Most tiles waiting for a transfer; the ones asked first are dropped when more wait (they have left
  /// the view, and are asked again when they come back).
  static constexpr std::size_t kMaxWaiting = 64;

  /// Takes stock of the tiles already stored in the folder (removing the first stored past the limit).
  TileCache(TileCacheSettings settings, Engine& engine);
  /// Gives up the running fetches.
  ~TileCache();
  TileCache(const TileCache&) = delete;
  TileCache& operator=(const TileCache&) = delete;

  /// The tile's picture path when it is stored; otherwise an empty text, and the tile is fetched unless it
  /// failed before or is on its way.
  std::string picture(const mercator::TileKey& key);
  /// Runs after each tile that arrives and is stored.
  void set_on_arrival(std::function<void()> on_arrival) { on_arrival_ = std::move(on_arrival); }

  /// The URL of a tile: the template with its placeholders filled.
  std::string url(const mercator::TileKey& key) const;
  bool stored(const mercator::TileKey& key) const { return stored_.contains(key); }
  std::uintmax_t stored_bytes() const { return stored_bytes_; }
  std::size_t stored_count() const { return stored_.size(); }
  std::size_t transfers() const { return running_.size(); }

 private:
  struct Stored {
    std::uintmax_t bytes = 0;
    std::uint64_t order = 0;
  };
  std::filesystem::path file(const mercator::TileKey& key) const;
  void take_stock();
  void start_waiting();
  void arrived(const mercator::TileKey& key, const HttpResult& result);
  void store(const mercator::TileKey& key, const std::string& bytes);
  void evict_to_limit();

  TileCacheSettings settings_;
  Engine& engine_;
  std::map<mercator::TileKey, Stored> stored_;
  /// Stored tiles by the order they were stored in, the first stored first.
  std::map<std::uint64_t, mercator::TileKey> by_order_;
  std::uint64_t next_order_ = 0;
  std::uintmax_t stored_bytes_ = 0;
  std::map<mercator::TileKey, HttpClient::Id> running_;
  std::deque<mercator::TileKey> waiting_;
  std::set<mercator::TileKey> failed_;
  std::function<void()> on_arrival_;
};

}  // namespace engine
