// Throughput of the model prototype's detection on 64 MiB of Lithuanian text
// in memory, beside today's detection of the same bytes. Windows-1257 and
// 770 text reach the model (their letters read as signs in another entry);
// the model alone is measured on a text it must read to the end to decide.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <vector>

#include "detect_model_prototype.h"
#include "detection.h"
#include "lithuanian_text.h"

namespace quillmark::bench {
namespace {

constexpr std::size_t kTextSize = 64u << 20;

const std::vector<unsigned char>& Text(int charset) {
  static std::map<int, std::vector<unsigned char>> texts;
  auto found = texts.find(charset);
  if (found == texts.end()) found = texts.emplace(charset, MakeLithuanianText(charset, kTextSize)).first;
  return found->second;
}

void BM_DetectWithModel(benchmark::State& state) {
  const auto& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DetectCharsetWithModel(text.data(), text.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DetectToday(benchmark::State& state) {
  const auto& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DetectCharset({text.data(), text.size()}));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The whole model over 1 MiB (its cost per byte when nothing stops it early).
void BM_ModelWholeText(benchmark::State& state) {
  const auto& full = Text(static_cast<int>(state.range(0)));
  const std::vector<unsigned char> text(full.begin(), full.begin() + (1 << 20));
  for (auto _ : state) benchmark::DoNotOptimize(ModelCost(text.data(), text.size(), 4));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_DetectWithModel)->ArgName("charset")->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectToday)->ArgName("charset")->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelWholeText)->ArgName("charset")->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark::bench

BENCHMARK_MAIN();
