// Output file auto-naming: the output name proposed beside the input file by
// the scheme chosen in the auto-naming list, and what choosing a scheme does
// to the output encoding when the eFormFiller scheme is offered.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace quillmark {

// The auto-naming list; the third entry exists only in the eFormFiller mode.
inline constexpr std::array<const char*, 3> kAutoNamingEntries = {
    "filename + _out + original file extention",
    "filename + _out.txt",
    "filename + .ffdata (ABBYY eFormFiller format)",
};
inline constexpr int kFfdataScheme = 2;

// The proposed output name for scheme 0 (stem + "_out" + extension),
// 1 (stem + "_out.txt") or 2 (stem + ".ffdata"). The extension runs from the
// last "." of the last path component ("/" and "\" both separate) to the end,
// unless that dot is the component's first character; the stem is the rest,
// directory part included, so the output lies beside the input.
[[nodiscard]] std::string ProposeOutputName(const std::string& input_name, int scheme);

// What a choice in the auto-naming list changes.
struct AutoNamingOutcome {
  std::optional<std::string> output_name;  // the new output file name; none: keep the text
  int output_charset_select = 0;
  bool select_output_list = false;  // select output_charset_select in the output list
  int autofilenaming_charset_select = -1;
};

// The auto-naming list's change with `selected_index` (-1: no selection) out
// of `entry_count` entries: an empty input name empties the output name; with
// three entries the ffdata scheme moves the output to UTF-8 (7) and the other
// two move it from UTF-8 back to UTF-8 with byte order mark (6).
[[nodiscard]] AutoNamingOutcome AutoNaming(const std::string& input_name, int selected_index, int entry_count,
                                           int output_charset_select);

}  // namespace quillmark
