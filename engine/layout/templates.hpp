// Templates by resource name ("Prefab/ListItem"): subtrees that pages create at run time, such as the
// rows of a list. Each template file is read and checked once, on first use; every instantiate then
// builds a fresh, independent subtree from the kept form.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/layout/layout.hpp"
#include "engine/scene/node.hpp"

namespace engine {

class Templates {
 public:
  /// Templates are the files FOLDER/NAME.json for the names "Prefab/NAME", with the components of `types`
  /// (which must outlive this).
  Templates(std::filesystem::path folder, const ComponentTypes& types);

  /// A new detached subtree of the template `name`; the caller appends it (its components are awoken
  /// then). Throws LayoutError for a name that is not "Prefab/" and a plain file name, an unreadable file
  /// or a broken template (see layout.hpp); a failed read is not kept, so the next call reads again.
  std::shared_ptr<Node> instantiate(std::string_view name);
  /// Reads and checks the template `name` now, so that a broken one stops a program at its start rather
  /// than when a page first needs it. Throws LayoutError as instantiate does.
  void load(std::string_view name) { (void)layout(name); }

 private:
  const Layout& layout(std::string_view name);

  std::filesystem::path folder_;
  const ComponentTypes& types_;
  std::map<std::string, Layout, std::less<>> read_;
};

}  // namespace engine
