#include "detection.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "charset_table.h"
#include "codepages.h"
#include "kernels.h"

namespace quillmark {
namespace model {
#include "lithuanian_model.inc"
}  // namespace model

namespace {

constexpr int kModelled = CharsetDetector::kModelled;
static_assert(model::kModelWordGroups == 5, "CharsetDetector counts high bytes of five kinds");
// Charset index of each entry the model reads, in index order.
constexpr int kModelledCharsets[kModelled] = {kLst1284, kIbm770, kKbl, kWindows1257, kIso8859_4, kIso8859_10};

// A symbol is a model class | case << 6. The text's ends count as line breaks.
constexpr unsigned char kControl = model::kModelAsciiClass[0];
constexpr unsigned char kTextEnd = model::kModelAsciiClass[static_cast<unsigned char>('\n')];

constexpr unsigned char SymbolOf(char32_t c) {
  if (c == 0) return kControl;
  if (c < 0x80) return model::kModelAsciiClass[c];
  int lo = 0, hi = static_cast<int>(std::size(model::kModelCharClasses));
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (model::kModelCharClasses[mid].code_point < c)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < static_cast<int>(std::size(model::kModelCharClasses)) && model::kModelCharClasses[lo].code_point == c)
    return model::kModelCharClasses[lo].symbol;
  return kControl;
}

// No character at all: unassigned or a control in every code page of the
// entry. Characters on which its code pages disagree read as one of their
// own per entry, alike to nothing else.
constexpr char32_t kNoCharacter = 0;
constexpr char32_t kDisputed = 0x110000;

constexpr int kMaxReadings = CharsetDetector::kMaxReadings;

struct EntryTables {
  // The model reads each entry as each of its code pages, save where they
  // differ only where one has no character: 772, 774 and 775 each give
  // their own text, Windows-1257 and ISO-8859-13 one between them. An
  // entry's plausibility is its best reading's.
  int readings = 0;
  std::array<int, kMaxReadings> entry_of{};  // entry slot of each reading
  // Symbol of every byte in each reading.
  std::array<std::array<unsigned char, 256>, kMaxReadings> symbol{};
  // What the entry reads bytes 0x80..0xFF as, to tell alike readings apart.
  std::array<std::array<char32_t, 128>, kModelled> reading{};
  // Bytes 0x80..0xFF that are one of the entry's eighteen letters.
  std::array<std::array<bool, 128>, kModelled> letter{};
  // Letters of the entry that a code page of another entry reads as a common sign.
  std::array<std::array<bool, 128>, kModelled> spoiled{};
};

const detail::Entry& EntryPagesOf(int charset) {
  const detail::Entry* entry = &detail::kEntryPages[0];
  for (const detail::Entry& candidate : detail::kEntryPages)
    if (candidate.charset == charset) entry = &candidate;
  return *entry;
}

EntryTables MakeEntryTables() {
  EntryTables t{};
  for (int e = 0; e < kModelled; ++e) {
    const int charset = kModelledCharsets[e];
    const detail::Entry& entry = EntryPagesOf(charset);
    // Group the entry's code pages: a page joins a group whose pages give
    // every byte they both have a character for the same symbol.
    std::array<std::array<unsigned char, 256>, 3> group_symbol{};
    std::array<std::array<bool, 128>, 3> group_has{};
    int groups = 0;
    for (int p = 0; p < entry.count; ++p) {
      std::array<unsigned char, 128> mine{};
      std::array<bool, 128> has{};
      for (int b = 0x80; b < 0x100; ++b) {
        const char32_t c = CharOf(entry.pages[p], static_cast<unsigned char>(b));
        has[static_cast<std::size_t>(b - 0x80)] = c != 0;
        mine[static_cast<std::size_t>(b - 0x80)] = c != 0 ? SymbolOf(c) : kControl;
      }
      int joined = -1;
      for (int g = 0; g < groups && joined < 0; ++g) {
        bool fits = true;
        for (std::size_t i = 0; i < 128 && fits; ++i)
          fits = !has[i] || !group_has[static_cast<std::size_t>(g)][i] ||
                 group_symbol[static_cast<std::size_t>(g)][i + 0x80] == mine[i];
        if (fits) joined = g;
      }
      if (joined < 0) {
        joined = groups++;
        for (int b = 0; b < 0x80; ++b)
          group_symbol[static_cast<std::size_t>(joined)][static_cast<std::size_t>(b)] = model::kModelAsciiClass[b];
        for (std::size_t i = 0; i < 128; ++i) group_symbol[static_cast<std::size_t>(joined)][i + 0x80] = kControl;
      }
      for (std::size_t i = 0; i < 128; ++i)
        if (has[i]) {
          group_symbol[static_cast<std::size_t>(joined)][i + 0x80] = mine[i];
          group_has[static_cast<std::size_t>(joined)][i] = true;
        }
    }
    for (int g = 0; g < groups; ++g) {
      t.entry_of[static_cast<std::size_t>(t.readings)] = e;
      t.symbol[static_cast<std::size_t>(t.readings)] = group_symbol[static_cast<std::size_t>(g)];
      ++t.readings;
    }
    for (int b = 0x80; b < 0x100; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      const auto i = static_cast<std::size_t>(b - 0x80);
      bool any = false;
      for (int p = 0; p < entry.count; ++p) any = any || CharOf(entry.pages[p], byte) != 0;
      const char32_t unambiguous = UnambiguousChar(charset, byte);
      t.reading[static_cast<std::size_t>(e)][i] = unambiguous != 0 ? unambiguous : any ? kDisputed + static_cast<char32_t>(e) : kNoCharacter;
      t.letter[static_cast<std::size_t>(e)][i] = LetterOfByte(charset, byte) >= 0;
    }
  }
  for (int r = 0; r < t.readings; ++r)
    for (std::size_t i = 0; i < 128; ++i) {
      const unsigned cls = t.symbol[static_cast<std::size_t>(r)][i + 0x80] & 63u;
      if (((model::kModelSpoilerClasses >> cls) & 1u) == 0) continue;
      for (int e = 0; e < kModelled; ++e)
        if (e != t.entry_of[static_cast<std::size_t>(r)] && t.letter[static_cast<std::size_t>(e)][i])
          t.spoiled[static_cast<std::size_t>(e)][i] = true;
    }
  return t;
}

// Built when the program starts: GCC cannot evaluate the code-page lookups
// at compile time when built with the sanitizers.
const EntryTables kTables = MakeEntryTables();

constexpr unsigned kSentenceEndClass = model::kModelAsciiClass[static_cast<unsigned char>('.')] & 63u;
constexpr unsigned kBlankClass = model::kModelAsciiClass[static_cast<unsigned char>(' ')] & 63u;
constexpr unsigned kAfterSentenceEnd = 4;  // the case table's row for a blank after ".", "!" or "?"

// The cost of c after b, which follows a (a's symbol matters only to say
// whether b is a blank after a sentence's end).
inline std::int64_t PairCost(unsigned a, unsigned b, unsigned c) {
  const unsigned row = (b & 63u) == kBlankClass && (a & 63u) == kSentenceEndClass ? kAfterSentenceEnd : b >> 6;
  return static_cast<std::int64_t>(model::kModelPairCost[b & 63u][c & 63u]) + model::kModelCaseCost[row][c >> 6];
}

// Where the triples of each class pair (a, b) start in kModelTriples.
constexpr int kClassPairs = model::kModelClasses * model::kModelClasses;

constexpr std::array<std::uint16_t, kClassPairs + 1> MakeTripleIndex() {
  std::array<std::uint16_t, kClassPairs + 1> start{};
  for (unsigned entry : model::kModelTriples) ++start[(entry >> 8) / model::kModelClasses + 1];
  for (int i = 0; i < kClassPairs; ++i) start[static_cast<std::size_t>(i + 1)] += start[static_cast<std::size_t>(i)];
  return start;
}

constexpr std::array<std::uint16_t, kClassPairs + 1> kTripleStart = MakeTripleIndex();

// The triples take a line break at either end for a space.
constexpr unsigned kLineClass = kTextEnd & 63u;
constexpr unsigned kSpaceClass = model::kModelAsciiClass[static_cast<unsigned char>(' ')] & 63u;

inline unsigned Blank(unsigned symbol) { return (symbol & 63u) == kLineClass ? kSpaceClass : symbol & 63u; }

// The correction of the pair (b, c) when a comes before it.
inline std::int64_t TripleCost(unsigned a, unsigned b, unsigned c) {
  const unsigned pair = Blank(a) * model::kModelClasses + (b & 63u);
  const unsigned last = Blank(c);
  for (unsigned i = kTripleStart[pair]; i < kTripleStart[pair + 1]; ++i)
    if ((model::kModelTriples[i] >> 8) % model::kModelClasses == last)
      return static_cast<signed char>(model::kModelTriples[i] & 0xFFu);
  return 0;
}

// 1..26 for an ASCII letter, 0 for any other byte.
inline int AsciiLetter(unsigned byte) {
  const unsigned l = (byte | 0x20u) - 'a';
  return byte < 0x80 && l < 26 ? static_cast<int>(l) + 1 : 0;
}

inline int WordBucket(int score) {
  constexpr int w = model::kModelWordBucketWidth;
  const int q = score >= 0 ? score / w : -((-score + w - 1) / w);
  return std::clamp(q + model::kModelWordBuckets / 2, 0, model::kModelWordBuckets - 1);
}

inline std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Before the text's first byte: its start (-1), which reads as a line break,
// and before that nothing.
constexpr int kNoByte = -2;

// The model checks for a decisive lead every kStep bytes of the text; a lead
// of 256 bits (odds of 2^256 for the leader) ends its reading.
constexpr std::uint64_t kStep = 4096;
constexpr std::int64_t kDecisiveLead = 256 * model::kModelCostScale;

using ByteSet = std::array<std::uint64_t, 2>;  // bytes 0x80..0xFF

bool Has(const ByteSet& set, std::size_t i) { return ((set[i >> 6] >> (i & 63)) & 1u) != 0; }

// Readings a and b give every byte of present the same symbol: their costs
// stay level over those bytes.
bool SymbolsAlike(int a, int b, const ByteSet& present) {
  for (std::size_t i = 0; i < 128; ++i)
    if (Has(present, i) &&
        kTables.symbol[static_cast<std::size_t>(a)][i + 0x80] != kTables.symbol[static_cast<std::size_t>(b)][i + 0x80])
      return false;
  return true;
}

bool ReadAlike(int a, int b, const ByteSet& present) {
  for (std::size_t i = 0; i < 128; ++i)
    if (Has(present, i) && kTables.reading[static_cast<std::size_t>(a)][i] != kTables.reading[static_cast<std::size_t>(b)][i])
      return false;
  return true;
}

// Every byte of present is a letter of entry e that no other entry reads as a sign.
bool ExplainedByLetters(int e, const ByteSet& present) {
  for (std::size_t i = 0; i < 128; ++i)
    if (Has(present, i) && (!kTables.letter[static_cast<std::size_t>(e)][i] || kTables.spoiled[static_cast<std::size_t>(e)][i]))
      return false;
  return true;
}

int SlotOf(int charset) {
  for (int e = 0; e < kModelled; ++e)
    if (kModelledCharsets[e] == charset) return e;
  return -1;
}

}  // namespace

