// A platform that passes every call to another one, but can be told to fail
// the Nth call of a kind with a given error code. For tests only: it wraps
// the real layer, so everything else is the real thing.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/forwarding_platform.h"

namespace sfx {

// Finish counts the calls that would put a finished file in place; a fault
// there removes the file instead.
enum class FaultKind : int { Read, Write, Create, MakeDirectory, SetDateTime, Finish, Count };

class FaultInjectingPlatform final : public ForwardingPlatform {
 public:
  explicit FaultInjectingPlatform(Platform& inner) : ForwardingPlatform(inner) {}

  // Fails call number `n` (counted from 1) of `kind` with `code`. For
  // writes, the code kWriteFault with `shortWrite` stores half of the bytes
  // and reports success, as a full disk does. n = 0 fails nothing.
  void failNth(FaultKind kind, std::uint32_t n, int code, bool shortWrite = false);
  // Runs `action` just before call number `n` of `kind` goes on: the world
  // changing under the run at a known point (a file appearing at a name).
  void beforeNth(FaultKind kind, std::uint32_t n, std::function<void()> action);
  // Calls of a kind made so far.
  std::uint32_t calls(FaultKind kind) const { return counts_[static_cast<int>(kind)]; }
  // True once the planned fault has struck.
  bool struck() const { return struck_; }

  int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
  int createOutput(const MemberPath& path, Handle& handle) override;
  int write(Handle handle, const std::uint8_t* buffer, std::uint32_t count,
            std::uint32_t& written) override;
  void setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) override;
  void makeDirectory(const MemberPath& path) override;
  int finishOutput(Handle handle, bool keep) override;

 private:
  // Counts a call of `kind`; true when this is the one to fail.
  bool strikes(FaultKind kind);

  std::uint32_t counts_[static_cast<int>(FaultKind::Count)] = {};
  FaultKind kind_ = FaultKind::Read;
  std::uint32_t n_ = 0;
  int code_ = 0;
  bool shortWrite_ = false;
  bool struck_ = false;
  FaultKind actionKind_ = FaultKind::Read;
  std::uint32_t actionN_ = 0;
  std::function<void()> action_;
};

}  // namespace sfx
