#include "control/console.h"

#include <cstring>

namespace sfx {

namespace {

struct ErrorRow {
  std::uint8_t code;
  const char* text;
};

// Searched in order; the row with code 0 ends the table and carries the
// text for every code not listed.
constexpr ErrorRow errorTable[] = {
    {15, "Invalid drive"},
    {100, "Disk read error"},
    {101, "Disk full or write error"},
    {0, "Disk Error"},
};

}  // namespace

const char* errorText(int code) {
  const std::uint8_t low = static_cast<std::uint8_t>(code & 0xFF);
  const ErrorRow* row = errorTable;
  while (row->code != 0 && row->code != low) ++row;
  return row->text;
}

void printText(RunState& run, const char* text) {
  run.sys.writeConsoleBytes(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

void printLine(RunState& run, const char* text) {
  printText(run, text);
  printText(run, "\r\n");
}

void printName(RunState& run, const char* name) {
  run.sys.startConsoleText(ConsoleText::Name);
  printText(run, name);
  run.sys.startConsoleText(ConsoleText::Program);
}

void beginNote(RunState& run) { run.sys.startConsoleText(ConsoleText::Note); }

void endNote(RunState& run) { run.sys.startConsoleText(ConsoleText::Program); }

void printNumber(RunState& run, std::uint32_t value) {
  char digits[11];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) run.sys.writeConsole(static_cast<std::uint8_t>(digits[--n]));
}

bool askYesNo(RunState& run) {
  printText(run, " [Y/N]:");
  bool yes = false;
  for (;;) {
    int key = run.sys.readKey();
    // The echo is a piece of its own: a key such as ESC leaves nothing open
    // for the text that follows.
    run.sys.startConsoleText(ConsoleText::Program);
    // Input that has ended can never say yes: take it as no rather than
    // waiting for ever.
    if (key < 0) break;
    if (key == 'Y' || key == 'y') {
      yes = true;
      break;
    }
    if (key == 'N' || key == 'n') break;
  }
  printText(run, "\r\n");
  return yes;
}

void reportDosError(RunState& run, int code) {
  run.exitCode.raise(ExitCode::kDosError);
  printLine(run, errorText(code));
}

int reportOpenFailure(RunState& run, int code, const char* path) {
  if (isOpenRefusal(code)) {
    printText(run, "Could not open ");
    printName(run, path);
    printText(run, "\r\n");
  } else {
    reportDosError(run, code);
  }
  return -1;
}

void reportNoMemory(RunState& run) {
  printLine(run, "Insufficient Memory");
  run.exitCode.raise(ExitCode::kNoMemory);
}

}  // namespace sfx
