// sfxtool extract FILE [-d DIR] [--overwrite] [--paths] [--quiet]
#include <cstring>
#include <memory>

#include "control/run.h"
#include "platform/host_platform.h"
#include "tool/cli/inspect_args.h"
#include "tool/cli/extract_command.h"
#include "tool/inspect/locate.h"
#include "tool/inspect/run_target.h"

namespace sfx::tool {

int runExtract(const CommandLine& line) {
  const InspectArgs parsed = inspectArgsFrom(line, "extract");
  if (!parsed.members.empty()) throw CommandLineError("extract takes one FILE", "extract");
  HostOptions options;
  // The program's console: its notes, a line per member and its questions.
  // Quiet, nobody sees a question, so none is answered yes.
  options.output = parsed.quiet ? ConsoleOutput::Discarded : ConsoleOutput::StandardOutput;
  options.input = parsed.quiet || parsed.overwrite == Overwrite::Never ? ConsoleInput::Ended
                                                                      : ConsoleInput::StandardInput;
  // An interrupt leaves no partly written file behind.
  options.handleSignals = true;
  HostPlatform platform(options);
  const LocatedArchive where = locateArchive(platform, parsed.file);

  auto state = std::make_unique<RunState>(platform);
  RunState& r = *state;
  pointRunAt(r, parsed.file, where);
  pointOutputAt(r, parsed.dir);
  r.flagW = parsed.overwrite == Overwrite::Always ? 1 : 0;
  r.flagP = parsed.paths ? 1 : 0;
  r.flagN = 1;
  run(r);
  platform.flushConsole();
  return toolExitCode(r.exitCode);
}

}  // namespace sfx::tool
