// The self-extractor: expands the archive joined behind its own image.
#include "archive/stub_fields.h"
#include "control/run.h"
#include "platform/host_platform.h"
#include "platform/program_entry.h"

int sfx::programMain(int argc, char** argv) {
  sfx::prepareProcess();
  // The buffer starts out unset, and haveTail decides whether it is passed on: when no tail could
  // be had, startUp gets a null pointer instead of bytes nobody wrote.
  char tail[sfx::kCommandTailBytes];
  const bool haveTail = sfx::runningCommandTail(argc, argv, tail, sizeof tail);
  const sfx::StubFields fields = sfx::ownStubFields();
  sfx::HostOptions options;
  options.handleSignals = true;
  sfx::HostPlatform platform(options);
  return sfx::startUp(platform, haveTail ? tail : nullptr, {fields.payloadOffset, fields.selfName});
}
