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

# The built-in map tiles: the standard XYZ scheme (256-pixel tiles, zoom 0 shows the world in one tile)
# cut from one Web Mercator SVG of the whole world, whose size is that of zoom 0.
#
#   vpnui_map_tiles(<list> <svg> <dir> MAX_ZOOM <z> COAST_PIXELS <w> GRID_PIXELS <w>)
#     Adds one rule per tile that renders <dir>/Z/X/Y.png for every zoom from 0 to <z>, and appends the
#     PNGs to <list>. The SVG's paths of class "coast" and "grid" get their stroke width from a style
#     sheet per zoom, so that lines are the same few pixels wide, and as crisp, on every zoom.
function(vpnui_map_tiles list svg dir)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "MAX_ZOOM;COAST_PIXELS;GRID_PIXELS" "")
  file(READ "${svg}" head LIMIT 400)
  if(NOT head MATCHES "viewBox=\"0 0 ([0-9]+) ")
    message(FATAL_ERROR "${svg}: no square viewBox")
  endif()
  set(units "${CMAKE_MATCH_1}")
  set(tiles "${${list}}")
  foreach(z RANGE ${arg_MAX_ZOOM})
    math(EXPR count "1 << ${z}")
    math(EXPR last "${count} - 1")
    math(EXPR side "256 * ${count}")
    # Stroke widths in the SVG's units: pixels times units per pixel at this zoom.
    math(EXPR coast "${arg_COAST_PIXELS} * ${units} / ${side}")
    math(EXPR grid "${arg_GRID_PIXELS} * ${units} / ${side}")
    set(css "${dir}/zoom${z}.css")
    file(CONFIGURE OUTPUT "${css}" CONTENT ".coast{stroke-width:${coast}}.grid{stroke-width:${grid}}\n")
    foreach(x RANGE ${last})
      file(MAKE_DIRECTORY "${dir}/${z}/${x}")
      math(EXPR left "-256 * ${x}")
      foreach(y RANGE ${last})
        math(EXPR top "-256 * ${y}")
        set(png "${dir}/${z}/${x}/${y}.png")
        add_custom_command(
          OUTPUT "${png}"
          COMMAND "${VPNUI_RSVG_CONVERT}" -s "${css}" -w ${side} -h ${side} --page-width=256 --page-height=256
                  --left=${left} --top=${top} -o "${png}.part" "${svg}"
          COMMAND "${CMAKE_COMMAND}" -E rename "${png}.part" "${png}"
          DEPENDS "${svg}" "${css}"
          VERBATIM)
        list(APPEND tiles "${png}")
      endforeach()
    endforeach()
  endforeach()
  set(${list} "${tiles}" PARENT_SCOPE)
endfunction()
