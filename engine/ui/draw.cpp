#include "engine/ui/draw.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/ui/fill.hpp"
#include "engine/ui/map_view.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/transform.hpp"
#include "engine/ui/widget_types.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {
namespace {

// Edges of scaled and blended pictures reach into the next pixel; regions and bounds carry this margin.
constexpr float kEdgeMargin = 1.0F;
// Beyond this many separate regions, one region around all of them is cheaper to paint.
constexpr std::size_t kMaxRegions = 8;

bool touches(const ScreenRect& a, const ScreenRect& b) {
  return a.x <= b.right() && b.x <= a.right() && a.y <= b.bottom() && b.y <= a.bottom();
}

// The pieces of `damage` that touch one another, each as a region of its own.
std::vector<Region> apart(const Region& damage) {
  struct Group {
    ScreenRect bounds;
    std::vector<ScreenRect> rects;
  };
  std::vector<Group> groups;
  for (const ScreenRect& r : damage.rects()) {
    Group joined{r, {r}};
    // Joined with every group it touches until it touches none, so groups never touch.
    bool merged = true;
    while (merged) {
      merged = false;
      for (auto it = groups.begin(); it != groups.end(); ++it) {
        if (touches(it->bounds, joined.bounds)) {
          joined.bounds = joined.bounds.united(it->bounds);
          joined.rects.insert(joined.rects.end(), it->rects.begin(), it->rects.end());
          groups.erase(it);
          merged = true;
          break;
        }
      }
    }
    groups.push_back(std::move(joined));
  }
  if (groups.size() > kMaxRegions) {
    return {Region(damage.bounds())};
  }
  if (groups.size() == 1) {
    return {damage};
  }
  std::vector<Region> out;
  out.reserve(groups.size());
  for (const Group& g : groups) {
    out.push_back(g.rects.size() == 1 ? Region(g.rects.front()) : Region::of(g.rects));
  }
  return out;
}

// The keyboard focus ring: a band this thick, this far outside the focused control, in a blue that stands
// out on the app's dark and light pages alike. Its four sides are items of their own, named by these.
constexpr float kRingGap = 6.0F;
constexpr float kRingWidth = 6.0F;
constexpr Color kRingColour{0.24F, 0.62F, 1.0F, 1.0F};
constexpr char kRingSides[4] = {};

// Marks the members of one longest strictly increasing subsequence of `values`.
std::vector<bool> longest_increasing(const std::vector<std::size_t>& values) {
  std::vector<std::size_t> tails;  // index into values of the smallest tail of each run length
  std::vector<std::size_t> previous(values.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                     [&](std::size_t tail, std::size_t v) { return values[tail] < v; });
    if (at != tails.begin()) {
      previous[i] = *(at - 1);
    }
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<bool> member(values.size(), false);
  for (std::size_t i = tails.empty() ? values.size() : tails.back(); i < values.size(); i = previous[i]) {
    member[i] = true;
  }
  return member;
}

// Steps a size that overflows goes down by, and the smallest size tried.
constexpr float kShrinkStep = 0.95F;
constexpr float kSmallestShrink = 0.3F;

bool fits(const ScreenRect& bounds, const ScreenRect& box) {
  constexpr float kSlack = 0.5F;
  return bounds.w <= box.w + kSlack && bounds.h <= box.h + kSlack;
}

}  // namespace

float fitted_size(Canvas& canvas, TextDraw draw) {
  const float full = draw.font_size;
  ScreenRect bounds = canvas.text_bounds(draw);
  if (fits(bounds, draw.rect)) {
    return full;
  }
  // Unwrapped text scales with its size, so the ratio lands close at once; wrapped text breaks anew at
  // every size, so the steps after it go down until it fits.
  const float ratio = std::min(draw.rect.w / std::max(bounds.w, 1.0F), draw.rect.h / std::max(bounds.h, 1.0F));
  draw.font_size = std::max(full * kSmallestShrink, full * std::min(ratio, kShrinkStep));
  for (bounds = canvas.text_bounds(draw); !fits(bounds, draw.rect) && draw.font_size > full * kSmallestShrink;
       bounds = canvas.text_bounds(draw)) {
    draw.font_size = std::max(full * kSmallestShrink, draw.font_size * kShrinkStep);
  }
  return draw.font_size;
}

