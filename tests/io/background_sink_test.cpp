// Writing on a second thread: the target gets every chunk whole and in
// order while the caller fills the other of two buffers, and a failure of
// the target stops everything after it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "background_sink.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Keeps what it is given; refuses the chunk numbered `fail_at` and, having
// refused, would take nothing more.
class Target : public quillmark::ChunkSink {
 public:
  explicit Target(int fail_at = -1, std::chrono::microseconds delay = {}) : fail_at_(fail_at), delay_(delay) {}
  bool Write(quillmark::ByteSpan bytes) override {
    std::this_thread::sleep_for(delay_);
    ++calls;
    if (calls - 1 == fail_at_) return false;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  }
  Bytes out;
  int calls = 0;

 private:
  int fail_at_;
  std::chrono::microseconds delay_;
};

// Chunk k: 1000 + k bytes of the value k.
Bytes Expected(int chunks) {
  Bytes all;
  for (int k = 0; k < chunks; ++k) all.insert(all.end(), 1000 + static_cast<std::size_t>(k), static_cast<unsigned char>(k));
  return all;
}

// Chunks 0 .. chunks-1 (see Expected), filled into two buffers in turn, as
// the transcoder fills them, then drained (the sink may read the last one
// until then); `pause` before each, for a slow caller.
void WriteChunksInTurn(quillmark::BackgroundSink& sink, int chunks, std::chrono::microseconds pause = {}) {
  std::array<Bytes, 2> buffers;
  for (int k = 0; k < chunks; ++k) {
    std::this_thread::sleep_for(pause);
    Bytes& buffer = buffers[static_cast<std::size_t>(k % 2)];
    buffer.assign(1000 + static_cast<std::size_t>(k), static_cast<unsigned char>(k));
    ASSERT_TRUE(sink.Write({buffer.data(), buffer.size()})) << "chunk " << k;
  }
  ASSERT_TRUE(sink.Drain());
}

TEST(BackgroundSink, WritesEveryChunkInOrderWhileTheOtherBufferFills) {
  Target target;
  constexpr int kChunks = 300;
  {
    quillmark::BackgroundSink sink(target);
    ASSERT_TRUE(sink.Asynchronous());
    WriteChunksInTurn(sink, kChunks);
    EXPECT_EQ(target.out, Expected(kChunks));
  }
  EXPECT_EQ(target.calls, kChunks);
}

// Either side far slower than the other's watch: both go on by sleeping
// until woken, and nothing is lost or reordered on the way.
TEST(BackgroundSink, EverythingArrivesWhenOneSideKeepsTheOtherWaiting) {
  using std::chrono::microseconds;
  struct Case {
    const char* name;
    microseconds target_delay;
    microseconds caller_delay;
  };
  for (const Case& c : {Case{"slow target", microseconds(1500), microseconds(0)},
                        Case{"slow caller", microseconds(0), microseconds(1500)}}) {
    SCOPED_TRACE(c.name);
    Target target(/*fail_at=*/-1, c.target_delay);
    constexpr int kChunks = 24;
    {
      quillmark::BackgroundSink sink(target);
      WriteChunksInTurn(sink, kChunks, c.caller_delay);
    }
    EXPECT_EQ(target.out, Expected(kChunks));
    EXPECT_EQ(target.calls, kChunks);
  }
}

TEST(BackgroundSink, AFailedChunkFailsWhatFollowsAndNothingMoreIsWritten) {
  Target target(/*fail_at=*/3);
  quillmark::BackgroundSink sink(target);
  std::array<Bytes, 2> buffers;
  bool refused = false;
  int k = 0;
  for (; k < 10 && !refused; ++k) {
    Bytes& buffer = buffers[static_cast<std::size_t>(k % 2)];
    buffer.assign(1000 + static_cast<std::size_t>(k), static_cast<unsigned char>(k));
    refused = !sink.Write({buffer.data(), buffer.size()});
  }
  // Known at the next Write at the latest.
  EXPECT_TRUE(refused);
  EXPECT_LE(k, 5);
  EXPECT_FALSE(sink.Drain());
  const Bytes byte(1, 0);
  EXPECT_FALSE(sink.Write({byte.data(), byte.size()}));
  EXPECT_FALSE(sink.Drain());
  EXPECT_EQ(target.calls, 4);
  EXPECT_EQ(target.out, Expected(3));
}

}  // namespace
