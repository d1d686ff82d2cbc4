// File name masks of the batch run: "*." followed by an extension entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// A compiled mask. In the mask "*" stands for any run of characters (also
// none), "?" for exactly one character, and "[" opens a set of characters that
// the next "]" closes. A set lists characters and ranges such as "a-z"; a "-"
// first or last in the set stands for itself, and so do "*", "?", "!", "^" and
// "[" inside a set (there is no negation and no escape). Every other character
// stands for itself.
//
// Matching ignores letter case: both sides are lower-cased, ASCII and the
// common European letters of UTF-8 (Lithuanian, Latin-1, Latin Extended-A,
// basic Greek and Cyrillic). Names are bytes: a valid UTF-8 sequence counts as
// one character, and every byte that is not part of one counts as a character
// of its own, so a name that is not valid UTF-8 still matches by its bytes.
class FileMask {
 public:
  // A mask that cannot be compiled: an unclosed "[", an empty set "[]" or a
  // range written backwards ("z-a"). `error` says which, in words for the user.
  [[nodiscard]] static std::optional<FileMask> Compile(const std::string& mask, std::string* error = nullptr);

  [[nodiscard]] bool Matches(const std::string& name) const;
  // The same for a name already passed through LowerCaseCharacters.
  [[nodiscard]] bool Matches(const std::u32string& lower_name) const;

 private:
  struct Range {
    char32_t low;
    char32_t high;
  };
  struct Token {
    enum Kind : std::uint8_t { kChar, kAnyOne, kAnyRun, kSet } kind;
    char32_t c = 0;               // kChar
    std::size_t first_range = 0;  // kSet: ranges_[first_range, first_range + range_count)
    std::size_t range_count = 0;
  };

  [[nodiscard]] bool MatchesToken(const Token& token, char32_t c) const;

  std::vector<Token> tokens_;
  std::vector<Range> ranges_;
};

// "*." followed by the entry, as typed.
[[nodiscard]] std::string MaskForEntry(const std::string& entry);

// Decodes `text` into lower-cased characters: a valid UTF-8 sequence gives its
// code point, any other byte b gives 0xDC00 + b (a value no valid sequence gives).
[[nodiscard]] std::u32string LowerCaseCharacters(const std::string& text);

}  // namespace quillmark
