#include "background_sink.h"

#include <chrono>
#include <system_error>

namespace quillmark {
namespace {

// A chunk is converted, and written, in about a tenth of a millisecond. A
// thread that sleeps between chunks has to be woken for each one, which in a
// virtual machine costs a good part of that (a run switched context about
// 1,300 times for 200 MiB, and took 1.1x the time of one that watches): so
// each side watches for the other for about two chunks' time before it
// sleeps. Where the two do not run at once after all (the process held to
// one core, a quota, a busy machine), watching only takes the time the other
// needs: forced onto one core, 200 MiB took four times as long. So a side
// that watched in vain a few times since it last caught the other at work
// sleeps at once from then on.
constexpr std::chrono::microseconds kWatchFor{200};
constexpr int kMissesToGiveUp = 4;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

void BackgroundSink::Watch(bool value, int& misses) const {
  if (misses >= kMissesToGiveUp) return;
  const auto until = std::chrono::steady_clock::now() + kWatchFor;
  for (unsigned i = 1;; ++i) {
    if (has_pending_.load(std::memory_order_acquire) == value || (value && stop_.load(std::memory_order_relaxed))) {
      // Caught the other side at work: the two do run at once. Found so at
      // the first look proves nothing (on one core it is what sleeping
      // leaves behind).
      if (i > 1) misses = 0;
      return;
    }
    CpuRelax();
    if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) {
      ++misses;
      return;
    }
  }
}

BackgroundSink::BackgroundSink(ChunkSink& target) : target_(target) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: Asynchronous() says so, and Write writes at once.
  }
}

BackgroundSink::~BackgroundSink() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool BackgroundSink::Write(ByteSpan bytes) {
  if (!thread_.joinable()) {
    failed_ = failed_ || !target_.Write(bytes);
    return !failed_;
  }
  Watch(false, caller_misses_);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !has_pending_; });
  if (failed_) return false;
  pending_ = bytes;
  has_pending_ = true;
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool BackgroundSink::Drain() {
  Watch(false, caller_misses_);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !has_pending_; });
  return !failed_;
}

void BackgroundSink::Run() {
  int misses = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!has_pending_ && !stop_) {
      lock.unlock();
      Watch(true, misses);
      lock.lock();
    }
    changed_.wait(lock, [this] { return has_pending_ || stop_; });
    if (!has_pending_) return;
    const ByteSpan bytes = pending_;
    lock.unlock();
    const bool written = target_.Write(bytes);
    lock.lock();
    failed_ = failed_ || !written;
    has_pending_ = false;
    changed_.notify_all();
  }
}

}  // namespace quillmark
