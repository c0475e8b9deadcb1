# The sfx image against musl: a static program under 64 KB (the build prints
# its size) where the same program on glibc's static library is about 1 MB.
#
# The image's code is compiled with GCC's own C++ library headers on top of
# musl's C headers, without exceptions or run-time type information, and
# linked with musl's C library and GCC's language support library alone. It
# may use only the parts of the C++ library that need no compiled library code
# and no locale support (so <string_view>, <span>, <array>, <cstring>, not
# <string>, <vector> or <memory>); building the image checks that.
#
# sfx_find_musl(VAR) sets VAR to TRUE when the image can be built so, and
# then SFX_MUSL_COMPILE_OPTIONS (all but the optimisation level),
# SFX_MUSL_LINK_OPTIONS and SFX_MUSL_LINK_LIBRARIES; otherwise
# SFX_MUSL_WHY_NOT says why not.

function(sfx_find_musl result)
  set(${result} FALSE PARENT_SCOPE)
  set(SFX_MUSL_WHY_NOT "" PARENT_SCOPE)
  if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(SFX_MUSL_WHY_NOT "the build is not for x86-64" PARENT_SCOPE)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(SFX_MUSL_WHY_NOT "the compiler is not g++" PARENT_SCOPE)
    return()
  endif()
  find_file(SFX_MUSL_SPECS musl-gcc.specs
    PATHS /usr/lib/x86_64-linux-musl /usr/lib/musl/lib /usr/local/musl/lib NO_DEFAULT_PATH)
  find_path(SFX_MUSL_INCLUDE stdio.h
    PATHS /usr/include/x86_64-linux-musl /usr/lib/musl/include /usr/local/musl/include NO_DEFAULT_PATH)
  if(NOT SFX_MUSL_SPECS OR NOT SFX_MUSL_INCLUDE)
    set(SFX_MUSL_WHY_NOT "musl is not installed (apt-get install musl-tools musl-dev)" PARENT_SCOPE)
    return()
  endif()

  # GCC's own headers (stddef.h, stdarg.h, ...) and its language support
  # library, which holds nothing that needs the C library's internals.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
    OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libsupc++.a
    OUTPUT_VARIABLE supcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The C++ library's header folders, in the compiler's own order.
  set(cxx_include "")
  foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    if(dir MATCHES "/c\\+\\+/")
      list(APPEND cxx_include ${dir})
    endif()
  endforeach()
  if(NOT cxx_include OR NOT IS_ABSOLUTE "${supcxx}" OR NOT EXISTS "${gcc_include}/stddef.h")
    set(SFX_MUSL_WHY_NOT "g++'s headers or libsupc++.a were not found" PARENT_SCOPE)
    return()
  endif()

  set(compile -nostdinc)
  foreach(dir ${cxx_include} ${SFX_MUSL_INCLUDE} ${gcc_include})
    # Joined: the build tool folds repeated options into one.
    list(APPEND compile -isystem${dir})
  endforeach()
  # The C++ library's configuration asks glibc's version macro, which musl
  # does not define. (Given in a header: a function-like macro does not pass
  # through every build tool's command line.)
  set(prereq ${CMAKE_BINARY_DIR}/generated/musl_glibc_prereq.h)
  file(WRITE ${prereq} "// No glibc: every glibc version test is false.\n#define __GLIBC_PREREQ(major, minor) 0\n")
  list(APPEND compile -include ${prereq}
    -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -ffunction-sections -fdata-sections)
  # The code shares its pages with the headers and the constant data
  # (noseparate-code): apart, each of the three is padded to a 4 KB page of
  # its own in the file, some 6 KB of nothing in an image of under 64 KB. The
  # price is that the constants and the headers are mapped executable too.
  #
  # No RELRO segment (norelro): the linker places the writable data so that
  # the end of its read-only-after-start part falls on a page boundary, and
  # pads the file in front of it by up to a page to get there (1.3 KB in
  # this image). In a static program that padding buys nothing: the
  # protection is applied by the dynamic loader, and musl's start-up of a
  # static, not position-independent program runs none, so those pages stay
  # writable with or without the segment. Without it the linker would start
  # the writable data on a page of its own in the file, unless the pages it
  # counts in are small (common-page-size): then the data follow the code in
  # the file, and only their address moves on by a page.
  set(link -specs=${SFX_MUSL_SPECS} -static -s -nodefaultlibs -Wl,--gc-sections -Wl,-z,noseparate-code
    -Wl,-z,norelro -Wl,-z,common-page-size=64)
  set(libraries -Wl,--start-group ${supcxx} -lgcc -lc -Wl,--end-group)

  # A program of the same kind must build and link before the image is
  # trusted to.
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/musl_probe.cpp)
  file(WRITE ${probe} [=[
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <span>
#include <string_view>
#include <unistd.h>
struct Base { virtual ~Base() = default; virtual int f() const = 0; };
struct Derived final : Base { int f() const override { return 1; } };
void* operator new(std::size_t n) { return std::malloc(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
int main(int argc, char** argv) {
  std::span<char*> args(argv, static_cast<std::size_t>(argc));
  Base* b = new Derived;
  std::tm t{};
  t.tm_year = 95;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  const std::string_view text = "probe\n";
  const int r = b->f() + static_cast<int>(std::mktime(&t) == -1) + static_cast<int>(args.size());
  delete b;
  return ::write(1, text.data(), text.size()) == 6 ? r - 2 : 1;
}
]=])
  try_compile(SFX_MUSL_PROBE_BUILDS ${CMAKE_BINARY_DIR}/CMakeFiles/musl_probe
    SOURCES ${probe}
    COMPILE_DEFINITIONS ${compile}
    LINK_OPTIONS ${link}
    LINK_LIBRARIES ${libraries}
    CXX_STANDARD 20
    OUTPUT_VARIABLE output)
  if(NOT SFX_MUSL_PROBE_BUILDS)
    file(WRITE ${CMAKE_BINARY_DIR}/CMakeFiles/musl_probe.log "${output}")
    set(SFX_MUSL_WHY_NOT "a test program did not build against musl (see CMakeFiles/musl_probe.log)"
      PARENT_SCOPE)
    return()
  endif()
  set(SFX_MUSL_COMPILE_OPTIONS ${compile} PARENT_SCOPE)
  set(SFX_MUSL_LINK_OPTIONS ${link} PARENT_SCOPE)
  set(SFX_MUSL_LINK_LIBRARIES ${libraries} PARENT_SCOPE)
  set(${result} TRUE PARENT_SCOPE)
endfunction()
