// Small value types of the scene: vectors in design units and colours with 0..1 channels.
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

struct Vec2 {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
  /// The same value on all three axes, as a uniform scale.
  static constexpr Vec3 all(float k) { return {k, k, k}; }
  friend bool operator==(const Vec3&, const Vec3&) = default;
  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(float k) const { return {x * k, y * k, z * k}; }
};

struct Color {
  float r = 1.0F;
  float g = 1.0F;
  float b = 1.0F;
  float a = 1.0F;
  friend bool operator==(const Color&, const Color&) = default;
  /// A channel as an 8-bit value, rounded to nearest.
  static std::uint8_t to_byte(float channel) {
    const float c = channel < 0.0F ? 0.0F : (channel > 1.0F ? 1.0F : channel);
    return static_cast<std::uint8_t>(std::lround(c * 255.0F));
  }
};

}  // namespace engine
