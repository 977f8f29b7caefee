// Draws the scene tree through a Canvas in draw order (roots in order, a parent before its children,
// later siblings over earlier ones), redrawing only what changed: each draw compares the list of what
// is shown with the previous draw's and repaints the old and new rectangles of whatever differs (a
// widget that appeared, went, changed a property or moved in the draw order). Below a scroll view only the
// part inside its viewport is drawn, and a node there whose rectangle lies wholly outside the viewport is
// skipped with its subtree, so a long list costs what its visible rows cost. A picture that only filled
// further or less round its centre repaints just the sector between its old and new amounts. A picture
// whose canvas knows where it is transparent repaints only where it may paint (a soft round glow: its
// disc, not its corners), and what an unchanged opaque picture drawn over a change hides is not repainted
// (the still middle of a button over that glow), so the damage is a shape of several rectangles.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/ui/canvas.hpp"
#include "engine/ui/region.hpp"

namespace engine {

class MapView;
class SceneTree;

/// What one draw did.
struct DrawReport {
  /// Regions repainted (0: the frame was already up to date), each a rectangle or a shape of touching ones.
  int regions = 0;
  /// Their total area in square design units.
  float area = 0.0F;
};

/// The size a shrinking label draws `draw` at: its font size when the text fits `draw.rect`, else the
/// largest size (down to 0.3 of it) at which the text's lines fit the rectangle.
float fitted_size(Canvas& canvas, TextDraw draw);

class SceneDrawer {
 public:
  explicit SceneDrawer(Canvas& canvas) : canvas_(canvas) {}

  /// Brings the canvas up to date with the tree: repaints the regions that changed since the previous
  /// draw, the whole design area on the first draw and after `invalidate`.
  DrawReport draw(const SceneTree& tree);
  /// The canvas lost its pixels (a new target, a resize): the next draw repaints everything.
  void invalidate() { full_ = true; }

 private:
  // A map's contribution: its tiles and markers, drawn from the map itself when painted.
  struct MapDraw {
    const MapView* map = nullptr;
    ScreenRect rect;
    friend bool operator==(const MapDraw&, const MapDraw&) = default;
  };

  // One widget's contribution to the frame: what the canvas is asked to draw, which is everything that
  // decides its pixels, and the viewport it lies under. A picture's or text's own view is left empty and
  // `content` owns it (a map's revision for a map), so that a previous frame's item stays valid after its
  // widget changed or went.
  struct Item {
    Item(const void* widget, const PictureDraw& draw, ScreenRect bounds);
    Item(const void* widget, const TextDraw& draw, ScreenRect bounds);
    Item(const MapView& map, ScreenRect rect, ScreenRect bounds);

    const void* widget = nullptr;
    std::string content;
    std::variant<PictureDraw, TextDraw, MapDraw> look;
    // Where the widget may paint: its pixels' extent, cut by the viewports above it.
    ScreenRect bounds;
    // The viewport cut the widget lies under; only set below a scroll view.
    ScreenRect clip;
    bool clipped = false;

    bool same_pixels(const Item& other) const;
    // Where this item's pixels differ from `other`'s when the two differ only in how far a picture is
    // filled round its centre: the sector between the two amounts, padded by the edge margin; nothing when they differ
    // in more.
    std::optional<ScreenRect> fill_step_region(const Item& other) const;
    TextDraw text_draw() const;
    PictureDraw picture_draw() const;
    // Where the widget may paint (`bounds` unless the canvas knows better) and where it hides what lies
    // under it, asked of the canvas when first needed and handed on to the next draw's item while the
    // widget's pixels stay the same.
    const Region& shape(Canvas& canvas) const;
    const Region& cover(Canvas& canvas) const;
    mutable std::optional<Region> shape_;
    mutable std::optional<Region> cover_;
  };

  void collect(const SceneTree& tree, std::vector<Item>& out);
  void paint(const std::vector<Item>& items, const Region& region);
  void paint_piece(const std::vector<Item>& items, const Region& piece);
  std::vector<Region> changed_regions(const std::vector<Item>& items);

  Canvas& canvas_;
  std::vector<Item> shown_;
  bool full_ = true;
};

}  // namespace engine
