# Build-time rasterisation of pictures with rsvg-convert, which draws the <use> and <marker> elements
# the flags and some of our art rely on. One custom command per picture, so Ninja
# renders them in parallel and a rebuild redoes only the pictures whose SVG changed.
#
#   vpnui_rasterise(<list> <svg> <png> [SIZE <width> <height>] [ZOOM <factor>])
#     Adds the rule that renders <svg> into <png> and appends <png> to the list variable <list>, for
#     the custom target that builds them. Without SIZE the picture keeps the width and height written
#     on the SVG's root element, times ZOOM when given.

find_program(VPNUI_RSVG_CONVERT rsvg-convert)
if(NOT VPNUI_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is missing (package librsvg2-bin): run ./scripts/setup-debian.sh")
endif()

function(vpnui_rasterise list svg png)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "ZOOM" "SIZE")
  get_filename_component(name "${png}" NAME)
  set(size "")
  if(arg_SIZE)
    list(GET arg_SIZE 0 width)
    list(GET arg_SIZE 1 height)
    set(size -w ${width} -h ${height})
  elseif(arg_ZOOM)
    set(size -z ${arg_ZOOM})
  endif()
  # Rendered to a side file and renamed, so that a failed render never leaves a PNG that looks finished;
  # stored with unfiltered rows, which the program decodes in well under the time of rsvg-convert's own.
  add_custom_command(
    OUTPUT "${png}"
    COMMAND "${VPNUI_RSVG_CONVERT}" ${size} -o "${png}.part" "${svg}"
    COMMAND vpnui_repack_png "${png}.part"
    COMMAND "${CMAKE_COMMAND}" -E rename "${png}.part" "${png}"
    DEPENDS "${svg}" vpnui_repack_png
    COMMENT "Rasterising ${name}"
    VERBATIM)
  set(${list} ${${list}} "${png}" PARENT_SCOPE)
endfunction()

# The built-in map tiles: the standard XYZ scheme (256-pixel tiles, zoom 0 shows the world in one tile)
# cut from one Web Mercator SVG of the whole world, whose size is that of zoom 0.
#
#   vpnui_map_tiles(<list> <svg> <dir> MAX_ZOOM <z> COAST_PIXELS <w> GRID_PIXELS <w>)
#     Adds one rule per zoom from 0 to <z> that renders the whole world at that zoom's size once and cuts
#     it into <dir>/Z/X/Y.png with vpnui_cut_tiles (tools/), and appends the PNGs to <list>. Each rule names
#     every tile of its zoom as an output, so Ninja knows them all. The SVG's paths of class "coast" and
#     "grid" get their stroke width from a style sheet per zoom, so that lines are the same few pixels wide,
#     and as crisp, on every zoom.
function(vpnui_map_tiles list svg dir)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "MAX_ZOOM;COAST_PIXELS;GRID_PIXELS" "")
  file(READ "${svg}" head LIMIT 400)
  if(NOT head MATCHES "viewBox=\"0 0 ([0-9]+) ")
    message(FATAL_ERROR "${svg}: no square viewBox")
  endif()
  set(units "${CMAKE_MATCH_1}")
  # The whole-zoom pictures live outside <dir>, which is installed as it is.
  set(zoom_dir "${CMAKE_CURRENT_BINARY_DIR}/map-zooms")
  file(MAKE_DIRECTORY "${zoom_dir}")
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
    set(zoom_tiles "")
    foreach(x RANGE ${last})
      foreach(y RANGE ${last})
        list(APPEND zoom_tiles "${dir}/${z}/${x}/${y}.png")
      endforeach()
    endforeach()
    set(picture "${zoom_dir}/zoom${z}.png")
    add_custom_command(
      OUTPUT ${zoom_tiles}
      BYPRODUCTS "${picture}"
      COMMAND "${VPNUI_RSVG_CONVERT}" -s "${css}" -w ${side} -h ${side} -o "${picture}" "${svg}"
      COMMAND vpnui_cut_tiles "${picture}" "${dir}" ${z}
      DEPENDS "${svg}" "${css}" vpnui_cut_tiles
      COMMENT "Rasterising the map tiles of zoom ${z}"
      VERBATIM)
    list(APPEND tiles ${zoom_tiles})
  endforeach()
  set(${list} "${tiles}" PARENT_SCOPE)
endfunction()
