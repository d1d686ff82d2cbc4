#include "detect_model_prototype.h"

#include <array>
#include <cstring>

#include "detection.h"
#include "kernels.h"

namespace quillmark {
namespace model {
#include "lithuanian_model.inc"
}  // namespace model

namespace {

using model::kModelEntryCount;

// The eighteen Lithuanian letters with diacritics.
constexpr char16_t kLetters[] = {0x0104, 0x0105, 0x010C, 0x010D, 0x0118, 0x0119, 0x0116, 0x0117, 0x012E,
                                 0x012F, 0x0160, 0x0161, 0x0172, 0x0173, 0x016A, 0x016B, 0x017D, 0x017E};

struct Letters {
  std::array<std::array<bool, 128>, kModelEntryCount> is{};
};

constexpr Letters MakeLetters() {
  Letters l{};
  for (int e = 0; e < kModelEntryCount; ++e)
    for (int b = 0; b < 128; ++b)
      for (char16_t c : kLetters)
        if (model::kModelReading[e][b] == c) l.is[static_cast<std::size_t>(e)][static_cast<std::size_t>(b)] = true;
  return l;
}

constexpr Letters kLetterOf = MakeLetters();

int ModelSlot(int charset) {
  for (int e = 0; e < kModelEntryCount; ++e)
    if (model::kModelEntries[e] == charset) return e;
  return -1;
}

inline std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Class | case << 6 of byte b read as model slot e.
inline unsigned ClassOf(int e, unsigned char b) {
  return b < 0x80 ? model::kModelAsciiClass[b] : model::kModelHighClass[e][b - 0x80];
}

inline unsigned PairCost(unsigned a, unsigned b) {
  return static_cast<unsigned>(model::kModelPairCost[a & 63][b & 63]) + model::kModelCaseCost[a >> 6][b >> 6];
}

// Text boundaries count as white space.
constexpr unsigned kSpace = 0;

// Adds to cost[e] the pairs around each byte >= 0x80: the pair with the byte
// before it, and the pair with the byte after it unless that byte is high
// too (its own turn counts that pair).
void AddCosts(const unsigned char* s, std::size_t n, std::int64_t* cost) {
  auto at = [&](std::size_t i) {
    const unsigned char b = s[i];
    const bool next_high = i + 1 < n && s[i + 1] >= 0x80;
    for (int e = 0; e < kModelEntryCount; ++e) {
      const unsigned self = ClassOf(e, b);
      const unsigned before = i > 0 ? ClassOf(e, s[i - 1]) : kSpace;
      unsigned c = PairCost(before, self);
      if (!next_high) c += PairCost(self, i + 1 < n ? ClassOf(e, s[i + 1]) : kSpace);
      cost[e] += c;
    }
  };
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m = Load64(s + i) & kHigh;
    while (m != 0) {
      at(i + static_cast<std::size_t>(__builtin_ctzll(m) >> 3));
      m &= m - 1;
    }
  }
  for (; i < n; ++i)
    if (s[i] >= 0x80) at(i);
}

bool AnyHighByte(const unsigned char* s, std::size_t n) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    if (((Load64(s + i) | Load64(s + i + 8) | Load64(s + i + 16) | Load64(s + i + 24)) & kHigh) != 0) return true;
  for (; i < n; ++i)
    if (s[i] >= 0x80) return true;
  return false;
}

// Rule 4 over the bytes >= 0x80 the text holds (present[b - 0x80]).
int LowestAlike(int best, const std::array<bool, 128>& present) {
  for (int e = 0; e < best; ++e) {
    bool alike = true;
    for (int b = 0; b < 128 && alike; ++b)
      if (present[static_cast<std::size_t>(b)] && model::kModelReading[e][b] != model::kModelReading[best][b])
        alike = false;
    if (alike) return e;
  }
  return best;
}

int Plausible(const unsigned char* s, std::size_t n, const std::array<bool, 128>& present) {
  std::int64_t cost[kModelEntryCount] = {};
  AddCosts(s, n, cost);
  int best = 0;
  for (int e = 1; e < kModelEntryCount; ++e)
    if (cost[e] < cost[best]) best = e;
  return model::kModelEntries[LowestAlike(best, present)];
}

}  // namespace

std::int64_t ModelCost(const unsigned char* data, std::size_t size, int charset) {
  const int e = ModelSlot(charset);
  if (e < 0) return -1;
  std::int64_t cost[kModelEntryCount] = {};
  AddCosts(data, size, cost);
  return cost[e];
}

int MostPlausibleEntry(const unsigned char* data, std::size_t size) {
  std::array<bool, 128> present{};
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] >= 0x80) present[data[i] - 0x80u] = true;
  return Plausible(data, size, present);
}

int DetectCharsetWithModel(const unsigned char* data, std::size_t size) {
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) return 6;
  if (!AnyHighByte(data, size)) return 0;
  if (IsWellFormedUtf8(data, size)) return 7;

  std::array<std::int64_t, 256> counts{};
  std::int64_t pairs = 0;
  kernels::Active().count_high_bytes(data, size, counts.data(), pairs);
  std::array<bool, 128> present{};
  std::array<std::int64_t, kModelEntryCount> letters{};
  for (int b = 0; b < 128; ++b) {
    const std::int64_t c = counts[static_cast<std::size_t>(b + 0x80)];
    if (c == 0) continue;
    present[static_cast<std::size_t>(b)] = true;
    for (int e = 0; e < kModelEntryCount; ++e)
      if (kLetterOf.is[static_cast<std::size_t>(e)][static_cast<std::size_t>(b)]) letters[static_cast<std::size_t>(e)] += c;
  }
  int winner = 0;
  bool unique = true;
  for (int e = 1; e < kModelEntryCount; ++e) {
    if (letters[static_cast<std::size_t>(e)] > letters[static_cast<std::size_t>(winner)]) {
      winner = e;
      unique = true;
    } else if (letters[static_cast<std::size_t>(e)] == letters[static_cast<std::size_t>(winner)]) {
      unique = false;
    }
  }
  if (unique) {
    bool all_letters = true;
    for (int b = 0; b < 128 && all_letters; ++b)
      if (present[static_cast<std::size_t>(b)] && !kLetterOf.is[static_cast<std::size_t>(winner)][static_cast<std::size_t>(b)])
        all_letters = false;
    if (all_letters) return model::kModelEntries[winner];
  }
  return Plausible(data, size, present);
}

}  // namespace quillmark
