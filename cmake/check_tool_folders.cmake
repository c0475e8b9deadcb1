# cmake -DSOURCE_DIR=<the sources> -DFOLDERS="text: image: create:encoders,image,text ..." -P check_tool_folders.cmake
#
# Fails when a file of the tool (src/tool/) includes a header of another of
# the tool's folders that its own folder's entry in FOLDERS (SFX_TOOL_FOLDERS
# in the top CMakeLists.txt, from the bottom up) does not name; when an entry
# names a folder that stands at or after it (an include upward, or a cycle);
# or when a folder of src/tool/ has no entry. The headers in src/tool/ itself
# (errors.h) are shared by every folder and include none; the program's own
# source there (main.cpp) stands above every folder.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/tool_folders.cmake)
separate_arguments(rules UNIX_COMMAND "${FOLDERS}")
set(faults "")

set(order "")
foreach(entry ${rules})
  sfx_tool_folder_of(${entry} folder)
  sfx_tool_uses_of(${entry} uses)
  foreach(use ${uses})
    if(NOT use IN_LIST order)
      string(APPEND faults "  ${folder} uses ${use}, which does not stand before it in SFX_TOOL_FOLDERS\n")
    endif()
  endforeach()
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/src/tool/${folder})
    string(APPEND faults "  SFX_TOOL_FOLDERS names ${folder}, which is not a folder of src/tool/\n")
  endif()
  list(APPEND order ${folder})
  set(uses_of_${folder} ${uses})
endforeach()

file(GLOB entries RELATIVE ${SOURCE_DIR}/src/tool ${SOURCE_DIR}/src/tool/*)
foreach(entry ${entries})
  if(IS_DIRECTORY ${SOURCE_DIR}/src/tool/${entry} AND NOT entry IN_LIST order)
    string(APPEND faults "  src/tool/${entry}/ has no place in SFX_TOOL_FOLDERS\n")
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/src/tool ${SOURCE_DIR}/src/tool/*.h ${SOURCE_DIR}/src/tool/*.cpp)
list(SORT files)
foreach(file ${files})
  file(STRINGS ${SOURCE_DIR}/src/tool/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"tool/[^\"/]+/")
  if(NOT includes)
    continue()
  endif()
  if(NOT file MATCHES "/")
    # In src/tool/ itself: a shared header includes no folder; the program's
    # source may include any.
    if(file MATCHES "\\.h$")
      string(APPEND faults "  tool/${file}: a header shared by every folder includes one of them\n")
    endif()
    continue()
  endif()
  string(REGEX REPLACE "/.*$" "" folder ${file})
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"tool/([^/]+)/.*$" "\\1" used "${line}")
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
    if(NOT used STREQUAL folder AND NOT used IN_LIST uses_of_${folder})
      string(APPEND faults "  tool/${file}: includes ${header}, but ${folder} does not use ${used}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "the tool's includes run against its folders' directions:\n${faults}")
endif()
list(LENGTH files count)
list(LENGTH order folders)
message(STATUS "tool folders: ${count} files in ${folders} folders, each including only the folders it uses")
