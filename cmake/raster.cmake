# Build-time rasterisation of pictures with rsvg-convert (SDL2_image's own SVG reader ignores <use>
# and <marker>, which the flags and some of our art rely on). One custom command per picture, so Ninja
# renders them in parallel and a rebuild redoes only the pictures whose SVG changed.
#
#   vpnui_rasterise(<list> <svg> <png> [SIZE <width> <height>])
#     Adds the rule that renders <svg> into <png> and appends <png> to the list variable <list>, for
#     the custom target that builds them. Without SIZE the picture keeps the width and height written
#     on the SVG's root element.

find_program(VPNUI_RSVG_CONVERT rsvg-convert)
if(NOT VPNUI_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is missing (package librsvg2-bin): run ./scripts/setup-debian.sh")
endif()

function(vpnui_rasterise list svg png)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "SIZE")
  get_filename_component(name "${png}" NAME)
  set(size "")
  if(arg_SIZE)
    list(GET arg_SIZE 0 width)
    list(GET arg_SIZE 1 height)
    set(size -w ${width} -h ${height})
  endif()
  # Rendered to a side file and renamed, so that a failed render never leaves a PNG that looks finished.
  add_custom_command(
    OUTPUT "${png}"
    COMMAND "${VPNUI_RSVG_CONVERT}" ${size} -o "${png}.part" "${svg}"
    COMMAND "${CMAKE_COMMAND}" -E rename "${png}.part" "${png}"
    DEPENDS "${svg}"
    COMMENT "Rasterising ${name}"
    VERBATIM)
  set(${list} ${${list}} "${png}" PARENT_SCOPE)
endfunction()
