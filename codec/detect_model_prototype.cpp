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
using ByteSet = std::array<bool, 128>;  // bytes 0x80..0xFF

// The eighteen Lithuanian letters with diacritics.
constexpr char16_t kLetters[] = {0x0104, 0x0105, 0x010C, 0x010D, 0x0118, 0x0119, 0x0116, 0x0117, 0x012E,
                                 0x012F, 0x0160, 0x0161, 0x0172, 0x0173, 0x016A, 0x016B, 0x017D, 0x017E};

// Per modelled entry: which high bytes are its letters, and which of those
// another entry reads as a common sign.
struct LetterTables {
  std::array<ByteSet, kModelEntryCount> letter{};
  std::array<ByteSet, kModelEntryCount> spoiled{};
};

constexpr LetterTables MakeLetterTables() {
  LetterTables t{};
  for (int e = 0; e < kModelEntryCount; ++e)
    for (int b = 0; b < 128; ++b)
      for (char16_t c : kLetters)
        if (model::kModelReading[e][b] == c) t.letter[static_cast<std::size_t>(e)][static_cast<std::size_t>(b)] = true;
  for (int e = 0; e < kModelEntryCount; ++e)
    for (int b = 0; b < 128; ++b)
      for (int other = 0; other < kModelEntryCount; ++other) {
        const unsigned cls = model::kModelHighClass[other][b] & 63u;
        if (other != e && t.letter[static_cast<std::size_t>(e)][static_cast<std::size_t>(b)] &&
            ((model::kModelSpoilerClasses >> cls) & 1u) != 0)
          t.spoiled[static_cast<std::size_t>(e)][static_cast<std::size_t>(b)] = true;
      }
  return t;
}

constexpr LetterTables kLetterTables = MakeLetterTables();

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

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Class | case << 6 of byte b read as model slot e.
inline unsigned ClassOf(int e, unsigned char b) {
  return b < 0x80 ? model::kModelAsciiClass[b] : model::kModelHighClass[e][b - 0x80];
}

inline unsigned PairCost(unsigned a, unsigned b) {
  return static_cast<unsigned>(model::kModelPairCost[a & 63u][b & 63u]) + model::kModelCaseCost[a >> 6][b >> 6];
}

// The text's ends count as line breaks (class 0, case state 3).
constexpr unsigned kSpace = 0xC0;

// Adds to cost[k] the pairs around each byte >= 0x80 of s[from, to) read as
// slot slots[k]: the pair with the byte before it, and the pair with the byte
// after it unless that byte is high too (its own turn counts that pair).
// s[0, n) is the whole text, so neighbours outside [from, to) are read.
void AddCosts(const unsigned char* s, std::size_t n, std::size_t from, std::size_t to, const int* slots, int count,
              std::int64_t* cost) {
  auto at = [&](std::size_t i) {
    const unsigned char b = s[i];
    const bool next_high = i + 1 < n && s[i + 1] >= 0x80;
    for (int k = 0; k < count; ++k) {
      const int e = slots[k];
      const unsigned self = ClassOf(e, b);
      unsigned c = PairCost(i > 0 ? ClassOf(e, s[i - 1]) : kSpace, self);
      if (!next_high) c += PairCost(self, i + 1 < n ? ClassOf(e, s[i + 1]) : kSpace);
      cost[k] += c;
    }
  };
  std::size_t i = from;
  for (; i + 8 <= to; i += 8) {
    std::uint64_t m = Load64(s + i) & kHighBits;
    while (m != 0) {
      at(i + static_cast<std::size_t>(__builtin_ctzll(m) >> 3));
      m &= m - 1;
    }
  }
  for (; i < to; ++i)
    if (s[i] >= 0x80) at(i);
}

bool AnyHighByte(const unsigned char* s, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    if (((Load64(s + i) | Load64(s + i + 8) | Load64(s + i + 16) | Load64(s + i + 24)) & kHighBits) != 0) return true;
  for (; i < n; ++i)
    if (s[i] >= 0x80) return true;
  return false;
}

