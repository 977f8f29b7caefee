/*
 * Moves each tile key through a small set of states: waiting, running, then stored or failed. A
 * request for a tile that is in none of the last three queues it, free transfer slots draw from
 * the queue, and the HTTP callback checks the answer, writes the file and refills the slots. The
 * size map, the order map and the byte total describe the same tiles and must change together. An
 * evicted tile is in no state, so the next request fetches it again.
 */
#include "engine/map/tile_cache.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/runtime/engine.hpp"

namespace engine {
namespace {

using mercator::TileKey;

std::string key_text(const TileKey& key) {
  return std::to_string(key.z) + "/" + std::to_string(key.x) + "/" + std::to_string(key.y);
}

// A whole non-negative number and nothing else.
bool whole_number(std::string_view text, int& out) {
  // The end check rejects "12a", the fault check an empty or overflowing text, and the sign check
  // "-3", which from_chars accepts.
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), out);
  return fault == std::errc{} && end == text.data() + text.size() && out >= 0;
}

// The tile a stored file stands for, from its place "Z/X/Y.png" under the folder.
bool key_of(const std::filesystem::path& relative, TileKey& key) {
  std::vector<std::string> parts;
  for (const auto& part : relative) {
    parts.push_back(part.string());
  }
  if (parts.size() != 3 || !parts[2].ends_with(".png")) {
    return false;
  }
  parts[2].resize(parts[2].size() - 4);
  if (!whole_number(parts[0], key.z) || !whole_number(parts[1], key.x) || !whole_number(parts[2], key.y)) {
    return false;
  }
  // The zoom is tested first because the shifts are only valid in an int up to 30. At zoom 3, x
  // and y must each be 0 to 7.
  return key.z <= 30 && key.x < (1 << key.z) && key.y < (1 << key.z);
}