SceneDrawer::Item::Item(const void* widget, const PictureDraw& draw, ScreenRect bounds)
    : widget(widget), content(draw.picture), look(draw), bounds(bounds) {
  std::get<PictureDraw>(look).picture = {};
}

SceneDrawer::Item::Item(const void* widget, const TextDraw& draw, ScreenRect bounds)
    : widget(widget), content(draw.text), look(draw), bounds(bounds) {
  std::get<TextDraw>(look).text = {};
}

SceneDrawer::Item::Item(const MapView& map, ScreenRect rect, ScreenRect bounds)
    : widget(&map), look(MapDraw{&map, rect, map.revision()}), bounds(bounds) {}

bool SceneDrawer::Item::same_pixels(const Item& other) const {
  if (content != other.content || clip != other.clip || look.index() != other.look.index()) {
    return false;
  }
  if (const auto* text = std::get_if<TextDraw>(&look)) {
    return *text == *std::get_if<TextDraw>(&other.look);
  }
  if (const auto* picture = std::get_if<PictureDraw>(&look)) {
    return *picture == *std::get_if<PictureDraw>(&other.look);
  }
  return *std::get_if<MapDraw>(&look) == *std::get_if<MapDraw>(&other.look);
}

namespace {

bool same_clip(const ScreenRect& item_clip, bool clipped, const ScreenRect* clip) {
  return clip == nullptr ? !clipped : clipped && item_clip == *clip;
}

}  // namespace

bool SceneDrawer::Item::makes(const PictureDraw& draw, const ScreenRect* under) const {
  const auto* picture = std::get_if<PictureDraw>(&look);
  if (picture == nullptr || content != draw.picture || !same_clip(clip, clipped, under)) {
    return false;
  }
  PictureDraw asked = draw;
  asked.picture = {};
  return *picture == asked;
}

bool SceneDrawer::Item::makes(const TextDraw& draw, bool shrinks, const ScreenRect* under) const {
  const auto* text = std::get_if<TextDraw>(&look);
  if (text == nullptr || content != draw.text || asked_size != draw.font_size || shrink != shrinks ||
      !same_clip(clip, clipped, under)) {
    return false;
  }
  // The size drawn follows from the size asked for and the rest, so only that one is compared.
  TextDraw asked = draw;
  asked.text = {};
  asked.font_size = text->font_size;
  return *text == asked;
}

std::optional<ScreenRect> SceneDrawer::Item::fill_step_region(const Item& other) const {
  const auto* now = std::get_if<PictureDraw>(&look);
  const auto* before = std::get_if<PictureDraw>(&other.look);
  // A turned picture's fill is cut before the turn, and a linear fill's shown part is scaled to where it
  // ends, which moves its pixels by up to one: both repaint their old and new bounds whole.
  if (now == nullptr || before == nullptr || now->method != FillMethod::radial || now->angle != 0.0F ||
      content != other.content || clip != other.clip || bounds != other.bounds) {
    return std::nullopt;
  }
  PictureDraw refilled = *before;
  refilled.fill = now->fill;
  if (!(refilled == *now)) {
    return std::nullopt;
  }
  const ScreenRect box = radial_change_box(before->fill, now->fill);
  const ScreenRect& r = now->rect;
  return ScreenRect{r.x + box.x * r.w, r.y + box.y * r.h, box.w * r.w, box.h * r.h}.padded(kEdgeMargin).intersected(bounds);
}

TextDraw SceneDrawer::Item::text_draw() const {
  TextDraw draw = std::get<TextDraw>(look);
  draw.text = content;
  return draw;
}

PictureDraw SceneDrawer::Item::picture_draw() const {
  PictureDraw draw = std::get<PictureDraw>(look);
  draw.picture = content;
  return draw;
}

std::size_t SceneDrawer::place_before(const void* widget) {
  if (expected_ < shown_.size() && shown_[expected_].widget == widget) {
    return expected_++;
  }
  if (!places_made_) {
    places_.clear();
    places_.reserve(shown_.size());
    for (std::size_t i = 0; i < shown_.size(); ++i) {
      places_.emplace(shown_[i].widget, i);
    }
    places_made_ = true;
  }
  const auto it = places_.find(widget);
  if (it == places_.end()) {
    return kNone;
  }
  expected_ = it->second + 1;
  return it->second;
}

