#include "platform/sdl/letterbox.hpp"

#include <algorithm>
#include <cmath>

#include "engine/ui/transform.hpp"

namespace platform {

Letterbox Letterbox::fit(int output_width, int output_height) {
  Letterbox box;
  if (output_width <= 0 || output_height <= 0) {
    return box;
  }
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
  const float k = std::min(room_w / 540.0F, room_h / 960.0F);
  width = std::max(1, static_cast<int>(540.0F * k));
  height = std::max(1, static_cast<int>(960.0F * k));
}

}  // namespace platform
