// sfxtool extract FILE [MEMBER...]: the options are in inspect_options.cpp.
#include <cstdio>
#include <iostream>

#include "platform/host_platform.h"
#include "tool/cli/extract_command.h"
#include "tool/cli/inspect_options.h"
#include "tool/inspect/extraction.h"
#include "tool/inspect/input_file.h"
#include "tool/errors.h"

namespace sfx::tool {

namespace {

// The question before a file is replaced, on standard error so that it is
// seen whatever becomes of standard output; the answer is a line of
// standard input. Input that has ended answers no, now and for the rest.
Answer askOnTheConsole(const std::string& shown) {
  for (;;) {
    std::cerr << "replace " << shown << "? [y]es, [n]o, [A]ll, [N]one: " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) {
      std::cerr << "\n";
      return Answer::None;
    }
    Answer answer = Answer::No;
    if (answerOf(line, answer)) return answer;
  }
}

bool toStandardOutput(const std::uint8_t* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, stdout) == count;
}

}  // namespace

int runExtract(const CommandLine& line) {
  InspectArgs parsed = inspectArgsFrom(line, "extract");
  // Standard input that holds the file cannot answer a question: what is
  // in the way is kept, unless -o says.
  if (parsed.file == kStandardInput && parsed.overwrite == Overwrite::Ask) parsed.overwrite = Overwrite::Never;
  HostOptions options;
  // The program's console is not shown: the tool tells what happens in
  // words of its own, and asks its own question.
  options.output = ConsoleOutput::Discarded;
  options.input = ConsoleInput::Ended;
  // An interrupt leaves no partly written file behind. Bytes for standard
  // output go like any decompressor's: a reader that goes away ends it.
  options.handleSignals = !parsed.toStdout;
  HostPlatform host(options);
  const int code = extractArchive(host, parsed, std::cout, std::cerr, toStandardOutput, askOnTheConsole);
  // Bytes for standard output that could not be written are a failed write.
  if (std::fflush(stdout) != 0) throw IoError("cannot write the output");
  return code;
}

}  // namespace sfx::tool
