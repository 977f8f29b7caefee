/*
 * Maps a template name to its parsed layout and builds node trees from it. Both public calls pass
 * through one lookup, which answers from the map first, then checks the name, then reads the file.
 */
#include "engine/layout/templates.hpp"

#include <utility>

namespace engine {
namespace {

constexpr std::string_view kPrefix = "Prefab/";

// A plain file name: nothing that could leave the templates folder.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

Templates::Templates(std::filesystem::path folder, const ComponentTypes& types) : folder_(std::move(folder)), types_(types) {}

const Layout& Templates::layout(std::string_view name) {
  if (const auto it = read_.find(name); it != read_.end()) {
    return it->second;
  }
  if (name.substr(0, kPrefix.size()) != kPrefix || !plain_name(name.substr(kPrefix.size()))) {
    throw LayoutError(std::string(name), "", "not a template name (expected \"Prefab/NAME\")");
  }
  const std::string file = std::string(name.substr(kPrefix.size())) + ".json";
  // The read finishes before the map is touched, so a throw leaves no entry. References returned
  // earlier stay valid, since inserting into a std::map moves no element.
  Layout read = Layout::read_template(folder_ / file, types_);
  return read_.emplace(std::string(name), std::move(read)).first->second;
}

std::shared_ptr<Node> Templates::instantiate(std::string_view name) { return layout(name).instantiate(); }

}  // namespace engine
