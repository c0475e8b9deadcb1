# The Windows sfx image without the C++ runtime: some 40 KB where the same
# program linked as an ordinary static MinGW-w64 program is about 190 KB,
# most of it the exception runtime (its demangler, and the formatting
# engines and thread support that pulls in), none of which the image uses.
#
# The image's code is compiled without exceptions, unwind tables or
# run-time type information, and linked with no startup files and no
# default libraries: its own entry point (src/platform/windows_image_entry.cpp)
# in place of the C runtime's startup code, its own operator new and delete
# (src/sfx_memory.cpp), and the system's C library DLL (msvcrt) and kernel32
# as its only imports; none of MinGW-w64's own C functions (its printf
# engines among them). GCC's libgcc gives the stack probe that a large frame
# calls (a frame over a page touches each page on the way down). Of the
# language support library the image uses only std::nothrow and gives it
# itself: every object of that library names the exception runtime's
# personality routine, so linking it brings the whole runtime. As on Linux,
# the code may use only the parts of the C++ library that need no compiled
# library code (scripts/check_image_headers.sh).
#
# The entry point runs no constructors: the build checks that the image has
# none (windows_image_check.cmake, from the link's map).
#
# sfx_find_windows_image(VAR) sets VAR to TRUE when the image can be built
# so, and then SFX_WINIMAGE_COMPILE_OPTIONS (all but the optimisation level),
# SFX_WINIMAGE_LINK_OPTIONS and SFX_WINIMAGE_LINK_LIBRARIES; otherwise
# SFX_WINIMAGE_WHY_NOT says why not.

function(sfx_find_windows_image result)
  set(${result} FALSE PARENT_SCOPE)
  set(SFX_WINIMAGE_WHY_NOT "" PARENT_SCOPE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(SFX_WINIMAGE_WHY_NOT "the compiler is not MinGW-w64's g++ for x86-64" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libsupc++.a
    OUTPUT_VARIABLE supcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${supcxx}")
    set(SFX_WINIMAGE_WHY_NOT "g++'s libsupc++.a was not found" PARENT_SCOPE)
    return()
  endif()

  set(compile -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
    -ffunction-sections -fdata-sections)
  set(link -nostdlib -Wl,--entry=sfxImageEntry -Wl,--subsystem,console -Wl,--gc-sections -s)
  set(libraries -Wl,--start-group -lgcc -lmsvcrt -lkernel32 -Wl,--end-group)

  # A program of the same kind must build and link, and import from msvcrt
  # and kernel32 alone, before the image is trusted to: a virtual call, new
  # and delete of its own, a frame larger than a page, the wide string
  # functions, its own entry point.
  set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/windows_image_probe)
  set(probe ${probe_dir}/probe.cpp)
  file(WRITE ${probe} [=[
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
struct Base { virtual ~Base() = default; virtual int f() const = 0; };
struct Derived final : Base { int f() const override { return 1; } };
void* operator new(std::size_t n) { return std::malloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
namespace std { const nothrow_t nothrow{}; }
int run(Base* b) {
  char big[20000];
  std::memset(big, 1, sizeof big);
  const wchar_t* line = ::GetCommandLineW();
  return b->f() + big[static_cast<std::size_t>(std::wcslen(line)) % sizeof big];
}
extern "C" [[noreturn]] void sfxImageEntry() {
  Base* b = new Derived;
  char* bytes = new (std::nothrow) char[16];
  const int r = run(b);
  delete b;
  delete[] bytes;
  ::ExitProcess(static_cast<UINT>(r));
}
]=])
  try_compile(SFX_WINIMAGE_PROBE_BUILDS ${probe_dir}/build
    SOURCES ${probe}
    COMPILE_DEFINITIONS ${compile} -Os
    LINK_OPTIONS ${link}
    LINK_LIBRARIES ${libraries}
    CXX_STANDARD 20
    OUTPUT_VARIABLE output
    COPY_FILE ${probe_dir}/probe.exe)
  if(NOT SFX_WINIMAGE_PROBE_BUILDS)
    file(WRITE ${probe_dir}/probe.log "${output}")
    set(SFX_WINIMAGE_WHY_NOT
      "a test program did not build without the C runtime (see CMakeFiles/windows_image_probe/probe.log)"
      PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${probe_dir}/probe.exe
    OUTPUT_VARIABLE headers RESULT_VARIABLE objdump_failed)
  string(REGEX MATCHALL "DLL Name: [^\n]*" imports "${headers}")
  string(TOLOWER "${imports}" imports)
  list(SORT imports)
  if(objdump_failed OR NOT imports STREQUAL "dll name: kernel32.dll;dll name: msvcrt.dll")
    set(SFX_WINIMAGE_WHY_NOT "a test program imports more than msvcrt and kernel32: ${imports}" PARENT_SCOPE)
    return()
  endif()
  set(SFX_WINIMAGE_COMPILE_OPTIONS ${compile} PARENT_SCOPE)
  set(SFX_WINIMAGE_LINK_OPTIONS ${link} PARENT_SCOPE)
  set(SFX_WINIMAGE_LINK_LIBRARIES ${libraries} PARENT_SCOPE)
  set(${result} TRUE PARENT_SCOPE)
endfunction()