struct CharsetDetector::Decision {
  int charset = kAscii;
  DetectionRule rule = DetectionRule::kNoHighByte;
  std::array<std::int64_t, kModelled> cost{};
  int runner_up = -1;  // a charset index
  std::int64_t margin = 0;
};

bool IsWellFormedUtf8(ByteSpan text) {
  std::size_t tail = 0;
  return kernels::Active().validate_utf8(text.data(), text.size(), &tail) && tail == text.size();
}

void Utf8Start::Feed(ByteSpan piece) {
  const unsigned char* p = piece.data();
  const std::size_t n = piece.size();
  std::size_t i = 0;
  while (state_ == kOpen && i < n) {
    if (needed_ == 0) {
      // ASCII runs a word at a time: texts may open with a long one.
      while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if ((word & 0x8080808080808080ULL) != 0) break;
        i += 8;
      }
      while (i < n && p[i] < 0x80) ++i;
      if (i == n) return;
      const unsigned char b = p[i++];
      const std::size_t length = kernels::SequenceLength(b);
      if (length == 0) {
        state_ = kNo;
        return;
      }
      needed_ = static_cast<int>(length) - 1;
      low_ = kernels::SecondLow(b);
      high_ = kernels::SecondHigh(b);
      continue;
    }
    const unsigned char b = p[i++];
    if (b < low_ || b > high_) {
      state_ = kNo;
      return;
    }
    low_ = 0x80;
    high_ = 0xBF;
    if (--needed_ == 0 && ++sequences_ == kUtf8StartSequences) state_ = kYes;
  }
}

