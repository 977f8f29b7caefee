// A slippy map widget: the Web Mercator world in XYZ tiles, centred on a place at a whole zoom, with
// markers that keep their screen size under zoom (scaled by their own scale). It draws only the tiles that
// meet its rectangle, each clipped to it; a tile the tile source has no picture for is drawn from the
// nearest built-in ancestor tile. Any change repaints the map's rectangle once, which is all a pan or a
// zoom step costs.
//
// A finger drags the map (it follows 1:1 and flings on release, with the scroll physics of a list on each
// axis and no ends), a wheel notch or a double tap zooms one step about the pointer (a wheel turned down
// zooms out), and the zoom controls call zoom_about at the centre; the centre is always held inside the
// projection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/map/web_mercator.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/gesture_widget.hpp"
#include "engine/ui/scroll_physics.hpp"

namespace engine {

/// The picture path of a built-in tile ("Map/Tiles/Z/X/Y").
std::string builtin_tile_picture(const mercator::TileKey& key);

/// A marker of a map: a place, a picture (empty for the map's default) and a scale of its picture's size.
class MapMarker {
 public:
  MapMarker(mercator::GeoPoint position, std::string picture, std::string label)
      : position_(position), picture_(std::move(picture)), label_(std::move(label)) {}
  mercator::GeoPoint position() const { return position_; }
  const std::string& picture() const { return picture_; }
  const std::string& label() const { return label_; }
  float scale() const { return scale_; }
  void set_scale(float scale);

 private:
  friend class MapView;
  mercator::GeoPoint position_;
  std::string picture_;
  std::string label_;
  float scale_ = 1.0F;
  class MapView* map_ = nullptr;
};

class MapView final : public GestureWidget {
 public:
  /// Deepest zoom the map goes to.
  static constexpr int kMaxZoom = 19;
  /// Two taps make a double tap when the second lands within this time and distance of the first.
  static constexpr double kDoubleTapTime = 0.3;
  static constexpr float kDoubleTapReach = 60.0F;
  /// Size of a marker's picture at scale 1, in design units.
  static constexpr float kMarkerSize = 64.0F;

  MapView();

  mercator::GeoPoint center() const { return place_; }
  /// Centres the map on `place`, held inside the projection; the zoom stays.
  void set_center(mercator::GeoPoint place);
  int zoom() const { return zoom_; }
  /// Clamped to 0..kMaxZoom; the centre stays.
  void set_zoom(int zoom);
  /// Deepest zoom of the built-in tiles; deeper zooms draw them enlarged.
  int builtin_max_zoom() const { return builtin_max_zoom_; }
  void set_builtin_max_zoom(int zoom);
  /// The picture of markers created without their own.
  const std::string& marker_picture() const { return marker_picture_; }
  void set_marker_picture(std::string path);

  /// Moves the map by a pointer's displacement in design units (x right, y up): the map follows the finger.
  void pan_by(Vec2 delta);
  /// Changes the zoom by `steps` keeping the place under `point` (design units, centre origin, y up) where it is.
  void zoom_about(int steps, Vec2 point);

  void press(Vec2 at) override;
  void move(Vec2 at) override;
  bool release(Vec2 at) override;
  /// Whole notches zoom about the pointer; a touchpad's fractions add up until they make one.
  void wheel(Vec2 at, float notches) override;
  bool dragging() const override { return along_x_.dragging() || along_y_.dragging(); }
  /// A fling after a drag is still moving the map.
  bool coasting() const { return along_x_.coasting() || along_y_.coasting(); }
  /// Lets the frame's duration pass for a fling.
  void update() override;
  bool wants_frames() const override { return coasting(); }

  /// A new marker at `place` (held inside the projection); valid until the markers are removed.
  MapMarker& create_marker(mercator::GeoPoint place, std::string picture, std::string label);
  /// Removes and releases every marker.
  void remove_markers();
  const std::vector<std::unique_ptr<MapMarker>>& markers() const { return markers_; }

  /// The picture of a tile, or an empty text when there is none yet; the built-in tiles by default.
  using TileSource = std::function<std::string(const mercator::TileKey&)>;
  void set_tile_source(TileSource source);
  /// The tile source's pictures changed (a tile arrived): the map is drawn again.
  void tiles_changed();

  /// Changes with every change of what the map shows, so that a drawer can tell when to repaint it.
  std::uint64_t revision() const { return revision_; }

  /// One picture of the map as drawn: the whole picture's place on screen and the part of it shown.
  struct Piece {
    std::string picture;
    ScreenRect rect;
    ScreenRect part;
  };
  /// The pictures that show the map in `rect` (screen design units, one tile pixel a unit), bottom first:
  /// its visible tiles, then its markers, each clipped to `rect`.
  std::vector<Piece> pieces(const ScreenRect& rect) const;

 private:
  friend class MapMarker;
  void touched();
  /// Moves the centre to a world point (wrapped and held inside the world).
  void move_to(mercator::WorldPoint point);
  /// Pans by what the pointer's physics moved since they were last read.
  void follow_physics();
  /// A point of the design area relative to the map's centre.
  Vec2 from_centre(Vec2 at) const;

  /// The centre as given (held inside the projection), and where it lies in the world.
  mercator::GeoPoint place_{};
  mercator::WorldPoint center_{};
  int zoom_ = 3;
  int builtin_max_zoom_ = 5;
  std::string marker_picture_ = "Texture/UI/map_marker";
  std::vector<std::unique_ptr<MapMarker>> markers_;
  TileSource tile_source_;
  ScrollPhysics along_x_;
  ScrollPhysics along_y_;
  Vec2 followed_{};
  float wheel_rest_ = 0.0F;
  /// The last tap that may begin a double tap.
  struct Tap {
    Vec2 at;
    double time;
  };
  std::optional<Tap> last_tap_;
  std::uint64_t revision_ = 0;
};

}  // namespace engine
