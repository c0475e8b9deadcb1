// How a program of this project is started: the platform's entry point
// calls programMain as the C runtime would call main, and ends the process
// with what it returns. The ordinary entry is main itself
// (c_runtime_main.cpp); the Windows self-extractor has one of its own that
// needs no C runtime startup code (windows_image_entry.cpp).
#pragma once

namespace sfx {

// Defined by the program: the whole program; returns its exit code. `argc`
// and `argv` are main's; an entry that the system hands the command line as
// one text gives 0 and null, and the program reads the line there
// (runningCommandTail).
int programMain(int argc, char** argv);

}  // namespace sfx