void Utf8Check::Feed(ByteSpan piece) {
  if (!valid_ || piece.empty()) return;
  const unsigned char* data = piece.data();
  std::size_t size = piece.size();
  const auto validate = kernels::Active().validate_utf8;
  std::size_t tail = 0;
  if (pending_size_ > 0) {
    // The cut sequence with the bytes that may complete it (it needs at most three).
    unsigned char joined[sizeof pending_ + 3];
    const std::size_t take = std::min<std::size_t>(size, 3);
    std::memcpy(joined, pending_, pending_size_);
    std::memcpy(joined + pending_size_, data, take);
    const std::size_t joined_size = pending_size_ + take;
    if (!validate(joined, joined_size, &tail)) {
      valid_ = false;
      return;
    }
    if (tail == 0) {  // still cut: this whole piece went into it
      std::memcpy(pending_, joined, joined_size);
      pending_size_ = joined_size;
      return;
    }
    data += tail - pending_size_;
    size -= tail - pending_size_;
    pending_size_ = 0;
  }
  if (!validate(data, size, &tail)) {
    valid_ = false;
    return;
  }
  pending_size_ = size - tail;
  std::memcpy(pending_, data + tail, pending_size_);
}

// The validator leaves a sequence cut by a piece's end unchecked till the
// rest comes: at the text's end it is checked here.
std::size_t Utf8Check::cut_bytes() const {
  if (!valid_ || pending_size_ == 0) return 0;
  const unsigned char lead = pending_[0];
  if (kernels::SequenceLength(lead) <= pending_size_) return 0;
  if (pending_size_ >= 2 && (pending_[1] < kernels::SecondLow(lead) || pending_[1] > kernels::SecondHigh(lead))) return 0;
  if (pending_size_ >= 3 && (pending_[2] & 0xC0) != 0x80) return 0;
  return pending_size_;
}

