# Checks the rasterised pictures (run by ctest after the vpnui_assets target has built them):
#   cmake -DSVG_DIR=assets/ui -DPNG_DIR=BUILD/assets/ui -DFLAG_SVG_DIR=/usr/share/iso-flags-svg/country-4x3 -DFLAG_PNG_DIR=BUILD/assets/flags
#     -P check_pictures.cmake
# Every SVG declares whole-pixel width and height on its root and its PNG has exactly that size (its
# NAME@half.png half of it); the pictures the app loads by fixed name exist; every flag has an
# upper-case PNG of 160 x 120.
cmake_minimum_required(VERSION 3.25)

set(required_names
  weikaishi_button wait_ jieshu_button jiedian_xuanzhong jiedian_weixuan xingxing_pingjia xingxing_weipingjia
  progress_ring pulse gauge gauge_track bar bar_track map_marker app_icon bg_splash bg_home bg_page panel dim
  button back menu server speed location settings flag_placeholder)

set(faults "")
set(checked 0)

# Width and height of a PNG, from its header.
function(png_size png out_width out_height)
  file(READ "${png}" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    set(${out_width} "" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${header}" 32 8 w)
  string(SUBSTRING "${header}" 40 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  set(${out_width} ${w} PARENT_SCOPE)
  set(${out_height} ${h} PARENT_SCOPE)
endfunction()

function(expect_png png width height)
  math(EXPR n "${checked} + 1")
  set(checked ${n} PARENT_SCOPE)
  if(NOT EXISTS "${png}")
    set(faults "${faults}\n  ${png}: missing (build the vpnui_assets target)" PARENT_SCOPE)
    return()
  endif()
  png_size("${png}" w h)
  if(w STREQUAL "")
    set(faults "${faults}\n  ${png}: not a PNG" PARENT_SCOPE)
  elseif(NOT w EQUAL width OR NOT h EQUAL height)
    set(faults "${faults}\n  ${png}: ${w} x ${h}, drawn as ${width} x ${height}" PARENT_SCOPE)
  endif()
endfunction()

foreach(name IN LISTS required_names)
  if(NOT EXISTS "${SVG_DIR}/${name}.svg")
    string(APPEND faults "\n  ${SVG_DIR}/${name}.svg: missing, the app loads Texture/UI/${name}")
  endif()
endforeach()

file(GLOB svgs "${SVG_DIR}/*.svg")
foreach(svg IN LISTS svgs)
  get_filename_component(name "${svg}" NAME_WE)
  file(READ "${svg}" text LIMIT 2000)
  if(NOT text MATCHES "<svg[^>]*[ \n]width=\"([0-9]+)\"")
    string(APPEND faults "\n  ${svg}: the root element has no whole-pixel width")
    continue()
  endif()
  set(width ${CMAKE_MATCH_1})
  if(NOT text MATCHES "<svg[^>]*[ \n]height=\"([0-9]+)\"")
    string(APPEND faults "\n  ${svg}: the root element has no whole-pixel height")
    continue()
  endif()
  set(height ${CMAKE_MATCH_1})
  expect_png("${PNG_DIR}/${name}.png" ${width} ${height})
  # The half-size rendering small windows draw from: half of each side, rounded up.
  math(EXPR half_width "(${width} + 1) / 2")
  math(EXPR half_height "(${height} + 1) / 2")
  expect_png("${PNG_DIR}/${name}@half.png" ${half_width} ${half_height})
endforeach()

file(GLOB flags "${FLAG_SVG_DIR}/[a-z][a-z].svg")
if(NOT flags)
  string(APPEND faults "\n  ${FLAG_SVG_DIR}: no flags")
endif()
foreach(svg IN LISTS flags)
  get_filename_component(code "${svg}" NAME_WE)
  string(TOUPPER "${code}" code)
  expect_png("${FLAG_PNG_DIR}/${code}.png" 160 120)
endforeach()

if(faults)
  message(FATAL_ERROR "pictures: faults found:${faults}")
endif()
message(STATUS "pictures: ${checked} PNGs have the size they are drawn at")
