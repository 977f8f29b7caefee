/*
 * Feeds pointer heights, wheel notches and frame time to ScrollPhysics, then turns the offset it
 * keeps into node positions. The input handlers and update() only alter the physics state;
 * arrange() is what moves the content and the thumb, so a change shows at the next arrangement.
 */
#include "engine/ui/scroll_view.hpp"

#include <algorithm>

#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"

namespace engine {
namespace {

constexpr float kIndicatorWidth = 12.0F;
constexpr float kIndicatorInset = 10.0F;
constexpr float kIndicatorMinLength = 80.0F;

// How tall the content is: the stacked rows of its vertical layout, or its own height without one.
float content_extent(const Node& content) {
  if (const auto* layout = content.get_component<VerticalLayout>()) {
    return layout->extent();
  }
  return content.size().y;
}

}  // namespace

void ScrollView::scroll_to_top() {
  physics_.reset();
  changed();
}

void ScrollView::press(Vec2 at) { physics_.press(at.y, Engine::current().time()); }

void ScrollView::move(Vec2 at) { physics_.move(at.y, Engine::current().time()); }

bool ScrollView::release(Vec2 at) { return physics_.release(at.y, Engine::current().time()); }

void ScrollView::wheel(Vec2 /*at*/, float notches) {
  physics_.wheel(notches);
  changed();
}

void ScrollView::update() { physics_.advance(Engine::current().frame_duration()); }

void ScrollView::arrange() {
  Node& self = node();
  if (self.children().empty()) {
    return;
  }
  Node& content = *self.children().front();
  const Vec2 viewport = self.size();
  const float extent = content_extent(content);
  // The extent goes in before the offset is read, because set_extent() pulls a resting offset back
  // into range when the list became shorter.
  physics_.set_extent(viewport.y, extent);
  const float height = std::max(extent, viewport.y);
  content.set_size({content.size().x, height});
  const float offset = physics_.offset();
  // With a viewport of 1000 and content of 3000, offset 0 puts the centre at -1000 and the top at
  // 500, the viewport's top; offset 2000 puts the bottom at -500.
  content.set_position({content.position().x, viewport.y / 2.0F - height / 2.0F + offset, content.position().z});

  Node* indicator = self.child("Indicator");
  if (indicator == nullptr) {
    return;
  }
  auto* thumb = indicator->get_component<Image>();
  if (thumb != nullptr) {
    // The thumb only shows where the content is; a press on it belongs to the list.
    thumb->set_blocks_taps(false);
    thumb->set_alpha(physics_.indicator_alpha());
  }
  if (physics_.max_offset() <= 0.0F) {
    return;
  }
  // Past the return above the extent exceeds the viewport, so neither division meets zero. A
  // viewport of 1000 over 3000 gives a thumb of about 333.
  const float length = std::clamp(viewport.y * viewport.y / extent, kIndicatorMinLength, viewport.y);
  // A stretched offset lies outside the range; clamping keeps the thumb at its end meanwhile.
  const float along = std::clamp(offset / physics_.max_offset(), 0.0F, 1.0F);
  const float travel = viewport.y - length;
  indicator->set_size({kIndicatorWidth, length});
  indicator->set_position({viewport.x / 2.0F - kIndicatorInset - kIndicatorWidth / 2.0F,
                           viewport.y / 2.0F - length / 2.0F - along * travel, indicator->position().z});
}

}  // namespace engine
