// The options that every host platform takes, whatever the system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace sfx {

// Memory is plentiful on the systems this runs on. This is the free memory of
// a machine with 640 KB, less the program's own 16 KB: enough for the work
// area and two buffers of the largest size.
inline constexpr std::uint32_t kPlentifulParagraphs = 40960 - 1024;

// Where the run's console output goes.
enum class ConsoleOutput {
  StandardOutput,
  StandardError,
  Discarded,  // nobody sees it
};

// Where the answers to the run's questions come from.
enum class ConsoleInput {
  StandardInput,
  Ended,  // every question reads the end of input, which answers no
};

// What every host platform takes, however its console is given.
struct HostCommonOptions {
  std::uint32_t freeParagraphs = kPlentifulParagraphs;  // the memory there is to allocate
  const char* ownPath = nullptr;  // the program's own file, when not the running executable
  // For a program that expands into files: a console that goes away (a
  // closed pipe) does not end the run, and an interrupt or termination
  // removes the output file being written before the process ends. At most
  // one platform of a process may take the signals.
  bool handleSignals = false;
};

// The options of the host platform of each system: its console as the
// program's standard input and output give it.
struct HostOptions : HostCommonOptions {
  ConsoleOutput output = ConsoleOutput::StandardOutput;
  ConsoleInput input = ConsoleInput::StandardInput;
};

// The first thing each program does. Any of standard input, output and
// error that is closed is opened onto the system's empty device, so that no
// file the program opens later takes its number (input then ends at once,
// and output goes nowhere). And a file that would grow past the process's
// size limit makes the write fail, reported as a write error, instead of
// ending the process.
void prepareProcess();

// The full path of the running program's own file, in the system's form,
// into `buffer`. False when it cannot be told or does not fit.
bool runningProgramPath(char* buffer, std::size_t capacity);

// Room for any command tail a program can be given: a command line of the
// largest size, and the CR and NUL behind it.
inline constexpr std::size_t kCommandTailBytes = 32768 + 2;

// The running program's command tail: the text of its command line behind
// the program's name, ended by CR and a NUL, into `tail`. `argc` and `argv`
// are those that main was given; a system that hands the program its
// command line as one text takes the tail from there instead. False when the
// tail does not fit `capacity` bytes.
bool runningCommandTail(int argc, char** argv, char* tail, std::size_t capacity);

}  // namespace sfx
