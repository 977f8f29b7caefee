/*
 * Computes where the design area lies in an output, maps output pixels back to design points, and
 * chooses or parses window sizes. fit must come before to_design, which relies on its offsets and
 * scale; an output without area leaves the scale at zero, and to_design then returns a default
 * point.
 */
#include "platform/sdl/letterbox.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/ui/transform.hpp"

namespace platform {

Letterbox Letterbox::fit(int output_width, int output_height) {
  Letterbox box;
  if (output_width <= 0 || output_height <= 0) {
    return box;
  }
  // The tighter side decides: 1920 x 1080 gives min(1.78, 0.5625), so the box is 608 x 1080 with x
  // = 656 and y = 0.
  box.scale = std::min(static_cast<float>(output_width) / engine::kDesignWidth,
                       static_cast<float>(output_height) / engine::kDesignHeight);
  box.width = std::clamp(static_cast<int>(std::lround(engine::kDesignWidth * box.scale)), 1, output_width);
  box.height = std::clamp(static_cast<int>(std::lround(engine::kDesignHeight * box.scale)), 1, output_height);
  box.x = (output_width - box.width) / 2;
  box.y = (output_height - box.height) / 2;
  return box;
}

engine::Vec2 Letterbox::to_design(float pixel_x, float pixel_y) const {
  if (scale <= 0.0F) {
    return {};
  }
  // Nothing is clamped, so a pixel on a bar maps to a point outside the design area.
  return {(pixel_x - static_cast<float>(x)) / scale - engine::kDesignWidth / 2.0F,
          engine::kDesignHeight / 2.0F - (pixel_y - static_cast<float>(y)) / scale};
}

void initial_window_size(int screen_width, int screen_height, int& width, int& height) {
  width = 540;
  height = 960;
  if (screen_width <= 0 || screen_height <= 0) {
    return;
  }
  const float room_w = static_cast<float>(screen_width) * 0.9F;
  const float room_h = static_cast<float>(screen_height) * 0.9F;
  if (room_w >= 540.0F && room_h >= 960.0F) {
    return;
  }
  // A 1366 x 768 screen leaves about 1229 x 691, so k is 0.72 and the window 388 x 691; truncating
  // keeps it within that room.
  const float k = std::min(room_w / 540.0F, room_h / 960.0F);
  width = std::max(1, static_cast<int>(540.0F * k));
  height = std::max(1, static_cast<int>(960.0F * k));
}

bool parse_window_size(std::string_view text, int& width, int& height) {
  constexpr int kLargest = 16384;
  const std::size_t cross = text.find('x');
  if (cross == std::string_view::npos) {
    return false;
  }
  auto whole = [](std::string_view part, int& value) {
    const char* end = part.data() + part.size();
    const auto [stop, fault] = std::from_chars(part.data(), end, value);
    // Requiring the parse to stop at the end refuses trailing text such as a second 'x'.
    return !part.empty() && fault == std::errc() && stop == end && value >= 1 && value <= kLargest;
  };
  int w = 0;
  int h = 0;
  if (!whole(text.substr(0, cross), w) || !whole(text.substr(cross + 1), h)) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

}  // namespace platform
