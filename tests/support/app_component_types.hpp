// The app's component registry for tests that read the app's layouts or bind its components' fields, filled
// by the same register_components the program calls. Only for test programs that link the app library.
#pragma once

#include "engine/layout/component_types.hpp"
#include "src/app/register_components.hpp"

namespace test_support {

/// The registry with every app component class; filled on first use and never changed after.
inline const engine::ComponentTypes& AppComponentTypes() {
  static const engine::ComponentTypes types = [] {
    engine::ComponentTypes made;
    register_components(made);
    return made;
  }();
  return types;
}

}  // namespace test_support