// Adds the cost of every character pair and triple of data[0, size) that
// touches a byte of 0x80 and above, those reaching back before data[0]
// included: each is counted when its last character arrives, so the sums do
// not depend on where pieces end. Words of eight bytes without a high byte,
// and not following one, cost one test.
// The cost of the word around a high byte, once the ASCII letters after it
// have ended (or the text has).
void CharsetDetector::CloseWord(bool at_boundary) {
  word_open_ = false;
  if (at_boundary && word_last_ != 0) word_score_ += model::kModelWordPair[word_last_][0];
  const bool letters = word_any_ || word_last_ != 0;
  const int bucket = WordBucket(word_score_);
  const std::size_t kind = !letters ? 0 : bucket < model::kModelTextWordSplit ? 1 : 2;
  for (int r = 0; r < kTables.readings; ++r) {
    if (((active_ >> r) & 1u) == 0) continue;
    const int group = model::kModelWordGroup[kTables.symbol[static_cast<std::size_t>(r)][word_byte_] & 63u];
    if (word_in_window_) ++text_groups_[static_cast<std::size_t>(r)][kind][static_cast<std::size_t>(group)];
    if (letters) cost_[static_cast<std::size_t>(r)] += model::kModelWordCost[bucket][group];
  }
}

// Reads the ASCII letters of data[from, size) into the open word; closes it
// where they end.
void CharsetDetector::ExtendWord(const unsigned char* data, std::size_t from, std::size_t size) {
  for (std::size_t j = from; j < size; ++j) {
    const int letter = AsciiLetter(data[j]);
    if (letter == 0 || word_letters_ == model::kModelWordLetters) {
      CloseWord(letter == 0 && word_letters_ < model::kModelWordLetters && data[j] < 0x80);
      return;
    }
    if (word_last_ != 0) word_score_ += model::kModelWordPair[word_last_][letter];
    word_last_ = letter;
    ++word_letters_;
  }
}

// Opens the word around the high byte data[k]: scores the ASCII letters
// before it (into the bytes of earlier pieces) and reads those after it.
void CharsetDetector::OpenWord(const unsigned char* data, std::size_t k, std::size_t size) {
  word_open_ = true;
  word_in_window_ = position_ + k < static_cast<std::uint64_t>(model::kModelTextWindow);
  word_byte_ = data[k];
  word_score_ = 0;
  word_letters_ = 0;
  word_last_ = 0;
  const auto before = [&](std::size_t back) -> int {  // the byte `back` before data[k]; -1 at the text's start
    if (back <= k) return data[k - back];
    const std::size_t t = back - k;
    return t <= tail_size_ ? tail_[tail_size_ - t] : -1;
  };
  int next = 0;  // the letter after the one being read
  int count = 0;
  std::size_t back = 1;
  for (; count < model::kModelWordLetters; ++back, ++count) {
    const int byte = before(back);
    const int letter = byte < 0 ? 0 : AsciiLetter(static_cast<unsigned>(byte));
    if (letter == 0) {
      if (count > 0 && byte < 0x80) word_score_ += model::kModelWordPair[0][next];
      break;
    }
    if (next != 0) word_score_ += model::kModelWordPair[letter][next];
    next = letter;
  }
  word_any_ = count > 0;
  ExtendWord(data, k + 1, size);
}

// Scores the ASCII letter pairs of the text's first kModelTextWindow bytes.
void CharsetDetector::ScoreText(const unsigned char* data, std::size_t size) {
  const auto window = static_cast<std::uint64_t>(model::kModelTextWindow);
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, window - text_read_));
  for (std::size_t j = 0; j < n; ++j) {
    const int letter = AsciiLetter(data[j]);
    if (letter != 0 ? text_last_ != 0 || text_after_ascii_ : text_last_ != 0 && data[j] < 0x80) {
      text_score_ += model::kModelWordPair[text_last_][letter];
      ++text_pairs_;
    }
    text_last_ = letter;
    text_after_ascii_ = data[j] < 0x80;
  }
  text_read_ += n;
}