bool ReadAlike(int a, int b, const ByteSet& present) {
  for (int x = 0; x < 128; ++x)
    if (present[static_cast<std::size_t>(x)] && model::kModelReading[a][x] != model::kModelReading[b][x]) return false;
  return true;
}

// A lead of this many quarter bits (2^-256 for the runner-up) ends reading.
constexpr std::int64_t kDecisiveLead = 4 * 256;
constexpr std::size_t kStep = 4096;

int Plausible(const unsigned char* s, std::size_t n, const ByteSet& present) {
  // Rule 4 first: only the lowest index of entries that read alike competes.
  int slots[kModelEntryCount];
  int count = 0;
  for (int e = 0; e < kModelEntryCount; ++e) {
    bool alike_lower = false;
    for (int k = 0; k < count && !alike_lower; ++k) alike_lower = ReadAlike(slots[k], e, present);
    if (!alike_lower) slots[count++] = e;
  }
  std::int64_t cost[kModelEntryCount] = {};
  int best = 0;
  for (std::size_t from = 0; count > 1 && from < n; from += kStep) {
    const std::size_t to = n - from > kStep ? from + kStep : n;
    AddCosts(s, n, from, to, slots, count, cost);
    best = 0;
    for (int k = 1; k < count; ++k)
      if (cost[k] < cost[best]) best = k;
    std::int64_t lead = -1;
    for (int k = 0; k < count; ++k)
      if (k != best && (lead < 0 || cost[k] - cost[best] < lead)) lead = cost[k] - cost[best];
    if (lead >= kDecisiveLead) break;
  }
  return model::kModelEntries[slots[best]];
}

ByteSet PresentHighBytes(const std::array<std::int64_t, 256>& counts) {
  ByteSet present{};
  for (int b = 0; b < 128; ++b) present[static_cast<std::size_t>(b)] = counts[static_cast<std::size_t>(b + 0x80)] != 0;
  return present;
}

// Rule 2: the slot the letter count settles on, or -1.
int LetterWinner(const std::array<std::int64_t, 256>& counts, const ByteSet& present, LetterShortcut shortcut) {
  if (shortcut == LetterShortcut::kOff) return -1;
  std::array<std::int64_t, kModelEntryCount> letters{};
  for (int b = 0; b < 128; ++b)
    if (present[static_cast<std::size_t>(b)])
      for (int e = 0; e < kModelEntryCount; ++e)
        if (kLetterTables.letter[static_cast<std::size_t>(e)][static_cast<std::size_t>(b)])
          letters[static_cast<std::size_t>(e)] += counts[static_cast<std::size_t>(b + 0x80)];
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
  if (!unique) return -1;
  const auto w = static_cast<std::size_t>(winner);
  for (std::size_t b = 0; b < 128; ++b) {
    if (!present[b]) continue;
    if (!kLetterTables.letter[w][b]) return -1;
    if (shortcut == LetterShortcut::kGuarded && kLetterTables.spoiled[w][b]) return -1;
  }
  return winner;
}

}  // namespace

std::int64_t ModelCost(const unsigned char* data, std::size_t size, int charset) {
  int slot = ModelSlot(charset);
  if (slot < 0) return -1;
  std::int64_t cost = 0;
  AddCosts(data, size, 0, size, &slot, 1, &cost);
  return cost;
}

int MostPlausibleEntry(const unsigned char* data, std::size_t size) {
  ByteSet present{};
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] >= 0x80) present[data[i] - 0x80u] = true;
  return Plausible(data, size, present);
}

int DetectCharsetWithModel(const unsigned char* data, std::size_t size, LetterShortcut shortcut) {
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) return 6;
  if (!AnyHighByte(data, size)) return 0;
  if (IsWellFormedUtf8({data, size})) return 7;
  std::array<std::int64_t, 256> counts{};
  std::int64_t pairs = 0;
  kernels::Active().count_high_bytes(data, size, counts.data(), pairs);
  const ByteSet present = PresentHighBytes(counts);
  const int winner = LetterWinner(counts, present, shortcut);
  if (winner >= 0) return model::kModelEntries[winner];
  return Plausible(data, size, present);
}

}  // namespace quillmark
