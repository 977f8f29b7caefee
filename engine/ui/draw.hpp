// Draws the scene tree through a Canvas in draw order (roots in order, a parent before its children,
// later siblings over earlier ones), redrawing only what changed: each draw compares the list of what
// is shown with the previous draw's and repaints the old and new rectangles of whatever differs (a
// widget that appeared, went, changed a property or moved in the draw order); a widget that asks for the
// same pixels as before keeps its item from the previous draw, its text measured and its shape found, so a
// frame where little changed costs little more than the walk. Below a scroll view only the
// part inside its viewport is drawn, and a node there whose rectangle lies wholly outside the viewport is
// skipped with its subtree, so a long list costs what its visible rows cost. A picture that only filled
// further or less round its centre repaints just the sector between its old and new amounts. A picture
// whose canvas knows where it is transparent repaints only where it may paint (a soft round glow: its
// disc, not its corners), and what an unchanged opaque picture drawn over a change hides is not repainted
// (the still middle of a button over that glow), so the damage is a shape of several rectangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/ui/canvas.hpp"
#include "engine/ui/region.hpp"

namespace engine {

class Image;
class Label;
class MapView;
class Node;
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
  // A map's contribution: its tiles and markers, drawn from the map itself when painted, as they were at
  // `revision`.
  struct MapDraw {
    const MapView* map = nullptr;
    ScreenRect rect;
    std::uint64_t revision = 0;
    friend bool operator==(const MapDraw&, const MapDraw&) = default;
  };

  // One widget's contribution to the frame: what the canvas is asked to draw, which is everything that
  // decides its pixels, and the viewport it lies under. A picture's or text's own view is left empty and
  // `content` owns it, so that a previous frame's item stays valid after its widget changed or went.
  struct Item {
    Item(const void* widget, const PictureDraw& draw, ScreenRect bounds);
    Item(const void* widget, const TextDraw& draw, ScreenRect bounds);
    Item(const MapView& map, ScreenRect rect, ScreenRect bounds);

    // The widget's address: what the items of two frames are matched by. An address may be reused by a
    // widget made after another went, so a match says nothing of the pixels; only comparing them does.
    const void* widget = nullptr;
    std::string content;
    std::variant<PictureDraw, TextDraw, MapDraw> look;
    // Where the widget may paint: its pixels' extent, cut by the viewports above it.
    ScreenRect bounds;
    // The viewport cut the widget lies under; only set below a scroll view.
    ScreenRect clip;
    bool clipped = false;
    // A text's size as its label asks for it, before a shrinking label is fitted to its rectangle.
    float asked_size = 0.0F;
    bool shrink = false;
    // The matching item of the previous draw, and whether this one is that item carried over because its
    // widget asked for the same pixels (its text measured, its shape and cover found, all still good).
    std::size_t before = kNone;
    bool carried = false;

    bool same_pixels(const Item& other) const;
    // Whether this item's widget asking for `draw` under `clip` would make this very item again.
    bool makes(const PictureDraw& draw, const ScreenRect* clip) const;
    bool makes(const TextDraw& draw, bool shrinks, const ScreenRect* clip) const;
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
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // What a walk of the tree gathers besides the items: where the keyboard focus is.
  struct Walk {
    std::vector<Item>& out;
    std::optional<ScreenRect> ring;
    // Items may be carried over from the previous draw (not after an invalidate: the canvas may measure
    // texts anew).
    bool carry;
  };

  void collect(const SceneTree& tree, std::vector<Item>& out);
  void visit(const Node& node, const WorldTransform& parent, const ScreenRect* clip, Walk& walk);
  void add_image(const Image& image, const ScreenRect& rect, const ScreenRect* clip, Walk& walk);
  void add_label(const Label& label, const ScreenRect& rect, float scale, const ScreenRect* clip, Walk& walk);
  // Adds an item made of `made` and `bounds` cut by `clip` (nothing when the cut leaves nothing to paint),
  // matched with the previous draw's item at `before`.
  template <class... Made>
  void add(Walk& walk, std::size_t before, ScreenRect bounds, const ScreenRect* clip, const Made&... made);
  // Adds the previous draw's item at `before` as it is, taking it from there.
  void carry(Walk& walk, std::size_t before);
  // The place in the previous draw's items of the item of `widget`, or kNone. Items mostly come in the
  // order they came before, so the next place is tried first and the lookup by address made only on a miss.
  std::size_t place_before(const void* widget);
  void paint(const std::vector<Item>& items, const Region& region);
  void paint_piece(const std::vector<Item>& items, const Region& piece);
  std::vector<Region> changed_regions(const std::vector<Item>& items);

  Canvas& canvas_;
  std::vector<Item> shown_;
  // The items being collected; kept between draws for its storage.
  std::vector<Item> next_;
  // Where the next item of the previous draw is expected, and the previous draw's places by address once
  // a miss asked for them.
  std::size_t expected_ = 0;
  std::unordered_map<const void*, std::size_t> places_;
  bool places_made_ = false;
  bool full_ = true;
};

}  // namespace engine
