// The entry point of the Windows self-extractor image, in place of the C
// runtime's startup code, so that the image links nothing but the system's
// C library DLL (msvcrt) and kernel32 (cmake/windows_image.cmake). The
// program needs nothing of that startup: it reads its command line from the
// system itself (runningCommandTail), builds no object before it begins (the
// build checks that the image holds no constructor to run), and the C
// library's DLL readies its heap when it is loaded.
#include <windows.h>

#include <new>

#include "platform/program_entry.h"

// The tag of the allocations that return null rather than fail, which the
// C++ language support library would define; the image links no part of
// that library, which would bring the exception runtime with it.
namespace std {
const nothrow_t nothrow{};
}  // namespace std

extern "C" {

// The C library tells a console program's messages (such as abort's) on
// standard error rather than in a window; the startup code would say so.
void __set_app_type(int type);

[[noreturn]] void sfxImageEntry() {
  constexpr int kConsoleApplication = 1;
  __set_app_type(kConsoleApplication);
  ::ExitProcess(static_cast<UINT>(sfx::programMain(0, nullptr)));
}

}  // extern "C"
