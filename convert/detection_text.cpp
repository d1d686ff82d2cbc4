/*
 * Turns a detection into text for the user: a plain line, an indented report or a JSON object. The
 * report opens with the plain line, and both longer forms take rule names and rounded numbers from
 * the same helpers. The functions only build and return strings; output is left to the caller.
 */
#include "detection_text.h"

#include <algorithm>
#include <cstdio>

#include "charset_table.h"
#include "io_error.h"

namespace quillmark {
namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// rule added without a name.
const char* RuleName(DetectionRule rule) {
  switch (rule) {
    case DetectionRule::kByteOrderMark:
      return "byte order mark";
    case DetectionRule::kUtf8:
      return "well-formed UTF-8";
    case DetectionRule::kUtf8Start:
      return "UTF-8 from its start, ill-formed later";
    case DetectionRule::kUtf8CutAtEnd:
      return "UTF-8, its last character cut off";
    case DetectionRule::kNoHighByte:
      return "no byte above 0x7F";
    case DetectionRule::kLetters:
      return "letter count";
    case DetectionRule::kModel:
      return "model of Lithuanian text";
  }
  return "";
}

// Rounds to two decimals: 3.14159 gives 3.14, and 2 gives 2.00.
std::string Bits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A JSON string: quotes, backslashes and controls escaped, and whatever is
// no UTF-8 replaced, so the line always parses.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    // Unsigned, since where char is signed a byte from 0x80 up would be negative and pass for a
    // control below 0x20.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // The lead byte gives the expected length; 0x80 to 0xC1 start no sequence and give 0. The
      // span is clipped at the end of the string, so a path ending in 0xC4 leaves 1 byte where 2
      // are needed and fails the size test.
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
      const ByteSpan rest(reinterpret_cast<const unsigned char*>(s.data()) + i,
                          std::min(length, s.size() - i));
      if (length != 0 && rest.size() == length && IsWellFormedUtf8(rest)) {
        out.append(s, i, length);
        i += length;
      } else {
        out += "\\uFFFD";
        // Skips one byte only, so the next is judged afresh: E2 82 41 gives two replacements, then
        // A.
        ++i;
      }
    }
  }
  return out + "\"";
}

}  // namespace

std::string DetectionLine(const std::string& path, int charset) {
  return ShownPath(path) + ": " + std::to_string(charset) + ' ' + CharsetEntryText(charset) + '\n';
}

std::string DetectionVerboseText(const std::string& path, const DetectionReport& report) {
  std::string text = DetectionLine(path, report.charset);
  text += std::string("  rule: ") + RuleName(report.rule) + '\n';
  for (const CandidateReading& c : report.candidates) {
    text += "  " + std::to_string(c.charset) + " letters " + std::to_string(c.letters);
    if (c.plausibility) text += " plausibility " + Bits(*c.plausibility);
    text += '\n';
  }
  if (report.ambiguous)
    text += "  ambiguous; also possible: " + std::to_string(report.runner_up) + ' ' +
            CharsetEntryText(report.runner_up) + " (" + Bits(report.margin) + " bits less plausible)\n";
  return text;
}

std::string DetectionJsonLine(const std::string& path, const DetectionReport& report) {
  // A negative runner_up becomes a bare null, not a quoted string.
  std::string line = "{\"file\":" + JsonString(path) + ",\"charset\":" + std::to_string(report.charset) +
                     ",\"entry\":" + JsonString(CharsetEntryText(report.charset)) + ",\"rule\":" +
                     JsonString(RuleName(report.rule)) + ",\"ambiguous\":" + (report.ambiguous ? "true" : "false") +
                     ",\"runner_up\":" + (report.runner_up < 0 ? "null" : std::to_string(report.runner_up)) +
                     ",\"margin\":" + Bits(report.margin) + ",\"candidates\":[";
  for (std::size_t i = 0; i < report.candidates.size(); ++i) {
    const CandidateReading& c = report.candidates[i];
    // The comma goes before later candidates only, so an empty list gives [].
    if (i > 0) line += ',';
    line += "{\"charset\":" + std::to_string(c.charset) + ",\"letters\":" + std::to_string(c.letters) +
            ",\"plausibility\":" + (c.plausibility ? Bits(*c.plausibility) : "null") + '}';
  }
  return line + "]}\n";
}

}  // namespace quillmark
