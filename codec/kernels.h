// The inner loops of conversion and detection, one set per instruction set.
// Each works on a block in memory; the streaming around them lives in
// transcode.cpp and detection.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "codepages.h"

namespace quillmark::kernels {

// Bytes a kernel may store past the end of what it reports as written.
constexpr std::size_t kOutSlack = 64;

// What the converting loops count.
struct Tally {
  std::int64_t letters = 0;  // letters converted
  std::int64_t dropped = 0;  // characters (or, from single-byte input, bytes) not converted
  std::int64_t ill_formed = 0;  // of those, the maximal ill-formed parts of UTF-8 input
};

// Flags of ByteTables::utf8_info beside the length in its low two bits.
constexpr unsigned char kInfoLetter = 4;
constexpr unsigned char kInfoDropped = 8;
constexpr unsigned char kInfoOther = 16;  // a byte of 0x80 and above with a character that is no letter

// Lookups for one pair of encodings, made once per conversion.
struct ByteTables {
  // Single-byte to single-byte, per input byte: the byte written; 1 in
  // `letter` for a letter of the input row; 1 in `dropped` for a byte that
  // writes nothing (`drops` is then set). A byte with a character becomes the
  // output's byte for it; one without passes unchanged, unless the output is
  // ASCII or a side names an exact code page.
  std::array<unsigned char, 256> map{};
  std::array<unsigned char, 256> letter{};
  std::array<unsigned char, 256> dropped{};
  bool drops = false;
  // Single-byte to UTF-8, per input byte: the UTF-8 bytes (first in the low
  // byte) and utf8_info, their number (0..3) | kInfoLetter | kInfoDropped |
  // kInfoOther.
  // NUL and bytes without a character write nothing and count as dropped.
  std::array<std::uint32_t, 256> utf8{};
  std::array<unsigned char, 256> utf8_info{};
  // Optional, for long texts in the portable loops: the UTF-8 of every pair
  // of bytes (MakePairTable), owned by the caller. Null: byte by byte.
  const std::uint64_t* utf8_pairs = nullptr;
  // UTF-8 to single-byte: the output row's code of every letter position,
  // and the output's characters beyond ASCII.
  std::array<unsigned char, 18> codes{};
  CharacterSet out_chars;
  bool out_exact = false;  // the output is one code page: its own dashes are kept
  int from = 0;
  int to = 0;
};

// Length of the sequence a lead byte starts, or 0 when it cannot start one.
inline std::size_t SequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;  // continuation byte without a lead, C0/C1, F5..FF
}

// The range of the byte after a lead byte: E0 needs A0.. (no overlong form),
// ED stops at 9F (no surrogate), F0 needs 90.., F4 stops at 8F (U+10FFFF).
inline unsigned char SecondLow(unsigned char lead) { return lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80; }
inline unsigned char SecondHigh(unsigned char lead) { return lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF; }

// Tables for converting `from` into `to` (charsets 0..8).
[[nodiscard]] ByteTables MakeTables(Encoding from, Encoding to);

// Entries of the pair table for ByteTables::utf8_pairs (512 KiB).
constexpr std::size_t kPairTableSize = 65536;
// Fills `pairs` with the UTF-8 of each two bytes of single-byte input under
// t (made for UTF-8 output): for the pair b0 | b1 << 8, their bytes in bits
// 0-47, then how many of them were dropped (bits 56-57), how many were
// letters (58-59) and how many bytes were written (60-62).
void MakePairTable(const ByteTables& t, std::uint64_t* pairs);

// One of the nine dash characters that become a hyphen-minus.
constexpr bool IsDash(char32_t c) { return (c >= 0x2010 && c <= 0x2015) || c == 0xFE58 || c == 0xFE63 || c == 0xFF0D; }

// The byte a character other than a letter becomes in the output, -1 when it
// is dropped: the output's byte for it; for a dash a hyphen-minus, unless the
// output is an exact code page that has the dash.
inline int OutputByte(const ByteTables& t, char32_t c) {
  const int byte = t.out_chars.Byte(c);
  if (IsDash(c) && (byte < 0 || !t.out_exact)) return '-';
  return byte;
}

struct Kernels {
  const char* name;
  // Single-byte to single-byte: writes at most n bytes.
  std::size_t (*single_to_single)(const unsigned char* in, std::size_t n, const ByteTables& t, unsigned char* out,
                                  Tally& tally);
  // Single-byte to UTF-8: writes at most 3n bytes.
  std::size_t (*single_to_utf8)(const unsigned char* in, std::size_t n, const ByteTables& t, unsigned char* out,
                                Tally& tally);
  // UTF-8 to single-byte: converts each character that starts before
  // `starts`, reading nothing at or past in[n] (starts <= n). A letter becomes
  // the row's code, a character the output holds its byte (a dash '-', see
  // OutputByte); NUL, any other character and each maximal ill-formed part
  // (the bytes a decoder replaces by one U+FFFD) are dropped, one count each.
  // A sequence cut by n waits unless `last`, when it counts as ill-formed.
  // *next: where the next character starts; less than `starts` only when a
  // cut sequence waits there. Writes at most `starts` bytes.
  std::size_t (*utf8_to_single)(const unsigned char* in, std::size_t starts, std::size_t n, bool last,
                                const ByteTables& t, unsigned char* out, Tally& tally, std::size_t* next);
  // Detection: counts[b] grows by the occurrences of each byte b >= 0x80 in
  // [0, n); pairs by the letter pairs lying wholly inside [0, n).
  void (*count_high_bytes)(const unsigned char* in, std::size_t n, std::int64_t* counts, std::int64_t& pairs);
  // Detection: whether the UTF-8 sequences of [0, n) are well-formed, a
  // sequence cut by the end left for later: *tail is where it starts (n when
  // none is cut). Nothing past in[n - 1] is read.
  bool (*validate_utf8)(const unsigned char* in, std::size_t n, std::size_t* tail);
};

// The portable loops, named "portable".
[[nodiscard]] const Kernels& Scalar();
// The vector sets of this build that the processor runs, best first: on
// x86-64 "avx512", "avx2", "sse4" as far as it has them; on 64-bit ARM "neon".
[[nodiscard]] std::span<const Kernels* const> Supported();
// The best of them, or null where there is none.
[[nodiscard]] const Kernels* Vector();
// The set a name (QUILLMARK_KERNELS) asks for: "portable" or a set of
// Supported(); null or empty for the best there is. A name this processor
// cannot run, or that names no set, gets the best there is too, and a line
// saying so in *complaint (left empty otherwise).
[[nodiscard]] const Kernels& Choose(const char* name, std::string* complaint);
// What conversion and detection use: Choose(getenv("QUILLMARK_KERNELS")),
// decided once; its complaint, if any, goes to standard error then.
[[nodiscard]] const Kernels& Active();

}  // namespace quillmark::kernels
