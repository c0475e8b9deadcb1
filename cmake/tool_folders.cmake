# The tool's folders and the folders each may include, as SFX_TOOL_FOLDERS in
# the top CMakeLists.txt writes them: one entry per folder of src/tool/, from
# the bottom up, "folder:use,use" ("create:encoders,image,text"; "text:" for
# a folder that uses none). Included by the top CMakeLists.txt and by
# check_tool_folders.cmake.

# The folder that `entry` is about, in `out`.
function(sfx_tool_folder_of entry out)
  string(REGEX REPLACE ":.*$" "" folder "${entry}")
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# The folders that `entry` lets its folder include, as written, in `out`.
function(sfx_tool_uses_of entry out)
  set(uses "")
  string(FIND "${entry}" ":" colon)
  if(NOT colon EQUAL -1)
    math(EXPR from "${colon} + 1")
    string(SUBSTRING "${entry}" ${from} -1 words)
    string(REPLACE "," ";" uses "${words}")
  endif()
  set(${out} ${uses} PARENT_SCOPE)
endfunction()

# The folders that `folder` uses, and the folders those use, down to the
# bottom: what it needs to link. In `out`, without `folder` itself.
function(sfx_tool_folder_reach rules folder out)
  set(reach "")
  set(todo ${folder})
  while(todo)
    list(POP_FRONT todo current)
    foreach(entry ${rules})
      sfx_tool_folder_of(${entry} name)
      if(name STREQUAL current)
        sfx_tool_uses_of(${entry} uses)
        foreach(use ${uses})
          if(NOT use IN_LIST reach)
            list(APPEND reach ${use})
            list(APPEND todo ${use})
          endif()
        endforeach()
      endif()
    endforeach()
  endwhile()
  set(${out} ${reach} PARENT_SCOPE)
endfunction()