template <class... Made>
void SceneDrawer::add(Walk& walk, std::size_t before, ScreenRect bounds, const ScreenRect* clip, const Made&... made) {
  // Cut by the viewport above, an item may have nothing left to paint.
  if (clip != nullptr) {
    bounds = bounds.intersected(*clip);
    if (bounds.empty()) {
      return;
    }
  }
  Item& item = walk.out.emplace_back(made..., bounds);
  item.before = before;
  if (clip != nullptr) {
    item.clip = *clip;
    item.clipped = true;
  }
}

void SceneDrawer::carry(Walk& walk, std::size_t before) {
  Item& item = walk.out.emplace_back(std::move(shown_[before]));
  item.before = before;
  item.carried = true;
}

void SceneDrawer::add_image(const Image& image, const ScreenRect& rect, const ScreenRect* clip, Walk& walk) {
  const bool drawn_as_colour = image.picture().empty();
  if ((drawn_as_colour && !image.solid()) || image.color().a <= 0.0F || rect.empty() ||
      (image.fill_method() != FillMethod::none && image.fill_amount() <= 0.0F)) {
    return;
  }
  PictureDraw draw;
  kImageType.draw_into(image, draw);
  draw.rect = rect;
  // Without a fill method the amount decides no pixels, so a change of it must not repaint.
  if (draw.method == FillMethod::none) {
    draw.fill = 1.0F;
  }
  const std::size_t before = place_before(&image);
  if (walk.carry && before != kNone && shown_[before].makes(draw, clip)) {
    carry(walk, before);
    return;
  }
  const ScreenRect painted = draw.angle == 0.0F ? rect : rotated_bounds(rect, draw.angle);
  add(walk, before, painted.padded(kEdgeMargin), clip, &image, draw);
}

void SceneDrawer::add_label(const Label& label, const ScreenRect& rect, float scale, const ScreenRect* clip, Walk& walk) {
  const float size = label.font_size() * std::fabs(scale);
  if (label.text().empty() || label.color().a <= 0.0F || size <= 0.0F) {
    return;
  }
  TextDraw draw;
  kLabelType.draw_into(label, draw);
  draw.rect = rect;
  draw.font_size = size;
  const std::size_t before = place_before(&label);
  if (walk.carry && before != kNone && shown_[before].makes(draw, label.shrink(), clip)) {
    carry(walk, before);
    return;
  }
  if (label.shrink()) {
    draw.font_size = fitted_size(canvas_, draw);
  }
  const std::size_t count = walk.out.size();
  add(walk, before, canvas_.text_bounds(draw).padded(kEdgeMargin), clip, &label, draw);
  if (walk.out.size() > count) {
    walk.out.back().asked_size = size;
    walk.out.back().shrink = label.shrink();
  }
}

void SceneDrawer::visit(const Node& node, const WorldTransform& parent, const ScreenRect* clip, Walk& walk) {
  if (!node.active_self() || node.destroy_requested()) {
    return;
  }
  const WorldTransform world = compose(parent, node);
  const ScreenRect rect = to_screen(world_rect(node, world));
  if (clip != nullptr && !rect.empty() && !rect.intersects(*clip)) {
    return;
  }
  bool scrolls = false;
  for (const auto& c : node.components()) {
    if (const auto* image = component_cast<const Image>(c.get())) {
      add_image(*image, rect, clip, walk);
    } else if (const auto* label = component_cast<const Label>(c.get())) {
      add_label(*label, rect, world.scale.y, clip, walk);
    } else if (const auto* map = component_cast<const MapView>(c.get())) {
      if (!rect.empty()) {
        add(walk, place_before(map), rect.padded(kEdgeMargin), clip, *map, rect);
      }
    } else if (const auto* button = component_cast<const Button>(c.get())) {
      if (button->focused()) {
        walk.ring = rect;
      }
    } else if (component_cast<const ScrollView>(c.get()) != nullptr) {
      scrolls = true;
    }
  }
  ScreenRect viewport;
  if (scrolls) {
    viewport = clip != nullptr ? clip->intersected(rect) : rect;
    clip = &viewport;
  }
  for (const auto& child : node.children()) {
    visit(*child, world, clip, walk);
  }
}