// Each reading's cost so far with what the text's score makes of the high
// bytes of the window, by the kind of word each stands in. The score settles
// once the window is read, before the first look for a decisive lead.
std::array<std::int64_t, CharsetDetector::kMaxReadings> CharsetDetector::Totals() const {
  std::array<std::int64_t, kMaxReadings> total = cost_;
  int score = text_score_;
  int pairs = text_pairs_;
  if (text_last_ != 0 && text_read_ < static_cast<std::uint64_t>(model::kModelTextWindow)) {  // ends a word
    score += model::kModelWordPair[text_last_][0];
    ++pairs;
  }
  if (pairs < model::kModelTextMinPairs) return total;
  const int d = pairs * model::kModelTextBucketWidth;
  const int q = score >= 0 ? score / d : -((-score + d - 1) / d);
  const auto& costs =
      model::kModelTextCost[std::clamp(q + model::kModelTextBuckets / 2, 0, model::kModelTextBuckets - 1)];
  for (int r = 0; r < kTables.readings; ++r) {
    const auto& groups = text_groups_[static_cast<std::size_t>(r)];
    for (std::size_t kind = 0; kind < 3; ++kind)
      for (int g = 0; g < model::kModelWordGroups; ++g)
        total[static_cast<std::size_t>(r)] += groups[kind][static_cast<std::size_t>(g)] * costs[kind][g];
  }
  return total;
}

void CharsetDetector::ReadModel(const unsigned char* data, std::size_t size) {
  if (word_open_) ExtendWord(data, 0, size);
  const auto visit = [&](std::size_t k) {
    const unsigned char c = data[k];
    const int b = k > 0 ? data[k - 1] : last_byte_;
    const int a = k > 1 ? data[k - 2] : k == 1 ? last_byte_ : byte_before_last_;
    if (c >= 0x80) {
      seen_[(c - 0x80u) >> 6] |= std::uint64_t{1} << ((c - 0x80u) & 63u);
      OpenWord(data, k, size);
    }
    const bool pair = c >= 0x80 || b >= 0x80;
    for (int r = 0; r < kTables.readings; ++r) {
      if (((active_ >> r) & 1u) == 0) continue;
      const auto& symbols = kTables.symbol[static_cast<std::size_t>(r)];
      const unsigned sb = b < 0 ? kTextEnd : symbols[static_cast<std::size_t>(b)];
      const unsigned sa = a < 0 ? kTextEnd : symbols[static_cast<std::size_t>(a)];  // kNoByte too
      std::int64_t cost = pair ? PairCost(sa, sb, symbols[c]) : 0;
      if (a != kNoByte) cost += TripleCost(sa, sb, symbols[c]);
      cost_[static_cast<std::size_t>(r)] += cost;
    }
  };
  bool high1 = last_byte_ >= 0x80;          // the byte before the word
  bool high2 = byte_before_last_ >= 0x80;   // the one before that
  std::size_t k = 0;
  for (; k + 8 <= size; k += 8) {
    const std::uint64_t high = Load64(data + k) & kHighBits;
    std::uint64_t marks = high | (high << 8) | (high << 16) | (high1 ? 0x8080u : 0u) | (high2 ? 0x80u : 0u);
    while (marks != 0) {
      visit(k + static_cast<std::size_t>(__builtin_ctzll(marks) >> 3));
      marks &= marks - 1;
    }
    high2 = data[k + 6] >= 0x80;
    high1 = data[k + 7] >= 0x80;
  }
  for (; k < size; ++k) {
    if (data[k] >= 0x80 || high1 || high2) visit(k);
    high2 = high1;
    high1 = data[k] >= 0x80;
  }
}

unsigned CharsetDetector::AllReadings() { return (1u << kTables.readings) - 1; }

int CharsetDetector::BestActive(const std::array<std::int64_t, kMaxReadings>& total) const {
  int best = -1;
  for (int e = 0; e < kTables.readings; ++e)
    if (((active_ >> e) & 1u) != 0 &&
        (best < 0 || total[static_cast<std::size_t>(e)] < total[static_cast<std::size_t>(best)]))
      best = e;
  return best;
}

