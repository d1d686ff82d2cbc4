/*
 * Works out an output name and a charset selection by string and index tests alone, touching no
 * file. AutoNaming handles the list change and calls ProposeOutputName, which cuts the name where
 * ExtensionStart finds the extension.
 */
#include "auto_naming.h"

namespace quillmark {
namespace {

constexpr int kUtf8WithBom = 6;
constexpr int kUtf8 = 7;

// Where the extension starts, or npos when the last component has none.
std::size_t ExtensionStart(const std::string& name) {
  const std::size_t separator = name.find_last_of("/\\");
  const std::size_t component = separator == std::string::npos ? 0 : separator + 1;
  const std::size_t dot = name.rfind('.');
  // A dot before `component` belongs to a directory: in "a.b/c" the dot is at 1 and `component` is
  // 4, so there is no extension.
  if (dot == std::string::npos || dot <= component) return std::string::npos;
  return dot;
}

}  // namespace

std::string ProposeOutputName(const std::string& input_name, int scheme) {
  const std::size_t dot = ExtensionStart(input_name);
  // With `dot` at npos, substr takes the whole name as the stem.
  const std::string stem = input_name.substr(0, dot);
  switch (scheme) {
    case 0:
      return stem + "_out" + (dot == std::string::npos ? std::string() : input_name.substr(dot));
    case 1:
      return stem + "_out.txt";
    default:
      return stem + ".ffdata";
  }
}

AutoNamingOutcome AutoNaming(const std::string& input_name, int selected_index, int entry_count,
                             int output_charset_select) {
  AutoNamingOutcome outcome;
  const bool scheme_selected = selected_index >= 0 && selected_index <= kFfdataScheme;
  // Tested before the scheme, so an empty input never yields a bare "_out.txt".
  if (input_name.empty())
    outcome.output_name = std::string();
  else if (scheme_selected)
    outcome.output_name = ProposeOutputName(input_name, selected_index);

  outcome.output_charset_select = output_charset_select;
  if (entry_count == 3) {
    if (selected_index == kFfdataScheme)
      outcome.output_charset_select = kUtf8;
    else if ((selected_index == 0 || selected_index == 1) && output_charset_select == kUtf8)
      outcome.output_charset_select = kUtf8WithBom;
    // Set with three entries even when the charset above stayed the same.
    outcome.select_output_list = true;
  }
  outcome.autofilenaming_charset_select = selected_index;
  return outcome;
}

}  // namespace quillmark
