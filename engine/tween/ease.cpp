/*
 * Turns linear progress into eased progress and looks curves up by name. Only the ease-in shapes
 * are written out: the out form is 1 - in(1 - t), and in_out() joins both halves at 0.5.
 */
#include "engine/tween/ease.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace engine {
namespace {

constexpr float kBack = 1.70158F;

// With quad, t = 0.25 gives 0.5 * 0.5 / 2 = 0.125, and t = 0.75 gives 1 - 0.125 = 0.875.
float in_out(float t, float (*in)(float)) { return t < 0.5F ? in(2.0F * t) / 2.0F : 1.0F - in(2.0F - 2.0F * t) / 2.0F; }
float quad(float t) { return t * t; }
float cubic(float t) { return t * t * t; }
float sine(float t) { return 1.0F - std::cos(t * std::numbers::pi_v<float> / 2.0F); }
// Negative until t passes kBack / (kBack + 1), about 0.63; at 0.5 it is about -0.088.
float back(float t) { return t * t * ((kBack + 1.0F) * t - kBack); }

}  // namespace

float apply_ease(Ease ease, float t) {
  // Both ends are returned exactly, free of rounding, and progress outside 0..1 is clamped.
  if (t <= 0.0F) {
    return 0.0F;
  }
  if (t >= 1.0F) {
    return 1.0F;
  }
  switch (ease) {
    case Ease::linear: return t;
    case Ease::in_quad: return quad(t);
    case Ease::out_quad: return 1.0F - quad(1.0F - t);
    case Ease::in_out_quad: return in_out(t, quad);
    case Ease::in_cubic: return cubic(t);
    case Ease::out_cubic: return 1.0F - cubic(1.0F - t);
    case Ease::in_out_cubic: return in_out(t, cubic);
    case Ease::in_sine: return sine(t);
    case Ease::out_sine: return 1.0F - sine(1.0F - t);
    case Ease::in_out_sine: return in_out(t, sine);
    case Ease::in_back: return back(t);
    case Ease::out_back: return 1.0F - back(1.0F - t);
    case Ease::in_out_back: return in_out(t, back);
  }
  return t;
}

// The back curves leave 0..1 and turn round on the way, so they do not rise throughout.
bool ease_rises(Ease ease) { return ease != Ease::in_back && ease != Ease::out_back && ease != Ease::in_out_back; }

std::optional<Ease> ease_from_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Ease>, 13> kNames{{
      {"linear", Ease::linear},         {"in_quad", Ease::in_quad},
      {"out_quad", Ease::out_quad},     {"in_out_quad", Ease::in_out_quad},
      {"in_cubic", Ease::in_cubic},     {"out_cubic", Ease::out_cubic},
      {"in_out_cubic", Ease::in_out_cubic}, {"in_sine", Ease::in_sine},
      {"out_sine", Ease::out_sine},     {"in_out_sine", Ease::in_out_sine},
      {"in_back", Ease::in_back},       {"out_back", Ease::out_back},
      {"in_out_back", Ease::in_out_back},
  }};
  for (const auto& [n, e] : kNames) {
    if (n == name) {
      return e;
    }
  }
  return std::nullopt;
}

}  // namespace engine