// A reading kDecisiveLead behind the best is dropped for good: it trails by
// at least that much from then on. Reading ends when one is left. When those
// left have read every high byte so far alike, their costs are equal and stay
// so until a byte they read differently: reading pauses until one comes.
void CharsetDetector::CheckLead() {
  const std::array<std::int64_t, kMaxReadings> total = Totals();
  const int best = BestActive(total);
  for (int e = 0; e < kTables.readings; ++e) {
    const std::int64_t behind = total[static_cast<std::size_t>(e)] - total[static_cast<std::size_t>(best)];
    if (((active_ >> e) & 1u) != 0 && behind >= kDecisiveLead) {
      active_ &= ~(1u << e);
      behind_[static_cast<std::size_t>(e)] = behind;
    }
  }
  if ((active_ & (active_ - 1)) == 0) {
    model_done_ = true;
    return;
  }
  for (int e = 0; e < kTables.readings; ++e)
    if (((active_ >> e) & 1u) != 0 && !SymbolsAlike(best, e, seen_)) return;
  Pause();
}

void CharsetDetector::Pause() {
  paused_ = true;
  word_open_ = false;  // the readings left read its byte alike
  split_ = {};
  const int first = BestActive(Totals());
  for (std::size_t i = 0; i < 128; ++i)
    for (int e = 0; e < kTables.readings; ++e)
      if (((active_ >> e) & 1u) != 0 &&
          kTables.symbol[static_cast<std::size_t>(e)][i + 0x80] != kTables.symbol[static_cast<std::size_t>(first)][i + 0x80])
        split_[i] = true;
}

// Where in data[0, size) the first byte is that the readings left read
// differently; size when there is none. The counts tell at once whether
// such a byte came at all.
std::size_t CharsetDetector::FindSplit(const unsigned char* data, std::size_t size) const {
  bool any = false;
  for (std::size_t i = 0; i < 128 && !any; ++i) any = split_[i] && counts_[i + 0x80] != 0;
  if (!any) return size;
  std::size_t k = 0;
  for (; k + 8 <= size && (Load64(data + k) & kHighBits) == 0; k += 8) {
  }
  for (; k < size; ++k)
    if (data[k] >= 0x80 && split_[data[k] - 0x80u]) return k;
  return size;
}

void CharsetDetector::Feed(ByteSpan piece) {
  if (piece.empty()) return;
  const unsigned char* data = piece.data();
  const std::size_t size = piece.size();
  for (std::size_t i = 0; head_size_ < 3 && i < size; ++i) head_[head_size_++] = data[i];
  if (last_byte_ >= 0 && LetterOfPair(static_cast<unsigned char>(last_byte_), data[0]) >= 0) ++pairs_;
  kernels::Active().count_high_bytes(data, size, counts_.data(), pairs_);
  utf8_.Feed(piece);
  if (utf8_start_.state() == Utf8Start::kOpen) {
    // A piece of ASCII alone (and no sequence left open) changes nothing: not scanned.
    const std::int64_t high = HighBytes();
    if (high != high_seen_ || utf8_start_.open_sequence()) utf8_start_.Feed(piece);
    high_seen_ = high;
  }
  if (text_read_ < static_cast<std::uint64_t>(model::kModelTextWindow)) ScoreText(data, size);
  // The model reads up to each checkpoint, then looks for a decisive lead;
  // paused, it skips to the next byte that splits the readings left (the
  // checkpoints it passes would find things as they are).
  std::size_t done = 0;
  while (done < size && !model_done_) {
    if (paused_) {
      const std::size_t skip = FindSplit(data + done, size - done);
      if (skip > 0) Remember(data + done, skip);
      position_ += skip;
      done += skip;
      if (done == size) break;
      paused_ = false;
    }
    const std::uint64_t checkpoint = (position_ / kStep + 1) * kStep;
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, checkpoint - position_));
    ReadModel(data + done, length);
    Remember(data + done, length);
    position_ += length;
    done += length;
    if (position_ == checkpoint) CheckLead();
  }
  if (done < size) Remember(data + done, size - done);
}

void CharsetDetector::Remember(const unsigned char* data, std::size_t size) {
  byte_before_last_ = size > 1 ? data[size - 2] : last_byte_;
  last_byte_ = data[size - 1];
  const std::size_t keep = std::min(size, tail_.size());
  const std::size_t old = std::min(tail_size_, tail_.size() - keep);
  std::memmove(tail_.data(), tail_.data() + tail_size_ - old, old);
  std::memcpy(tail_.data() + old, data + size - keep, keep);
  tail_size_ = old + keep;
}

CharsetScores CharsetDetector::Scores() const {
  CharsetScores scores;
  for (std::size_t i = 0; i < 128; ++i) {
    const std::int64_t count = counts_[i + 0x80];
    if (count == 0) continue;
    for (int e = 0; e < kModelled; ++e)
      if (kTables.letter[static_cast<std::size_t>(e)][i])
        scores.score[static_cast<std::size_t>(kModelledCharsets[e])] += count;
  }
  scores.score[kUtf8] = pairs_;
  return scores;
}

