// Keeps layout containers arranged: places the children of every vertical layout that is shown, so that
// hit tests, drawing and read-back positions see the stacked places. The engine runs it as the last step
// of each frame; nothing else does.
#pragma once

namespace engine {

class SceneTree;

/// Arranges every VerticalLayout active in the hierarchy, in tree order.
void arrange_layouts(SceneTree& tree);

}  // namespace engine
