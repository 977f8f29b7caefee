/*
 * Points libX11 at an empty compose table, unless XCOMPOSEFILE is set already, even to an empty
 * value.
 */
#include "platform/process/compose_table.hpp"

#include <cstdlib>

#include "platform/process/child_environment.hpp"

namespace platform {

bool keep_compose_table_empty() {
  if (std::getenv("XCOMPOSEFILE") != nullptr) {
    return false;
  }
  set_for_this_process("XCOMPOSEFILE", kEmptyComposeTable);
  return true;
}

}  // namespace platform
