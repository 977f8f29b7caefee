// A scene's layout as its builder holds it. A program builds each scene once, at its start or when it
// first shows it, and the parsed form would stay in memory for the rest of the run for nothing; a scene
// layout given its file lets go of the form once it has built it, and reads the file again for any later
// build. One given only a layout keeps it and builds from it every time, as a test or benchmark that builds
// a scene often wants.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/layout/layout.hpp"
#include "engine/scene/scene_tree.hpp"

namespace engine {

class ComponentTypes;

class SceneLayout {
 public:
  /// Builds from `layout` every time. Not explicit: a layout stands for a scene layout kept whole.
  SceneLayout(Layout layout);
  /// Builds from `first` once, then from `file` read again with `types` (which must outlive this).
  SceneLayout(Layout first, std::filesystem::path file, const ComponentTypes& types);

  /// Builds the scene into `tree` as Layout::build_scene does. Throws LayoutError as that does, and, for a
  /// build after the first from a file, as reading the file does.
  void build_scene(SceneTree& tree) const;

 private:
  // Shared, so that copies of a builder holding this let go of the one form together.
  struct State {
    std::optional<Layout> layout;
    std::optional<std::filesystem::path> file;
    const ComponentTypes* types = nullptr;
  };
  std::shared_ptr<State> state_;
};

}  // namespace engine