// Judges by the leading bytes alone. A JPEG passes too and is then stored under a .png name like
// the rest.
bool is_picture(std::string_view bytes) {
  static constexpr std::string_view kPng{"\x89PNG\r\n\x1a\n", 8};
  static constexpr std::string_view kJpeg{"\xff\xd8\xff", 3};
  return bytes.starts_with(kPng) || bytes.starts_with(kJpeg);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the placeholder
  // could not loop forever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string cached_tile_picture(const TileKey& key) { return "Map/Cache/" + key_text(key); }

std::string tile_folder_name(std::string_view url_template) {
  // FNV-1a: a stable name of the template, the same in every run.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : url_template) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // change the folder name between platforms. The product wraps modulo 2^64 by design of the
    // hash.
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  // Sixteen hex digits, zero-padded, and the terminating null.
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return name;
}

TileCache::TileCache(TileCacheSettings settings, Engine& engine) : settings_(std::move(settings)), engine_(engine) {
  take_stock();
  evict_to_limit();
}

TileCache::~TileCache() {
  // The callbacks capture this cache, so they must be withdrawn before it is gone. The engine
  // therefore has to outlive the cache.
  for (const auto& [key, id] : running_) {
    engine_.cancel_http(id);
  }
}

std::filesystem::path TileCache::file(const TileKey& key) const {
  return settings_.dir / std::to_string(key.z) / std::to_string(key.x) / (std::to_string(key.y) + ".png");
}

std::string TileCache::url(const TileKey& key) const {
  std::string out = settings_.url_template;
  replace_all(out, "{z}", std::to_string(key.z));
  replace_all(out, "{x}", std::to_string(key.x));
  replace_all(out, "{y}", std::to_string(key.y));
  return out;
}

void TileCache::take_stock() {
  std::error_code error;
  std::vector<std::tuple<std::filesystem::file_time_type, TileKey, std::uintmax_t>> found;
  // A missing folder sets the error at once and the loop never runs, leaving an empty cache.
  for (auto it = std::filesystem::recursive_directory_iterator(settings_.dir, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    TileKey key;
    if (!it->is_regular_file(error) || !key_of(it->path().lexically_relative(settings_.dir), key)) {
      continue;
    }
    const std::uintmax_t bytes = it->file_size(error);
    const auto time = it->last_write_time(error);
    if (!error) {
      found.emplace_back(time, key, bytes);
    }
  }
  // File times stand in for the storing order of earlier runs, with ties settled by key. Numbering
  // in this order makes eviction continue with the oldest files.
  std::sort(found.begin(), found.end());
  for (const auto& [time, key, bytes] : found) {
    stored_[key] = {bytes, next_order_};
    by_order_[next_order_++] = key;
    stored_bytes_ += bytes;
  }
}

// Asking for a stored tile does not renew its place in the eviction order, which follows storing
// and not use.
std::string TileCache::picture(const TileKey& key) {
  if (stored_.contains(key)) {
    return cached_tile_picture(key);
  }
  if (failed_.contains(key) || running_.contains(key)) {
    return {};
  }
  // A repeated request moves the key to the back, the end that transfers are taken from, so it is
  // fetched next and dropped last.
  const auto queued = std::find(waiting_.begin(), waiting_.end(), key);
  if (queued != waiting_.end()) {
    waiting_.erase(queued);
  }
  waiting_.push_back(key);
  if (waiting_.size() > kMaxWaiting) {
    waiting_.pop_front();
  }
  start_waiting();
  return {};
}

// Runs after each new request and each finished transfer, so a slot does not stay idle while keys
// wait.
void TileCache::start_waiting() {
  while (running_.size() < settings_.max_transfers && !waiting_.empty()) {
    const TileKey key = waiting_.back();
    waiting_.pop_back();
    HttpRequest request;
    request.url = url(key);
    request.headers.emplace_back("User-Agent", settings_.user_agent);
    running_[key] = engine_.start_http(std::move(request), [this, key](const HttpResult& result) { arrived(key, result); });
  }
}

void TileCache::arrived(const TileKey& key, const HttpResult& result) {
  // Frees the slot first, so that the refill at the end can use it. The key refers to the
  // callback's own copy, not to the map entry erased here.
  running_.erase(key);
  if (result.failed) {
    failed_.insert(key);
    // The cache's own limit counts as well: with 500000 bytes allowed in all, a 600000 byte tile
    // is refused although it is under kMaxTileBytes. Stored, it would push out every other tile
    // and then itself.
    log_line("map tile " + key_text(key) + " failed: " + excerpt(result.text));
  } else if (const std::uintmax_t limit = std::min<std::uintmax_t>(kMaxTileBytes, settings_.max_bytes);
             result.text.size() > limit) {
    failed_.insert(key);
    log_line("map tile " + key_text(key) + " refused: larger than " + std::to_string(limit) + " bytes");
  } else if (!is_picture(result.text)) {
    failed_.insert(key);
    log_line("map tile " + key_text(key) + " refused: not a PNG or JPEG picture");
  } else {
    store(key, result.text);
  }
  start_waiting();
}

// Expects a key that is not stored yet, otherwise its bytes would be counted twice and its old
// order entry would remain.
void TileCache::store(const TileKey& key, const std::string& bytes) {
  const std::filesystem::path target = file(key);
  std::filesystem::path part = target;
  // A leftover "5.png.part" does not end in .png, so taking stock passes over it.
  part += ".part";
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  bool written = false;
  if (!error) {
    // Written aside and renamed, so that a stored tile is always whole.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    written = static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) &&
              static_cast<bool>(out.flush());
  }
  if (written) {
    std::filesystem::rename(part, target, error);
  }
  if (!written || error) {
    std::filesystem::remove(part, error);
    failed_.insert(key);
    log_line("map tile " + key_text(key) + " cannot be stored in " + settings_.dir.string());
    return;
  }
  // The books are updated only once the file is in place. The new tile has the highest order
  // number and fits the limit by itself, so eviction removes older ones and the listener finds it
  // stored.
  stored_[key] = {bytes.size(), next_order_};
  by_order_[next_order_++] = key;
  stored_bytes_ += bytes.size();
  evict_to_limit();
  if (on_arrival_) {
    on_arrival_();
  }
}

// With a limit of 100 and tiles of 40, 40 and 30 stored in that order, the total of 110 drops to
// 70 after the first goes.
void TileCache::evict_to_limit() {
  while (stored_bytes_ > settings_.max_bytes && !by_order_.empty()) {
    const auto first = by_order_.begin();
    // Copied, because erasing the entry would leave a reference dangling.
    const TileKey key = first->second;
    by_order_.erase(first);
    stored_bytes_ -= stored_.at(key).bytes;
    stored_.erase(key);
    std::error_code error;
    std::filesystem::remove(file(key), error);
  }
}

}  // namespace engine
