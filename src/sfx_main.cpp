// The self-extractor: expands the archive joined behind its own image.
#include <string>
#include <vector>

#include "archive/stub_fields.h"
#include "control/run.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const sfx::StubFields fields = sfx::ownStubFields();
  sfx::HostOptions options;
  options.handleSignals = true;
  sfx::HostPlatform platform(options);
  return sfx::startUp(platform, arguments, {fields.payloadOffset, fields.selfName});
}