CharsetDetector::Decision CharsetDetector::Decide() const {
  Decision d;
  // The model's sums, with the pair of the last byte and the text's end.
  std::array<std::int64_t, kMaxReadings> cost;
  if (word_open_ && !model_done_ && !paused_) {
    CharsetDetector closed = *this;
    closed.CloseWord(word_letters_ < model::kModelWordLetters);
    cost = closed.Totals();
  } else {
    cost = Totals();
  }
  if (!model_done_ && !paused_ && last_byte_ >= 0)
    for (int e = 0; e < kTables.readings; ++e) {
      if (((active_ >> e) & 1u) == 0) continue;
      const auto& symbols = kTables.symbol[static_cast<std::size_t>(e)];
      const unsigned last = symbols[static_cast<std::size_t>(last_byte_)];
      const unsigned before = byte_before_last_ < 0 ? kTextEnd : symbols[static_cast<std::size_t>(byte_before_last_)];
      auto& sum = cost[static_cast<std::size_t>(e)];
      if (last_byte_ >= 0x80) sum += PairCost(before, last, kTextEnd);
      if (last_byte_ >= 0x80 || byte_before_last_ >= 0x80) sum += TripleCost(before, last, kTextEnd);
    }
  // A dropped reading trails the best one left by what it trailed by then.
  int leader = -1;
  for (int e = 0; e < kTables.readings; ++e)
    if (((active_ >> e) & 1u) != 0 &&
        (leader < 0 || cost[static_cast<std::size_t>(e)] < cost[static_cast<std::size_t>(leader)]))
      leader = e;
  for (int e = 0; e < kTables.readings; ++e)
    if (((active_ >> e) & 1u) == 0)
      cost[static_cast<std::size_t>(e)] = cost[static_cast<std::size_t>(leader)] + behind_[static_cast<std::size_t>(e)];
  // An entry is as plausible as its best reading.
  d.cost.fill(std::numeric_limits<std::int64_t>::max());
  for (int r = 0; r < kTables.readings; ++r) {
    auto& entry = d.cost[static_cast<std::size_t>(kTables.entry_of[static_cast<std::size_t>(r)])];
    entry = std::min(entry, cost[static_cast<std::size_t>(r)]);
  }

  const ByteSet present = Present();
  if (HasByteOrderMark()) {
    d.charset = kUtf8Bom;
    d.rule = DetectionRule::kByteOrderMark;
    return d;
  }
  if (present == ByteSet{}) return d;
  if (WellFormedUtf8()) {
    d.charset = kUtf8;
    d.rule = DetectionRule::kUtf8;
    return d;
  }
  if (utf8_start_.state() == Utf8Start::kYes) {
    d.charset = kUtf8;
    d.rule = DetectionRule::kUtf8Start;
    return d;
  }
  // Cut in its last character, after a whole one: all bytes of the cut
  // sequence are high, so more high bytes than those means a whole one.
  if (const std::size_t cut = utf8_.cut_bytes(); cut > 0 && HighBytes() > static_cast<std::int64_t>(cut)) {
    d.charset = kUtf8;
    d.rule = DetectionRule::kUtf8CutAtEnd;
    return d;
  }

  // Rule 2: a unique winner of the letter count that explains every high
  // byte as one of its letters, none of which another entry reads as a sign.
  const CharsetScores scores = Scores();
  int winner = kAscii;
  bool unique = false;
  for (int r = 1; r < kCharsetCount; ++r) {
    if (scores.score[static_cast<std::size_t>(r)] > scores.score[static_cast<std::size_t>(winner)]) {
      winner = r;
      unique = true;
    } else if (scores.score[static_cast<std::size_t>(r)] == scores.score[static_cast<std::size_t>(winner)]) {
      unique = false;
    }
  }
  const int winner_slot = SlotOf(winner);
  if (unique && winner_slot >= 0) {
    if (ExplainedByLetters(winner_slot, present)) {
      d.charset = winner;
      d.rule = DetectionRule::kLetters;
    }
  }

  // Rules 3 and 4: the most plausible reading, the lowest index among the
  // entries that read the text as it does; the runner-up reads it otherwise.
  // An exact tie goes to the reading with more letters: the letter count
  // is the first measure of a reading, the model only the second.
  int best = 0;
  for (int e = 1; e < kModelled; ++e) {
    const auto here = d.cost[static_cast<std::size_t>(e)], best_cost = d.cost[static_cast<std::size_t>(best)];
    if (here < best_cost ||
        (here == best_cost && scores.score[static_cast<std::size_t>(kModelledCharsets[e])] >
                                  scores.score[static_cast<std::size_t>(kModelledCharsets[best])]))
      best = e;
  }
  if (d.rule != DetectionRule::kLetters) {
    int lowest = best;
    for (int e = 0; e < best; ++e)
      if (ReadAlike(e, best, present)) {
        lowest = e;
        break;
      }
    d.charset = kModelledCharsets[lowest];
    d.rule = DetectionRule::kModel;
  }
  const int chosen = SlotOf(d.charset);
  int runner = -1;
  for (int e = 0; e < kModelled; ++e)
    if (!ReadAlike(e, chosen, present) &&
        (runner < 0 || d.cost[static_cast<std::size_t>(e)] < d.cost[static_cast<std::size_t>(runner)]))
      runner = e;
  if (runner >= 0) {
    d.runner_up = kModelledCharsets[runner];
    d.margin = d.cost[static_cast<std::size_t>(runner)] - d.cost[static_cast<std::size_t>(chosen)];
  }
  return d;
}

