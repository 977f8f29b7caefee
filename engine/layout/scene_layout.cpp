#include "engine/layout/scene_layout.hpp"

#include <utility>

namespace engine {

SceneLayout::SceneLayout(Layout layout) : state_(std::make_shared<State>(State{std::move(layout), std::nullopt, nullptr})) {}

SceneLayout::SceneLayout(Layout first, std::filesystem::path file, const ComponentTypes& types)
    : state_(std::make_shared<State>(State{std::move(first), std::move(file), &types})) {}

void SceneLayout::build_scene(SceneTree& tree) const {
  State& state = *state_;
  if (!state.file) {
    state.layout->build_scene(tree);
    return;
  }
  if (!state.layout) {
    Layout::read_scene(*state.file, *state.types).build_scene(tree);
    return;
  }
  // Taken out before building, so that the form goes with this build even when the build throws.
  const Layout first = std::move(*state.layout);
  state.layout.reset();
  first.build_scene(tree);
}

}  // namespace engine
