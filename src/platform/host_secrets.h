// What signing needs of the host: a password typed at the terminal without
// echo, a secret key file only its owner may read, and the time.
#pragma once

#include <ctime>
#include <string>

namespace sfx {

// Shows `prompt` on the terminal and reads one line from it with echo off;
// the line end is not kept. False when the process has no terminal to ask
// on. Throws HostError when the terminal fails.
bool readHiddenLine(const std::string& prompt, std::string& line);

// Writes `bytes` to a new file at `path` that only its owner may read and
// write; with `replace`, a file that is there is replaced, otherwise it is
// refused. Nothing is left behind on failure. Throws HostError.
void writePrivateFile(const std::string& path, const std::string& bytes, bool replace);

// The time now.
std::time_t currentTime();

}  // namespace sfx