void SceneDrawer::collect(const SceneTree& tree, std::vector<Item>& out) {
  expected_ = 0;
  places_made_ = false;
  Walk walk{out, std::nullopt, !full_};
  for (const Node* root : tree.roots()) {
    visit(*root, WorldTransform{}, nullptr, walk);
  }
  // Over everything, so that no sibling drawn later hides where the keyboard is.
  if (walk.ring && !walk.ring->empty()) {
    const ScreenRect outer = walk.ring->padded(kRingGap + kRingWidth);
    const ScreenRect sides[4] = {{outer.x, outer.y, outer.w, kRingWidth},
                                 {outer.x, outer.bottom() - kRingWidth, outer.w, kRingWidth},
                                 {outer.x, outer.y, kRingWidth, outer.h},
                                 {outer.right() - kRingWidth, outer.y, kRingWidth, outer.h}};
    for (std::size_t i = 0; i < 4; ++i) {
      PictureDraw draw;
      draw.rect = sides[i];
      draw.tint = kRingColour;
      add(walk, place_before(&kRingSides[i]), sides[i].padded(kEdgeMargin), nullptr, &kRingSides[i], draw);
    }
  }
}

const Region& SceneDrawer::Item::shape(Canvas& canvas) const {
  if (!shape_) {
    const auto* picture = std::get_if<PictureDraw>(&look);
    std::vector<ScreenRect> rects = picture != nullptr ? canvas.picture_shape(picture_draw()) : std::vector<ScreenRect>{};
    if (rects.empty()) {
      shape_ = Region(bounds);
    } else {
      shape_ = Region::of(rects);
      shape_->intersect(bounds);
    }
  }
  return *shape_;
}

const Region& SceneDrawer::Item::cover(Canvas& canvas) const {
  if (!cover_) {
    cover_ = Region();
    if (std::holds_alternative<PictureDraw>(look)) {
      const std::vector<ScreenRect> rects = canvas.picture_cover(picture_draw());
      if (!rects.empty()) {
        cover_ = Region::of(rects);
        cover_->intersect(bounds);
      }
    }
  }
  return *cover_;
}

// Every change adds where it may have altered pixels, in the old frame or the new: an item that came, went,
// changed or moved in the draw order its old and new shapes (or the sector a fill stepped over). Where an
// unchanged opaque picture lies over a change in the frame that change belongs to, the pixels show that
// picture and whatever is drawn over it, both times alike; what changed over it adds damage of its own.
std::vector<Region> SceneDrawer::changed_regions(const std::vector<Item>& items) {
  std::vector<bool> kept(shown_.size(), false);
  std::vector<std::size_t> order;  // previous places of the items still shown, in the new draw order
  std::vector<std::size_t> order_item;
  order.reserve(items.size());
  order_item.reserve(items.size());
  bool increasing = true;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (const std::size_t place = items[i].before; place != kNone) {
      kept[place] = true;
      increasing = increasing && (order.empty() || order.back() < place);
      order.push_back(place);
      order_item.push_back(i);
    }
  }
  // The widgets outside the longest run that kept its relative order are the ones that moved in the
  // draw order; only their rectangles can look different.
  std::vector<bool> moved(items.size(), false);
  if (!increasing) {
    const std::vector<bool> in_order = longest_increasing(order);
    for (std::size_t k = 0; k < order.size(); ++k) {
      moved[order_item[k]] = !in_order[k];
    }
  }

  // A change in one frame: where, and the item's place in the draw order of that frame.
  struct Change {
    Region where;
    std::size_t place;
    bool in_new;
  };
  std::vector<Change> changes;
  // Unchanged items that stayed in order, by their places in the new and the old draw order.
  struct Still {
    std::size_t item;
    std::size_t old_place;
  };
  std::vector<Still> still;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (item.before == kNone) {
      changes.push_back({item.shape(canvas_), i, true});
      continue;
    }
    // A carried item was taken from the previous draw's list: it is its own old self.
    const Item& old = item.carried ? item : shown_[item.before];
    if (!moved[i] && (item.carried || item.same_pixels(old))) {
      if (!item.carried) {
        item.shape_ = std::move(old.shape_);
        item.cover_ = std::move(old.cover_);
      }
      still.push_back({i, item.before});
      continue;
    }
    if (moved[i]) {
      changes.push_back({old.shape(canvas_), item.before, false});
      changes.push_back({item.shape(canvas_), i, true});
    } else if (const std::optional<ScreenRect> step = item.fill_step_region(old)) {
      changes.push_back({Region(*step), i, true});
    } else {
      // In order, it lies under the same still items in both frames: one change holds both shapes.
      Region both = old.shape(canvas_);
      both.unite(item.shape(canvas_));
      changes.push_back({std::move(both), i, true});
    }
  }
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    if (!kept[i]) {
      changes.push_back({shown_[i].shape(canvas_), i, false});
    }
  }
  Region damage;
  for (Change& change : changes) {
    const ScreenRect reach = change.where.bounds();
    for (const Still& s : still) {
      const std::size_t place = change.in_new ? s.item : s.old_place;
      const Item& over = items[s.item];
      if (place > change.place && over.bounds.intersects(reach)) {
        change.where.subtract(over.cover(canvas_));
      }
    }
    damage.unite(change.where);
  }
  damage.intersect(kDesignArea);
  return apart(damage);
}

