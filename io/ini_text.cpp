/*
 * Splits the text into lines, each kept as a body and its line end, and joins them again on
 * output. Parse copies the text into that list; Get and Set walk it from the top, classifying each
 * body afresh with ParseLine and tracking whether the current section is the one asked for.
 * Nothing parsed is stored, so an edited line needs no second record kept in step.
 */
#include "ini_text.h"

#include <algorithm>

namespace quillmark {
namespace {

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

IniText::Parsed IniText::ParseLine(std::string_view body) {
  Parsed parsed;
  const std::string_view line = Trim(body);
  if (line.empty() || line[0] == ';' || line[0] == '#') return parsed;
  if (line[0] == '[') {
    parsed.section = Trim(line.substr(1, line.find(']') - 1));
    return parsed;
  }
  // The first "=" splits the line, so "a = b=c" gives the key "a" and the value "b=c".
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return parsed;
  parsed.key = Trim(line.substr(0, equals));
  parsed.value = Trim(line.substr(equals + 1));
  return parsed;
}

std::optional<IniText> IniText::Parse(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  IniText ini;
  if (text.find("\r\n") != std::string_view::npos) ini.newline_ = "\r\n";
  if (constexpr std::string_view kBom = "\xEF\xBB\xBF"; text.substr(0, kBom.size()) == kBom) {
    ini.byte_order_mark_ = kBom;
    text.remove_prefix(kBom.size());
  }
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view whole = text.substr(start, end - start);
    std::size_t body = whole.size();
    if (body > 0 && whole[body - 1] == '\n') --body;
    // For "a=1\r\n" the body shrinks from 5 to 3 and the end is "\r\n". A lone "\r" closing the
    // text also goes to the end, not into the value.
    if (body > 0 && whole[body - 1] == '\r') --body;
    const std::string_view trimmed = Trim(whole.substr(0, body));
    if (!trimmed.empty() && trimmed[0] == '[' && trimmed.find(']') == std::string_view::npos) return std::nullopt;
    ini.lines_.push_back({std::string(whole.substr(0, body)), std::string(whole.substr(body))});
    start = end;
  }
  return ini;
}

std::optional<std::string> IniText::Get(std::string_view section, std::string_view key) const {
  std::optional<std::string> found;
  bool in_section = false;
  for (const Line& line : lines_) {
    const Parsed parsed = ParseLine(line.body);
    // A header of another name ends the section. The walk doesn't stop at a match, so a later one
    // overwrites it.
    if (parsed.section) in_section = SameName(*parsed.section, section);
    else if (in_section && parsed.key && SameName(*parsed.key, key)) found = std::string(parsed.value);
  }
  return found;
}

void IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::optional<std::size_t> insert_after;  // the section's last key, or its header
  bool in_section = false;
  bool replaced = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Parsed parsed = ParseLine(lines_[i].body);
    if (parsed.section) {
      in_section = SameName(*parsed.section, section);
      if (in_section) insert_after = i;
      continue;
    }
    if (!in_section || !parsed.key) continue;
    // Any key moves the mark, but blank lines and comments don't: with "[a]", "x=1", "" and "[b]",
    // a new key of "a" goes in at index 2, before the blank line.
    insert_after = i;
    if (!SameName(*parsed.key, key)) continue;
    // The key is a view into this same body, so the new string is built in full before it replaces
    // the old one.
    lines_[i].body = std::string(*parsed.key) + "=" + std::string(value);
    replaced = true;
  }
  if (replaced) return;
  const Line added{std::string(key) + "=" + std::string(value), newline_};
  if (insert_after) {
    // A last line without a line end gets one, or the added line would run on from it.
    if (lines_[*insert_after].end.empty()) lines_[*insert_after].end = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insert_after + 1), added);
    return;
  }
  if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = newline_;
  std::string header(1, '[');  // built by appends: GCC 12 warns falsely on "[" + string
  header.append(section).append(1, ']');
  lines_.push_back({std::move(header), newline_});
  lines_.push_back(added);
}

std::string IniText::Text() const {
  std::string text = byte_order_mark_;
  for (const Line& line : lines_) text += line.body + line.end;
  return text;
}

}  // namespace quillmark
