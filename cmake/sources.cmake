# Each layer's library takes every .cpp under its folder, so a new component is a new file, no list to edit.
# A layer with no sources yet is an interface library, so the targets above it link all the same.
function(vpnui_library name dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(found)
    add_library(${name} STATIC ${found})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  set_property(TARGET ${name} PROPERTY VPNUI_SCOPE ${scope})
endfunction()