// Clipped widgets are painted by cutting the region into pieces that lie wholly inside or wholly outside
// each viewport: the canvas only clips to the region it paints, so each piece draws exactly the widgets
// that may show there.
void SceneDrawer::paint(const std::vector<Item>& items, const Region& region) {
  std::vector<ScreenRect> clips;
  for (const Item& item : items) {
    if (item.clipped && region.intersects(item.bounds) &&
        std::find(clips.begin(), clips.end(), item.clip) == clips.end()) {
      clips.push_back(item.clip);
    }
  }
  // Outer viewports first, so that a nested one's piece is painted over its outer one's.
  std::sort(clips.begin(), clips.end(), [](const ScreenRect& a, const ScreenRect& b) { return a.area() > b.area(); });
  Region outside = region;
  for (const ScreenRect& clip : clips) {
    Region inside = region;
    inside.intersect(clip);
    paint_piece(items, inside);
    outside.subtract(Region(clip));
  }
  paint_piece(items, outside);
}

void SceneDrawer::paint_piece(const std::vector<Item>& items, const Region& piece) {
  if (piece.empty()) {
    return;
  }
  const ScreenRect bounds = piece.bounds();
  if (piece.rects().size() == 1) {
    canvas_.begin_region(bounds);
  } else {
    canvas_.begin_shape(piece);
  }
  for (const Item& item : items) {
    if (!item.bounds.intersects(bounds) || !piece.intersects(item.bounds) ||
        (item.clipped && bounds.intersected(item.clip) != bounds)) {
      continue;
    }
    if (std::holds_alternative<TextDraw>(item.look)) {
      canvas_.draw_text(item.text_draw());
    } else if (const auto* map = std::get_if<MapDraw>(&item.look)) {
      for (const MapView::Piece& tile : map->map->pieces(map->rect)) {
        canvas_.draw_picture({tile.picture, tile.rect, Color{}, FillMethod::none, 1.0F, tile.part});
      }
    } else {
      canvas_.draw_picture(item.picture_draw());
    }
  }
  canvas_.end_region();
}

DrawReport SceneDrawer::draw(const SceneTree& tree) {
  next_.clear();
  DrawReport report;
  try {
    collect(tree, next_);
    const std::vector<Region> regions = full_ ? std::vector<Region>{Region(kDesignArea)} : changed_regions(next_);
    for (const Region& region : regions) {
      paint(next_, region);
      ++report.regions;
      report.area += region.area();
    }
  } catch (...) {
    // Items carried over have left the previous draw's list, and the canvas holds a part-drawn frame.
    full_ = true;
    throw;
  }
  full_ = false;
  std::swap(shown_, next_);
  return report;
}

}  // namespace engine
