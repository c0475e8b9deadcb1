#include "tool/create/pack_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace sfx::tool {

namespace {

// Every member takes at least this much: its header, its names, the
// buffers that grow for it.
constexpr std::uint64_t kLeastMemory = 64 * 1024;
// Members kept packed ahead of the one handed over next, per thread.
constexpr std::size_t kAheadPerJob = 64;
// How often the bytes packed of the members in flight are told while a
// member is waited for.
constexpr std::chrono::milliseconds kTellEvery{100};

// One member's place: empty until its thread has packed it or failed.
struct Slot {
  bool done = false;
  MemberSpec member;
  std::exception_ptr error;
};

class Pipeline {
 public:
  Pipeline(const std::vector<MemberSource>& sources, const PipelineSettings& settings)
      : sources_(sources),
        method_(settings.method),
        best_(settings.best),
        digests_(settings.digests),
        budget_(settings.memoryBudget),
        ahead_(kAheadPerJob * std::max(1u, settings.jobs)),
        done_(std::make_unique<std::atomic<std::uint64_t>[]>(sources.size())),
        slots_(sources.size()) {
    need_.reserve(sources.size());
    for (const MemberSource& s : sources) need_.push_back(packingMemory(s.size, method_));
    const std::size_t threads = std::min<std::size_t>(std::max(1u, settings.jobs), sources.size());
    try {
      for (std::size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // A system that starts no more threads: those running do the work;
      // with none, the members are packed on the calling thread.
    }
  }

  ~Pipeline() { stop(); }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void handOver(const std::function<void(std::size_t, MemberSpec&&)>& take,
                const std::function<void(std::uint64_t)>& working) {
    if (threads_.empty()) {
      MemberPacker packer;
      for (std::size_t i = 0; i < sources_.size(); ++i) take(i, packer.pack(sources_[i], method_, best_, digests_));
      return;
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      MemberSpec member;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto isDone = [&] { return slots_[i].done; };
        if (!working) packed_.wait(lock, isDone);
        while (!packed_.wait_for(lock, kTellEvery, isDone)) {
          const std::uint64_t bytes = bytesInFlight();
          lock.unlock();
          working(bytes);
          lock.lock();
        }
        if (slots_[i].error) std::rethrow_exception(slots_[i].error);
        member = std::move(slots_[i].member);
        slots_[i].member = MemberSpec{};
      }
      take(i, std::move(member));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ -= need_[i];
        handedOver_ = i + 1;
      }
      wanted_.notify_all();
    }
  }

 private:
  // The bytes packed so far of the members started and not handed over.
  // Called with the lock held.
  std::uint64_t bytesInFlight() const {
    std::uint64_t bytes = 0;
    for (std::size_t j = handedOver_; j < next_; ++j) bytes += done_[j].load(std::memory_order_relaxed);
    return bytes;
  }

  // A member may be started when it is the next to be handed over (nothing
  // is in flight then), or when it fits the budget beside those in flight.
  bool mayStart() const {
    if (next_ == handedOver_) return true;
    return next_ < handedOver_ + ahead_ && held_ + need_[next_] <= budget_;
  }

  void work() {
    MemberPacker packer;
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wanted_.wait(lock, [&] { return stopping_ || next_ == slots_.size() || mayStart(); });
        if (stopping_ || next_ == slots_.size()) return;
        i = next_++;
        held_ += need_[i];
      }
      Slot result;
      try {
        result.member = packer.pack(sources_[i], method_, best_, digests_, &done_[i]);
      } catch (...) {
        result.error = std::current_exception();
      }
      result.done = true;
      bool awaited = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slots_[i] = std::move(result);
        awaited = i == handedOver_;
      }
      // The calling thread waits for the next member to hand over and no
      // other: woken for a later one, it would only go back to sleep, and
      // take a processor from the threads packing on the way.
      if (awaited) packed_.notify_all();
    }
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wanted_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

  const std::vector<MemberSource>& sources_;
  const MethodChoice method_;
  const bool best_;
  const bool digests_;
  const std::uint64_t budget_;
  const std::size_t ahead_;
  std::vector<std::uint64_t> need_;  // packingMemory of each member
  // The bytes packed so far of each member, counted by its thread.
  std::unique_ptr<std::atomic<std::uint64_t>[]> done_;

  std::mutex mutex_;
  std::condition_variable wanted_;  // a member may be started, or the work ends
  std::condition_variable packed_;  // the slot of the member to hand over next is done
  std::vector<Slot> slots_;
  std::size_t next_ = 0;        // the first member not started
  std::size_t handedOver_ = 0;  // members handed over so far
  std::uint64_t held_ = 0;      // the memory of the members started and not handed over
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

std::uint64_t packingMemory(std::uint64_t size, MethodChoice method) {
  // Bytes per byte of the member: its data, and for the encoders what
  // they keep beside it (match lists for members of up to 4 MB, the parse,
  // the staged bytes of method 10, the packed output).
  std::uint64_t perByte = 1;
  switch (method) {
    case MethodChoice::Stored:
      break;
    case MethodChoice::Method10:
      perByte = 3;
      break;
    case MethodChoice::Method11:
      perByte = size <= (4u << 20) ? 9 : 3;
      break;
    case MethodChoice::Auto:
      perByte = size <= (4u << 20) ? 11 : 5;
      break;
  }
  return kLeastMemory + size * perByte;
}

void packInOrder(const std::vector<MemberSource>& sources, const PipelineSettings& settings,
                 const std::function<void(std::size_t, MemberSpec&&)>& take,
                 const std::function<void(std::uint64_t)>& working) {
  if (sources.empty()) return;
  Pipeline pipeline(sources, settings);
  pipeline.handOver(take, working);
}

}  // namespace sfx::tool
