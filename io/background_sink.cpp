/*
 * Hands chunks from the caller's thread to a writing thread through one slot, pending_. Write
 * fills the slot once it is free; Run passes it to the target and frees it. A failed write shows
 * in a later Write or in Drain. Only the span changes hands, so its bytes must stay untouched
 * until the next Write or Drain returns.
 */
#include "background_sink.h"

#include <system_error>

namespace quillmark {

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
    // Under the mutex, so that Run can't test stop_, miss the notice and then sleep for good.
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
  caller_watch_.Watch([this] { return !has_pending_.load(std::memory_order_acquire); });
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
  caller_watch_.Watch([this] { return !has_pending_.load(std::memory_order_acquire); });
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !has_pending_; });
  return !failed_;
}

void BackgroundSink::Run() {
  Watcher watch;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!has_pending_ && !stop_) {
      lock.unlock();
      watch.Watch([this] { return has_pending_.load(std::memory_order_acquire) || stop_.load(std::memory_order_relaxed); });
      lock.lock();
    }
    changed_.wait(lock, [this] { return has_pending_ || stop_; });
    if (!has_pending_) return;
    const ByteSpan bytes = pending_;
    lock.unlock();
    const bool written = target_.Write(bytes);
    lock.lock();
    failed_ = failed_ || !written;
    // Cleared after the target's write, not when the span is copied: a waiting Write or Drain must
    // not return while the bytes are in use.
    has_pending_ = false;
    changed_.notify_all();
  }
}

}  // namespace quillmark
