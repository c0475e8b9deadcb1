// Runs the whole self-extractor in this process over an archive file, through
// the real platform layer wrapped by the fault injector, with the console
// captured and keys fed from a text.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/run.h"
#include "support/fault_injection.h"
#include "platform/host_options.h"
#include "platform/posix_platform.h"

namespace sfx::test {

// Bytes in front of the archive in the files these runs read, standing in
// for the program image.
inline constexpr std::uint32_t kImageBytes = 64;

struct InProcessResult {
  int exitCode;
  std::string console;
  bool faultStruck;  // the planned fault happened
};

inline std::string readAll(std::FILE* file) {
  std::fflush(file);
  std::string text;
  char buffer[4096];
  ::lseek(::fileno(file), 0, SEEK_SET);
  ssize_t n;
  while ((n = ::read(::fileno(file), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Writes `archive` behind kImageBytes of filler into `path`.
inline void writeArchiveFile(const std::string& path, const std::vector<std::uint8_t>& archive) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<std::uint8_t> filler(kImageBytes, 'I');
  std::fwrite(filler.data(), 1, filler.size(), f);
  std::fwrite(archive.data(), 1, archive.size(), f);
  std::fclose(f);
}

// The command tail of a program started with `arguments`, joined as the
// program itself joins them; none when it does not fit.
inline std::optional<std::string> commandTailOf(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>("TEST.EXE")};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  std::string tail(kCommandTailBytes, '\0');
  if (!runningCommandTail(static_cast<int>(argv.size()), argv.data(), tail.data(), tail.size())) {
    return std::nullopt;
  }
  tail.resize(tail.find('\0'));
  return tail;
}

// Runs the program over the archive file at `path` with `arguments`.
// `prepare` may plan a fault before the run starts. Without `unnamedOutputs`
// every output file is written under a temporary name, as on a file system
// that cannot write one without a name.
inline InProcessResult runInProcess(const std::string& path, const std::vector<std::string>& arguments,
                                    const std::string& keys = "",
                                    const std::function<void(FaultInjectingPlatform&)>& prepare = {},
                                    bool unnamedOutputs = true) {
  std::FILE* out = std::tmpfile();
  std::FILE* in = std::tmpfile();
  std::fwrite(keys.data(), 1, keys.size(), in);
  std::fflush(in);
  ::lseek(::fileno(in), 0, SEEK_SET);
  PosixPlatformOptions options;
  options.consoleOut = ::fileno(out);
  options.consoleIn = ::fileno(in);
  options.ownPath = path.c_str();
  options.unnamedOutputs = unnamedOutputs;
  InProcessResult result{};
  {
    PosixPlatform platform(options);
    FaultInjectingPlatform faulty(platform);
    if (prepare) prepare(faulty);
    const std::optional<std::string> tail = commandTailOf(arguments);
    result.exitCode = startUp(faulty, tail ? tail->c_str() : nullptr, {kImageBytes, "TEST.EXE"});
    result.faultStruck = faulty.struck();
  }
  result.console = readAll(out);
  std::fclose(out);
  std::fclose(in);
  return result;
}

}  // namespace sfx::test
