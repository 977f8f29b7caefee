// How the 1080 x 1920 design area sits in a window: scaled to the largest size that fits with its aspect
// kept, centred, with bars on the sides that are left over; and the way back from a window pixel to a
// design point for input.
#pragma once

#include <string_view>

#include "engine/scene/math.hpp"

namespace platform {

struct Letterbox {
  /// The design area's place in the window, in output pixels.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  /// Output pixels per design unit.
  float scale = 0.0F;

  /// Fits the design area into an output of `output_width` x `output_height` pixels.
  static Letterbox fit(int output_width, int output_height);
  /// The design point (origin at the centre, y up) under an output pixel.
  engine::Vec2 to_design(float pixel_x, float pixel_y) const;
};

/// A first window size in points that fits a usable screen area of `screen_width` x `screen_height`:
/// 540 x 960 when it fits, else the largest 9:16 size within nine tenths of the screen.
void initial_window_size(int screen_width, int screen_height, int& width, int& height);

/// A window size written "WIDTHxHEIGHT" in points, each 1..16384 ("1080x1920"); false for anything else.
bool parse_window_size(std::string_view text, int& width, int& height);

}  // namespace platform
