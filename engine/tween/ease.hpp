// Easing curves as pure functions of progress: ease(0) = 0 and ease(1) = 1 exactly.
#pragma once

#include <optional>
#include <string_view>

namespace engine {

enum class Ease {
  linear,
  in_quad,
  out_quad,
  in_out_quad,
  in_cubic,
  out_cubic,
  in_out_cubic,
  in_sine,
  out_sine,
  in_out_sine,
  in_back,
  out_back,
  in_out_back,
};

/// The tweening library's default easing.
inline constexpr Ease kDefaultEase = Ease::out_quad;

/// Eased progress for `t` in [0, 1]; values outside are clamped first.
float apply_ease(Ease ease, float t);

/// Whether eased progress never falls as t rises: true for every curve but the back ones, which overshoot.
bool ease_rises(Ease ease);

/// The easing named e.g. "linear", "out_quad", "in_out_back"; nullopt for an unknown name.
std::optional<Ease> ease_from_name(std::string_view name);

}  // namespace engine
