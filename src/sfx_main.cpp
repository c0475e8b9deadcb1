// The self-extractor: expands the archive joined behind its own image.
#include <cstddef>
#include <span>

#include "archive/stub_fields.h"
#include "control/run.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  const sfx::StubFields fields = sfx::ownStubFields();
  sfx::HostOptions options;
  options.handleSignals = true;
  sfx::HostPlatform platform(options);
  return sfx::startUp(platform, arguments, {fields.payloadOffset, fields.selfName});
}
