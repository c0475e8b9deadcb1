// The companion tool's few dealings with the file system. Every POSIX call of
// the tool lives in files.cpp; failures throw IoError with the path and the
// system's reason.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sfx::tool {

enum class PathKind { Missing, Regular, Directory, Other };

// What `path` is, following symbolic links.
PathKind pathKind(const std::string& path);

// The size in bytes of the file at `path`.
std::uint64_t fileSize(const std::string& path);

// The modification time of the file at `path`.
std::time_t fileModificationTime(const std::string& path);

// The whole content of the file at `path`.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

// Writes `bytes` to a temporary file in the folder of `path`, gives it `mode`
// and renames it over `path`, so that `path` is either left as it was or holds
// all of `bytes`. The temporary file is removed on any failure.
void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, mode_t mode);

// The names (not paths) of the regular files in folder `dir`, sorted by
// byte value. Subfolders and other entries are left out.
std::vector<std::string> listRegularFiles(const std::string& dir);

// The full path of the running program.
std::string ownExecutablePath();

// The last component of `path` ("a/b/c.exe" -> "c.exe").
std::string baseName(const std::string& path);

// Everything before the last component, or "." when there is none.
std::string dirName(const std::string& path);

}  // namespace sfx::tool
