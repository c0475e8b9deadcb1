# Fails when the link map MAP of the Windows sfx image shows a constructor
# list entry from any object: the image's own entry point runs no
# constructors, so an object at namespace scope that needs one would be used
# unbuilt. (The list's own ends come from the linker script, not an object.)
#   cmake -DMAP=sfx.map -P windows_image_check.cmake
file(STRINGS ${MAP} lines REGEX "^ \\.ctors")
foreach(line ${lines})
  if(line MATCHES "^ \\.ctors[.0-9]*[ \t]+0x[0-9a-f]+[ \t]+0x[0-9a-f]+[ \t]+[^ \t]")
    message(FATAL_ERROR "the Windows image has an object built at start, which its entry point would not build: ${line}")
  endif()
endforeach()
