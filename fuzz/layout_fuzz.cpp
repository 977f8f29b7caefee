// libFuzzer target for the layout reader and template instantiation: the input is a layout file, read as a
// scene and as a template with the app's components. Any text is read or refused with one LayoutError
// line; a template that reads instantiates into a detached subtree (or is refused the same way), twice alike.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/log.hpp"
#include "engine/layout/layout.hpp"
#include "tests/support/app_component_types.hpp"

namespace {

void check_one_line(const engine::LayoutError& e) {
  const std::string message = e.what();
  if (message.empty() || message.find('\n') != std::string::npos) {
    __builtin_trap();
  }
}

std::size_t count_nodes(const engine::Node& node) {
  std::size_t count = 1;
  for (const auto& child : node.children()) {
    count += count_nodes(*child);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = "/tmp/vpnui-layout-fuzz-" + std::to_string(::getpid()) + ".json";
  engine::Log::instance().set_echo(false);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  const engine::ComponentTypes& types = test_support::AppComponentTypes();
  try {
    engine::Layout::read_scene(file, types);
  } catch (const engine::LayoutError& e) {
    check_one_line(e);
  }
  try {
    const engine::Layout layout = engine::Layout::read_template(file, types);
    const std::shared_ptr<engine::Node> first = layout.instantiate();
    const std::shared_ptr<engine::Node> second = layout.instantiate();
    if (!first || !second || first == second || count_nodes(*first) != count_nodes(*second)) {
      __builtin_trap();
    }
  } catch (const engine::LayoutError& e) {
    check_one_line(e);
  }
  engine::Log::instance().take();
  return 0;
}
