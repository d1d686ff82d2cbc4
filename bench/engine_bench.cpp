// Throughput of the conversion directions and of detection on 64 MiB of
// Lithuanian text in memory, beside memcpy of the same amount; and of the
// rare case, text full of characters other than letters. The kernels are the
// best the processor runs, or those QUILLMARK_KERNELS names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "charset_table.h"
#include "detection.h"
#include "kernels.h"
#include "lithuanian_text.h"
#include "transcode.h"

namespace quillmark::bench {
namespace {

constexpr std::size_t kTextSize = 64u << 20;

const std::vector<unsigned char>& Text(int charset) {
  static std::map<int, std::vector<unsigned char>> texts;
  auto found = texts.find(charset);
  if (found == texts.end()) found = texts.emplace(charset, MakeLithuanianText(charset, kTextSize)).first;
  return found->second;
}

// Copies every chunk into one buffer that is reused across iterations, the
// way a write into the page cache would: the output is really produced, but
// no file system time is measured.
class CopySink final : public ChunkSink {
 public:
  CopySink() : buffer_(2 * kTextSize + 16, 0) {}  // touched now, not while timed
  bool Write(quillmark::ByteSpan bytes) override {
    const unsigned char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
    return true;
  }
  void Reset() { used_ = 0; }
  std::size_t used() const { return used_; }
  unsigned char* data() { return buffer_.data(); }

 private:
  std::vector<unsigned char> buffer_;
  std::size_t used_ = 0;
};

CopySink& Sink() {
  static CopySink sink;
  return sink;
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<unsigned char>& in = Text(kWindows1257);
  CopySink& sink = Sink();
  for (auto _ : state) {
    std::memcpy(sink.data(), in.data(), in.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_Transcode(benchmark::State& state, int from, int to) {
  const std::vector<unsigned char>& in = Text(from);
  CopySink& sink = Sink();
  std::int64_t letters = 0;
  for (auto _ : state) {
    sink.Reset();
    const TranscodeResult result = Transcode({in.data(), in.size()}, from, to, sink);
    letters = result.replaced_letters;
    benchmark::DoNotOptimize(letters);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
  state.counters["out_MiB"] = static_cast<double>(sink.used()) / (1 << 20);
  state.counters["letters"] = static_cast<double>(letters);
}

// Text with a typographic character in nearly every 64 bytes („ “ – € °), in
// UTF-8 or Windows-1257: the rare case, which the vector loops hand on.
const std::vector<unsigned char>& TypographyText(int charset) {
  static std::map<int, std::vector<unsigned char>> texts;
  auto found = texts.find(charset);
  if (found != texts.end()) return found->second;
  const std::string sentence = charset == kUtf8
                                   ? "\u201ELabas\u201C, \u2013 pasak\u0117 Jonas. Kaina: 25 \u20AC (su PVM), 20 \u00B0" "C. "
                                   : "\x84Labas\x93, \x96 pasak\xEB Jonas. Kaina: 25 \x80 (su PVM), 20 \xB0" "C. ";
  std::vector<unsigned char> text;
  text.reserve(kTextSize);
  while (text.size() + sentence.size() <= kTextSize) text.insert(text.end(), sentence.begin(), sentence.end());
  return texts.emplace(charset, std::move(text)).first->second;
}

void BM_TranscodeTypography(benchmark::State& state, int from, int to) {
  const std::vector<unsigned char>& in = TypographyText(from);
  CopySink& sink = Sink();
  TranscodeResult result;
  for (auto _ : state) {
    sink.Reset();
    result = Transcode({in.data(), in.size()}, from, to, sink);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
  state.counters["letters"] = static_cast<double>(result.replaced_letters);
  state.counters["not_converted"] = static_cast<double>(result.not_converted);
}

void BM_Detect(benchmark::State& state, int charset) {
  const std::vector<unsigned char>& in = Text(charset);
  int detected = -1;
  for (auto _ : state) {
    detected = DetectCharset({in.data(), in.size()});
    benchmark::DoNotOptimize(detected);
  }
  if (detected != charset) state.SkipWithError(("detected " + std::to_string(detected)).c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// The model's longest read: Windows-1257 text whose only letters are Č and
// č, which ISO-8859-4 and ISO-8859-10 read alike, so no reading ever leads
// them for good and the model reads every high byte to the end.
void BM_DetectAlikeToTheEnd(benchmark::State& state) {
  static const std::vector<unsigned char> in = [] {
    std::vector<unsigned char> text = Text(kWindows1257);
    for (unsigned char& b : text)
      if (b >= 0x80) b = b < 0xE0 ? 0xC8 : 0xE8;
    return text;
  }();
  int detected = -1;
  for (auto _ : state) {
    detected = DetectCharset({in.data(), in.size()});
    benchmark::DoNotOptimize(detected);
  }
  if (detected != kWindows1257) state.SkipWithError(("detected " + std::to_string(detected)).c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void Register() {
  benchmark::RegisterBenchmark("memcpy", BM_Memcpy)->Unit(benchmark::kMillisecond);
  struct Direction {
    const char* name;
    int from;
    int to;
  };
  const Direction directions[] = {
      {"B utf-8 -> 1257", kUtf8, kWindows1257},
      {"B utf-8 -> ascii", kUtf8, kAscii},
      {"C 770 -> 1257", kIbm770, kWindows1257},
      {"D utf-8-bom -> utf-8", kUtf8Bom, kUtf8},
      {"E utf-8 -> utf-8-bom", kUtf8, kUtf8Bom},
      {"F 1257 -> utf-8", kWindows1257, kUtf8},
      {"F 772 -> utf-8", kLst1284, kUtf8},
  };
  for (const Direction& d : directions)
    benchmark::RegisterBenchmark((std::string("transcode ") + d.name).c_str(), BM_Transcode, d.from, d.to)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("typography B utf-8 -> 1257", BM_TranscodeTypography, kUtf8, kWindows1257)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("typography F 1257 -> utf-8", BM_TranscodeTypography, kWindows1257, kUtf8)
      ->Unit(benchmark::kMillisecond);
  const std::pair<const char*, int> detected[] = {
      {"utf-8", kUtf8}, {"1257", kWindows1257}, {"770", kIbm770}, {"772", kLst1284},
      {"kbl", kKbl},    {"iso-8859-4", kIso8859_4}, {"ascii", kAscii},
  };
  for (const auto& [name, charset] : detected)
    benchmark::RegisterBenchmark((std::string("detect ") + name).c_str(), BM_Detect, charset)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("detect 1257 read alike to the end", BM_DetectAlikeToTheEnd)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace quillmark::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char text[96];
  std::snprintf(text, sizeof text, "64 MiB of Lithuanian prose per encoding, %.1f %% of letters with diacritics",
                quillmark::bench::DiacriticShare() * 100);
  benchmark::AddCustomContext("text", text);
  // QUILLMARK_KERNELS chooses them, for a table per set.
  benchmark::AddCustomContext("kernels", quillmark::kernels::Active().name);
  quillmark::bench::Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