int CharsetDetector::Result() const { return Decide().charset; }

bool CharsetDetector::HasByteOrderMark() const {
  return head_size_ == 3 && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF;
}

std::int64_t CharsetDetector::HighBytes() const {
  std::int64_t high = 0;
  for (std::size_t b = 0x80; b < 0x100; ++b) high += counts_[b];
  return high;
}

ByteSet CharsetDetector::Present() const {
  ByteSet present{};
  for (std::size_t i = 0; i < 128; ++i)
    if (counts_[i + 0x80] != 0) present[i >> 6] |= std::uint64_t{1} << (i & 63);
  return present;
}

// Each step of Decide, with what more text can and cannot do to it: the
// byte order mark is the first three bytes; ill-formed UTF-8 stays so; a
// dropped reading trails for good, so once the readings left belong to one
// entry it is the model's choice, by a margin of kDecisiveLead at least,
// which is never ambiguous; the set of high bytes only grows, so an entry
// that cannot explain them by its letters, or reads one of them unlike
// another entry, never will.
static_assert(kDecisiveLead >= kAmbiguousMargin * model::kModelCostScale);

bool CharsetDetector::Settled() const {
  if (head_size_ < 3) return false;
  if (HasByteOrderMark()) return true;
  // A text that starts as UTF-8 stays UTF-8, well-formed to its end or not.
  if (utf8_start_.state() == Utf8Start::kYes) return true;
  if (utf8_.Valid()) return false;
  // The readings still read belong to one entry (two code pages that read
  // this text alike stay, however far the others trail).
  const int best = kTables.entry_of[static_cast<std::size_t>(BestActive(Totals()))];
  for (int r = 0; r < kTables.readings; ++r)
    if (((active_ >> r) & 1u) != 0 && kTables.entry_of[static_cast<std::size_t>(r)] != best) return false;
  const ByteSet present = Present();
  for (int e = 0; e < best; ++e)
    if (ReadAlike(e, best, present)) return false;  // rule 4 could still name e
  // Rule 2 may name the model's choice, or nothing; never another entry.
  for (int e = 0; e < kModelled; ++e)
    if (e != best && ExplainedByLetters(e, present)) return false;
  return true;
}

DetectionReport CharsetDetector::Report() const {
  const Decision d = Decide();
  const CharsetScores scores = Scores();
  DetectionReport report;
  report.charset = d.charset;
  report.rule = d.rule;
  for (int charset = 1; charset < kCharsetCount; ++charset) {
    if (charset == kUtf8Bom) continue;
    CandidateReading candidate;
    candidate.charset = charset;
    candidate.letters = scores.score[static_cast<std::size_t>(charset)];
    const int slot = SlotOf(charset);
    if (slot >= 0)
      candidate.plausibility = -static_cast<double>(d.cost[static_cast<std::size_t>(slot)]) / model::kModelCostScale;
    report.candidates.push_back(candidate);
  }
  report.runner_up = d.runner_up;
  report.margin = static_cast<double>(d.margin) / model::kModelCostScale;
  report.ambiguous = d.rule == DetectionRule::kModel && d.runner_up >= 0 && report.margin < kAmbiguousMargin;
  return report;
}

CharsetScores ScoreCharsets(ByteSpan text) {
  CharsetDetector detector;
  detector.Feed(text);
  return detector.Scores();
}

int DetectCharset(ByteSpan text) {
  CharsetDetector detector;
  detector.Feed(text);
  return detector.Result();
}

DetectionReport DescribeDetection(ByteSpan text) {
  CharsetDetector detector;
  detector.Feed(text);
  return detector.Report();
}

}  // namespace quillmark
