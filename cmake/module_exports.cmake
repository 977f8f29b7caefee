# Writes the dynamic list of the program's symbols that its modules bind to: every name in the modules'
# dynamic symbol tables, those they call and those they define themselves (an inline function's copy, a
# vtable, a static of a template), so that each such name still resolves to the program's one copy. The
# linker exports only the names on the list that the program defines.
#   cmake -DNM=nm -DMODULES=a.so,b.so -DOUTPUT=exports.list -P module_exports.cmake
string(REPLACE "," ";" modules "${MODULES}")
set(names "")
foreach(module IN LISTS modules)
  execute_process(COMMAND "${NM}" -D --format=posix "${module}" OUTPUT_VARIABLE table RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} could not read the dynamic symbols of ${module}")
  endif()
  string(REPLACE "\n" ";" rows "${table}")
  foreach(row IN LISTS rows)
    # "name type [value size]"; a versioned name ends in @VERSION, which the list does not take.
    if(row MATCHES "^([^ @]+)(@[^ ]*)? ")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "the modules ${MODULES} name no dynamic symbols")
endif()
list(JOIN names ";\n  " body)
set(text "{\n  ${body};\n};\n")
# Written only when it changes, so that an unchanged list does not link the program again.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE "${OUTPUT}" "${text}")
endif()
