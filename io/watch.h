// Waiting for another thread by watching for it a moment before sleeping.
#pragma once

#include <chrono>

namespace quillmark {

// A piece of a large file is converted, and written, in about a tenth of a
// millisecond. A thread that sleeps between pieces has to be woken for each
// one, which in a virtual machine costs a good part of that (a run switched
// context about 1,300 times for 200 MiB, and took 1.1x the time of one that
// watches): so a thread watches for the other for about two pieces' time
// before it sleeps. Where the two do not run at once after all (the process
// held to one core, a quota, a busy machine), watching only takes the time
// the other needs: forced onto one core, 200 MiB took four times as long.
// So a thread that watched in vain a few times since it last caught the
// other at work sleeps at once from then on.
//
// One Watcher per waiting thread; Watch is called before each wait.
class Watcher {
 public:
  // Watches until `ready()` or for about kWatchFor, whichever comes first;
  // the caller then sleeps until ready as it would have anyway.
  template <class Ready>
  void Watch(Ready&& ready) {
    if (misses_ >= kMissesToGiveUp) return;
    const auto until = std::chrono::steady_clock::now() + kWatchFor;
    for (unsigned i = 1;; ++i) {
      if (ready()) {
        // Caught the other side at work: the two do run at once. Found so
        // at the first look proves nothing (on one core it is what sleeping
        // leaves behind).
        if (i > 1) misses_ = 0;
        return;
      }
      CpuRelax();
      if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) {
        ++misses_;
        return;
      }
    }
  }

 private:
  static constexpr std::chrono::microseconds kWatchFor{200};
  static constexpr int kMissesToGiveUp = 4;

  static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  int misses_ = 0;
};

}  // namespace quillmark
