// Writing on a thread of its own, so that converting the next chunk and
// writing this one overlap on a second core.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "transcode.h"
#include "watch.h"

namespace quillmark {

// Passes each chunk to `target` on a thread of its own. One chunk at most is
// in flight: Write waits for the one before, so a writer filling two buffers
// in turn never fills the one being written. The target's first failure is
// kept: every later Write and Drain return false, and nothing more reaches
// the target. Where no thread can be started, chunks are written at once.
class BackgroundSink final : public ChunkSink {
 public:
  explicit BackgroundSink(ChunkSink& target);
  ~BackgroundSink() override;  // the chunk in flight is written first
  BackgroundSink(const BackgroundSink&) = delete;
  BackgroundSink& operator=(const BackgroundSink&) = delete;

  [[nodiscard]] bool Write(ByteSpan bytes) override;
  [[nodiscard]] bool Asynchronous() const override { return thread_.joinable(); }
  [[nodiscard]] bool Drain() override;

 private:
  void Run();

  ChunkSink& target_;
  std::mutex mutex_;
  std::condition_variable changed_;
  ByteSpan pending_;
  // Changed under mutex_ only; read without it while spinning.
  std::atomic<bool> has_pending_{false};
  std::atomic<bool> stop_{false};
  bool failed_ = false;
  Watcher caller_watch_;  // the caller's side; the writing thread keeps its own
  std::thread thread_;  // last: started once the rest is ready
};

}  // namespace quillmark
