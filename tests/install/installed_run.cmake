# Installs the build into a fresh prefix, moves the prefix elsewhere, and runs the headless demo from the
# moved tree, from a working directory that holds nothing: the program must find every asset and module beside itself
# and draw the same first seconds as the build tree's program does.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DBUILD_PROGRAM=... -P installed_run.cmake
foreach(var BUILD_DIR WORK_DIR BUILD_PROGRAM)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/empty")
set(prefix "${WORK_DIR}/prefix")
set(moved "${WORK_DIR}/moved prefix")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}): ${err}")
endif()
file(RENAME "${prefix}" "${moved}")

foreach(part bin/vpnui lib/vpnui/vpnui-window.so lib/vpnui/vpnui-demo.so share/vpnui/layouts/Main.json share/vpnui/layouts/prefabs share/vpnui/host/contract.json
             share/vpnui/demo/catalogue.json share/vpnui/pictures/ui/app_icon.png share/vpnui/pictures/flags/DE.png
             share/vpnui/pictures/tiles/0/0/0.png share/vpnui/java/vpnui-host.jar
             share/applications/vpnui.desktop share/icons/hicolor/scalable/apps/vpnui.svg)
  if(NOT EXISTS "${moved}/${part}")
    message(FATAL_ERROR "the installed tree has no ${part}")
  endif()
endforeach()

# run(NAME PROGRAM): a screenshot at two seconds on the manual clock, with its own data dir.
function(run name program)
  execute_process(COMMAND "${program}" --headless --clock manual --host record --verbose
                          --data-dir "${WORK_DIR}/${name}-data" --screenshot "${WORK_DIR}/${name}.png" --at 2
                  WORKING_DIRECTORY "${WORK_DIR}/empty" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} run ended with ${status}:\n${err}")
  endif()
  set(${name}_log "${err}" PARENT_SCOPE)
endfunction()

run(installed "${moved}/bin/vpnui")
string(FIND "${installed_log}" "assets: layouts in ${moved}/share/vpnui/layouts" found)
if(found EQUAL -1)
  message(FATAL_ERROR "the installed program did not read its own assets:\n${installed_log}")
endif()

run(built "${BUILD_PROGRAM}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/installed.png" "${WORK_DIR}/built.png"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the installed program drew another picture than the build tree's (a picture missing?)")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
