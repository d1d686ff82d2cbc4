#include "file_mask.h"

#include <cstddef>

namespace quillmark {
namespace {

// Stand-in for a byte that is not part of a valid UTF-8 sequence.
constexpr char32_t kLoneByteBase = 0xDC00;

// Length of the valid UTF-8 sequence at s[i], with its code point; 0 if none
// starts there (overlong forms, surrogates and values past U+10FFFF included).
std::size_t DecodeUtf8(const std::string& s, std::size_t i, char32_t& out) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  const std::size_t rest = s.size() - i;
  const auto cont = [&](std::size_t k) { return k < rest && (byte(i + k) & 0xC0) == 0x80; };
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
    out = (char32_t{b0} & 0x1F) << 6 | (byte(i + 1) & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    const char32_t c = (char32_t{b0} & 0x0F) << 12 | char32_t{byte(i + 1) & 0x3Fu} << 6 | (byte(i + 2) & 0x3F);
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    out = c;
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    const char32_t c = (char32_t{b0} & 0x07) << 18 | char32_t{byte(i + 1) & 0x3Fu} << 12 |
                       char32_t{byte(i + 2) & 0x3Fu} << 6 | (byte(i + 3) & 0x3F);
    if (c < 0x10000 || c > 0x10FFFF) return 0;
    out = c;
    return 4;
  }
  return 0;
}

// Lower case of the capitals that file names in this program's setting carry:
// ASCII, Latin-1, Latin Extended-A (all Lithuanian letters are there), basic
// Greek and Cyrillic. Anything else is left as it is.
char32_t ToLower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return 'i';  // capital I with dot above
    if (c == 0x178) return 0xFF;  // Y with diaeresis
    // Pairs of capital then small letter, even-odd in two stretches and
    // odd-even in two others; the rest has no case pair.
    if ((c <= 0x137 && c % 2 == 0) || (c >= 0x14A && c <= 0x177 && c % 2 == 0)) return c + 1;
    if ((c >= 0x139 && c <= 0x148 && c % 2 == 1) || (c >= 0x179 && c <= 0x17E && c % 2 == 1)) return c + 1;
    return c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

}  // namespace

std::u32string LowerCaseCharacters(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, i, c);
    if (length == 0) {
      out += kLoneByteBase + static_cast<unsigned char>(text[i]);
      ++i;
    } else {
      out += ToLower(c);
      i += length;
    }
  }
  return out;
}

std::string MaskForEntry(const std::string& entry) { return "*." + entry; }

std::optional<FileMask> FileMask::Compile(const std::string& mask, std::string* error) {
  const std::u32string m = LowerCaseCharacters(mask);
  FileMask result;
  auto fail = [&](const char* why) -> std::optional<FileMask> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < m.size(); ++i) {
    const char32_t c = m[i];
    if (c == U'*') {
      // A run of stars matches what one star matches.
      if (result.tokens_.empty() || result.tokens_.back().kind != Token::kAnyRun)
        result.tokens_.push_back(Token{Token::kAnyRun});
    } else if (c == U'?') {
      result.tokens_.push_back(Token{Token::kAnyOne});
    } else if (c == U'[') {
      const std::size_t close = m.find(U']', i + 1);
      if (close == std::u32string::npos) return fail("A character set opened by \"[\" is not closed by \"]\".");
      if (close == i + 1) return fail("The character set \"[]\" is empty.");
      Token set{Token::kSet};
      set.first_range = result.ranges_.size();
      for (std::size_t k = i + 1; k < close; ++k) {
        if (k + 2 < close && m[k + 1] == U'-') {
          if (m[k] > m[k + 2]) return fail("A range in a character set is written backwards.");
          result.ranges_.push_back(Range{m[k], m[k + 2]});
          k += 2;
        } else {
          result.ranges_.push_back(Range{m[k], m[k]});
        }
      }
      set.range_count = result.ranges_.size() - set.first_range;
      result.tokens_.push_back(set);
      i = close;
    } else {
      Token t{Token::kChar};
      t.c = c;
      result.tokens_.push_back(t);
    }
  }
  return result;
}

bool FileMask::MatchesToken(const Token& token, char32_t c) const {
  switch (token.kind) {
    case Token::kChar:
      return token.c == c;
    case Token::kAnyOne:
      return true;
    case Token::kSet:
      for (std::size_t r = token.first_range; r < token.first_range + token.range_count; ++r)
        if (c >= ranges_[r].low && c <= ranges_[r].high) return true;
      return false;
    case Token::kAnyRun:
      break;
  }
  return false;
}

bool FileMask::Matches(const std::string& name) const { return Matches(LowerCaseCharacters(name)); }

bool FileMask::Matches(const std::u32string& s) const {
  // Greedy match that, on a mismatch, lets the last star take one more
  // character: linear in practice, never exponential.
  std::size_t si = 0, ti = 0;
  std::size_t star_token = std::u32string::npos, star_si = 0;
  while (si < s.size()) {
    if (ti < tokens_.size() && tokens_[ti].kind == Token::kAnyRun) {
      star_token = ti++;
      star_si = si;
    } else if (ti < tokens_.size() && MatchesToken(tokens_[ti], s[si])) {
      ++ti;
      ++si;
    } else if (star_token != std::u32string::npos) {
      ti = star_token + 1;
      si = ++star_si;
    } else {
      return false;
    }
  }
  while (ti < tokens_.size() && tokens_[ti].kind == Token::kAnyRun) ++ti;
  return ti == tokens_.size();
}

}  // namespace quillmark
