/*
 * Turns finger and wheel input into a pan or zoom of a Web Mercator world, then lists the pictures
 * that show it. Drags and flings pass through one scroll physics per axis, and follow_physics pans
 * the map by what their offsets moved. A double tap and whole wheel notches go to zoom_about
 * instead. Place and projected centre are kept as a pair, and what changes the view or its
 * pictures ends in touched, which raises the revision a drawer can compare. Drawing starts from
 * pieces, which asks the tile source afresh on each call.
 */
#include "engine/ui/map_view.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/transform.hpp"

namespace engine {
namespace {

using mercator::kTileSize;

/// The piece of `picture` drawn whole into `full`, cut to `clip`; nothing when they do not meet.
std::optional<MapView::Piece> clipped(std::string picture, const ScreenRect& full, const ScreenRect& clip) {
  // The part is kept as fractions of the whole picture, so it holds for a source image of any
  // pixel size. A picture 200 wide at x = -50 under a clip starting at 0 gets part.x = 50 / 200 =
  // 0.25.
  const ScreenRect shown = full.intersected(clip);
  if (shown.empty()) {
    return std::nullopt;
  }
  return MapView::Piece{std::move(picture), full,
                        {(shown.x - full.x) / full.w, (shown.y - full.y) / full.h, shown.w / full.w, shown.h / full.h}};
}

}  // namespace

// The prefix and the Z/X/Y order must match what PictureStore::file_for accepts, or the tile
// resolves to no file.
std::string builtin_tile_picture(const mercator::TileKey& key) {
  return "Map/Tiles/" + std::to_string(key.z) + "/" + std::to_string(key.x) + "/" + std::to_string(key.y);
}

// A marker that no map created has a null map_ and just stores the scale; one on a map has to
// trigger a repaint.
void MapMarker::set_scale(float scale) {
  if (scale_ != scale) {
    scale_ = scale;
    if (map_ != nullptr) {
      map_->touched();
    }
  }
}

// The centre must be the projection of the default place, since center() reads place_ while
// panning and drawing read center_.
MapView::MapView() : center_(mercator::project({})) {
  along_x_.set_unbounded();
  along_y_.set_unbounded();
}

// Going through the geographic place and back brings the point into the projection's range and
// keeps place_ and center_ in agreement. It does not mark the map changed, so callers follow it
// with touched.
void MapView::move_to(mercator::WorldPoint point) {
  place_ = mercator::unproject(point);
  center_ = mercator::project(place_);
}

void MapView::touched() {
  ++revision_;
  changed();
}

void MapView::set_center(mercator::GeoPoint place) {
  place_ = mercator::held_in_projection(place);
  center_ = mercator::project(place_);
  touched();
}

void MapView::set_zoom(int zoom) {
  const int z = std::clamp(zoom, 0, kMaxZoom);
  // Compared after clamping, so asking for zoom 25 while at 19 causes no repaint.
  if (z != zoom_) {
    zoom_ = z;
    touched();
  }
}

void MapView::set_builtin_max_zoom(int zoom) {
  builtin_max_zoom_ = std::clamp(zoom, 0, kMaxZoom);
  touched();
}

void MapView::set_marker_picture(std::string path) {
  marker_picture_ = std::move(path);
  touched();
}

void MapView::pan_by(Vec2 delta) {
  const double per_pixel = mercator::world_per_pixel(zoom_);
  // y up on screen, y down in the world: dragging up shows what lies further south.
  move_to({center_.x - delta.x * per_pixel, center_.y + delta.y * per_pixel});
  touched();
}

void MapView::zoom_about(int steps, Vec2 point) {
  const int z = std::clamp(zoom_ + steps, 0, kMaxZoom);
  if (z == zoom_) {
    return;
  }
  // The place under the point before the step stays under it after.
  const double before = mercator::world_per_pixel(zoom_);
  // With a point 100 pixels right of the centre and a step that halves the world per pixel, the
  // centre moves right by 100 old pixels less 100 new ones, which is 50 old pixels.
  const double after = mercator::world_per_pixel(z);
  const mercator::WorldPoint under{center_.x + point.x * before, center_.y - point.y * before};
  zoom_ = z;
  move_to({under.x - point.x * after, under.y + point.y * after});
  touched();
}

// Gestures arrive relative to the design area's centre, while zoom_about measures from the
// widget's own. With the widget centred at (200, 0), a pointer at (250, 10) becomes (50, 10).
Vec2 MapView::from_centre(Vec2 at) const {
  const Vec2 centre = world_rect(node()).centre;
  return {at.x - centre.x, at.y - centre.y};
}

// Offsets are running totals, so the map moves by their difference from the last reading. Each
// step that can change them is followed by this call, and a zero difference skips the repaint.
void MapView::follow_physics() {
  const Vec2 now{along_x_.offset(), along_y_.offset()};
  const Vec2 delta{now.x - followed_.x, now.y - followed_.y};
  followed_ = now;
  if (delta.x != 0.0F || delta.y != 0.0F) {
    pan_by(delta);
  }
}

void MapView::press(Vec2 at) {
  const double time = Engine::current().time();
  // A press that catches a fling keeps the offsets and followed_ as they are. The two have to be
  // reset together: clearing one alone would make the next difference a jump of the map.
  if (!coasting()) {
    // A fresh drag counts from zero, so that the offsets stay small however far the map travels.
    along_x_.reset();
    along_y_.reset();
    followed_ = {};
  }
  along_x_.press(at.x, time);
  along_y_.press(at.y, time);
}

void MapView::move(Vec2 at) {
  const double time = Engine::current().time();
  along_x_.move(at.x, time);
  along_y_.move(at.y, time);
  follow_physics();
}

bool MapView::release(Vec2 at) {
  const double time = Engine::current().time();
  // Both axes are released before either result is looked at, so that neither is left pressed when
  // the other reports a drag.
  const bool tap_x = along_x_.release(at.x, time);
  const bool tap_y = along_y_.release(at.y, time);
  follow_physics();
  if (!tap_x || !tap_y) {
    last_tap_.reset();
    return false;
  }
  // Forgetting the pair after zooming stops a third quick tap from zooming again: taps at 0, 0.2
  // and 0.4 seconds zoom once, and the third begins a new pair. A drag in between also clears the
  // first tap.
  if (last_tap_ && time - last_tap_->time <= kDoubleTapTime &&
      std::hypot(at.x - last_tap_->at.x, at.y - last_tap_->at.y) <= kDoubleTapReach) {
    last_tap_.reset();
    zoom_about(1, from_centre(at));
  } else {
    last_tap_ = Tap{at, time};
  }
  return true;
}

void MapView::wheel(Vec2 at, float notches) {
  wheel_rest_ += notches;
  // Truncation works alike in both directions and keeps the rest. Three turns of 0.4 add up to
  // 1.2, which zooms out one step and leaves 0.2.
  const float whole = std::trunc(wheel_rest_);
  if (whole == 0.0F) {
    return;
  }
  wheel_rest_ -= whole;
  zoom_about(-static_cast<int>(whole), from_centre(at));
}

void MapView::update() {
  const double dt = Engine::current().frame_duration();
  along_x_.advance(dt);
  along_y_.advance(dt);
  follow_physics();
}

// Each marker has its own allocation, so the returned reference survives growth of the vector;
// remove_markers ends its life.
MapMarker& MapView::create_marker(mercator::GeoPoint place, std::string picture, std::string label) {
  markers_.push_back(std::make_unique<MapMarker>(mercator::held_in_projection(place), std::move(picture), std::move(label)));
  markers_.back()->map_ = this;
  touched();
  return *markers_.back();
}

void MapView::remove_markers() {
  markers_.clear();
  touched();
}

// An empty function is accepted and makes pieces draw the built-in tiles throughout.
void MapView::set_tile_source(TileSource source) {
  tile_source_ = std::move(source);
  touched();
}

void MapView::tiles_changed() { touched(); }

std::vector<MapView::Piece> MapView::pieces(const ScreenRect& rect) const {
  std::vector<Piece> out;
  // Screen pixels per world unit at this zoom.
  const double scale = 1.0 / mercator::world_per_pixel(zoom_);
  for (const mercator::VisibleTile& tile : mercator::visible_tiles(center_, zoom_, rect.w, rect.h)) {
    const auto x = static_cast<float>(rect.x + tile.left);
    const auto y = static_cast<float>(rect.y + tile.top);
    std::string picture = tile_source_ ? tile_source_(tile.key) : std::string();
    ScreenRect full{x, y, static_cast<float>(kTileSize), static_cast<float>(kTileSize)};
    if (picture.empty()) {
      // The built-in ancestor, enlarged so that the tile's part of it lands on the tile.
      const mercator::TilePart from = mercator::ancestor_part(tile.key, builtin_max_zoom_);
      // from gives the tile's share of its ancestor as fractions. Two levels below the ancestor,
      // size is 0.25, so the picture is drawn four tiles wide; a u of 0.5 shifts it left by two
      // tiles.
      const auto side = static_cast<float>(kTileSize / from.size);
      picture = builtin_tile_picture(from.tile);
      full = {x - static_cast<float>(from.u) * side, y - static_cast<float>(from.v) * side, side, side};
      const ScreenRect tile_rect{x, y, static_cast<float>(kTileSize), static_cast<float>(kTileSize)};
      // Clipping to the tile as well as the view keeps the enlarged ancestor from painting over
      // neighbouring tiles.
      if (auto piece = clipped(std::move(picture), full, tile_rect.intersected(rect))) {
        out.push_back(std::move(*piece));
      }
      continue;
    }
    if (auto piece = clipped(std::move(picture), full, rect)) {
      out.push_back(std::move(*piece));
    }
  }
  const double world_px = kTileSize * scale;
  for (const auto& marker : markers_) {
    const mercator::WorldPoint at = mercator::project(marker->position());
    double dx = (at.x - center_.x) * scale;
    // The copy of the marker nearest the centre, on a map that wraps round.
    dx -= std::round(dx / world_px) * world_px;
    const double dy = (at.y - center_.y) * scale;
    const float size = kMarkerSize * marker->scale();
    // The picture's bottom centre is its tip, on the place.
    const ScreenRect full{static_cast<float>(rect.x + rect.w / 2.0 + dx) - size / 2.0F,
                          static_cast<float>(rect.y + rect.h / 2.0 + dy) - size, size, size};
    if (auto piece = clipped(marker->picture().empty() ? marker_picture_ : marker->picture(), full, rect)) {
      out.push_back(std::move(*piece));
    }
  }
  return out;
}

}  // namespace engine
