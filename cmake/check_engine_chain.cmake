# cmake -DSOURCE_DIR=<the sources> -DCHAIN="archive/layout control/run_state ..." -P check_engine_chain.cmake
#
# Fails when a file of the engine (src/control/, src/archive/) includes an
# engine header that stands at or after its own place in CHAIN, the engine's
# files from the bottom up as the top CMakeLists.txt lists them, or when a
# file has no place in CHAIN. A file's place is its name without the ending,
# so a source and its header share one; a source may include its own header.
separate_arguments(chain UNIX_COMMAND "${CHAIN}")
file(GLOB files RELATIVE ${SOURCE_DIR}/src
  ${SOURCE_DIR}/src/control/*.h ${SOURCE_DIR}/src/control/*.cpp
  ${SOURCE_DIR}/src/archive/*.h ${SOURCE_DIR}/src/archive/*.cpp)
list(SORT files)
set(faults "")
foreach(file ${files})
  string(REGEX REPLACE "\\.(h|cpp)$" "" place ${file})
  list(FIND chain ${place} rank)
  if(rank EQUAL -1)
    string(APPEND faults "  ${file}: not in the engine's chain (SFX_ENGINE_CHAIN)\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(control|archive)/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
    string(REGEX REPLACE "\\.h$" "" used ${header})
    list(FIND chain ${used} used_rank)
    if(used STREQUAL place AND file MATCHES "\\.cpp$")
      continue()
    elseif(used_rank EQUAL -1)
      string(APPEND faults "  ${file}: includes ${header}, which is not in the engine's chain\n")
    elseif(NOT used_rank LESS rank)
      string(APPEND faults "  ${file}: includes ${header}, which stands at or after ${place} in the chain\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "the engine's includes run against its chain:\n${faults}")
endif()
list(LENGTH files count)
message(STATUS "engine chain: ${count} files, each including only what stands before it")
