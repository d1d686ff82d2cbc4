/*
 * Loads the program's settings from an INI file and saves back just the values that differ from
 * it. LoadSettings starts from defaults, takes over what the file holds and then checks the three
 * list positions against their ranges. SaveSettings reads the file again, gathers the differing
 * keys as Changes and lets UpdateIniText work them into the raw text, which AtomicFileWriter then
 * writes. SimpleIni only parses here; it never produces the saved text. Both directions interpret
 * stored values through ReadInteger and ReadBool, so they agree on what a stored value means. No
 * state is kept between calls.
 */
#include "settings.h"

#include <SimpleIni.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "file_io.h"

namespace quillmark {
namespace {

// These names are the file format, shared by loading and saving. After a rename, the value in an
// existing file would no longer be found and the default would apply.
constexpr const char* kInputKey = "input_charset_select";
constexpr const char* kOutputKey = "output_charset_select";
constexpr const char* kAutoNamingKey = "autofilenaming_charset_select";
constexpr const char* kOpenFileKey = "open_file_after_conversion_select";
constexpr const char* kExtensionsKey = "file_extensions";
constexpr const char* kSubdirectoriesKey = "include_subdirectories";
// LoadSettings reads this key, but SaveSettings does not compare it, so its line in the file stays
// as the user wrote it.
constexpr const char* kEFormFillerKey = "eFormFiller";

// SimpleIni reads past a NUL byte as if the file ended there, and takes a "["
// line without "]" together with the following lines as one section name.
// Writing such a file back would lose or mangle its content, so it counts as
// malformed instead.
bool WellFormed(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start < text.size()) {
    // Either character ends a line, so "\r\n" gives one extra empty line, which passes the check.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // An indented "[" counts as a section header too.
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] == '[' && line.find(']', first) == std::string_view::npos)
      return false;
    start = end + 1;
  }
  return true;
}

// Parses the file into `ini` and, if asked, hands out its raw bytes in `text`. For a missing file
// `text` stays empty, which lets SaveSettings build a new file from nothing.
SettingsFile ReadIni(const std::string& path, CSimpleIniA& ini, std::string* text = nullptr) {
  InputData data;
  switch (ReadWholeFile(path, data)) {
    case ReadStatus::kOk:
      break;
    case ReadStatus::kMissing:
      return SettingsFile::kMissing;
    // Every other read failure is kept apart from kMissing, because SaveSettings may create a
    // missing file but must not replace an unreadable one.
    default:
      return SettingsFile::kUnusable;
  }
  const char* bytes = reinterpret_cast<const char*>(data.bytes.get());
  if (!WellFormed(std::string_view(bytes, data.size))) return SettingsFile::kUnusable;
  if (text) text->assign(bytes, data.size);
  return ini.LoadData(bytes, data.size) == SI_OK ? SettingsFile::kLoaded : SettingsFile::kUnusable;
}

// A whole decimal number with an optional sign, else the default.
std::int32_t ReadInteger(const char* value, std::int32_t default_value) {
  if (value == nullptr || *value == '\0') return default_value;
  const char* digits = (*value == '-' || *value == '+') ? value + 1 : value;
  // strtoll would skip leading blanks by itself; this test refuses them, and also a lone sign or
  // "+-5".
  if (*digits < '0' || *digits > '9') return default_value;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise spoil a good number.
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(value, &end, 10);
  // "12x" fails because `end` stops at the x. "3000000000" fits a long long but exceeds INT32_MAX,
  // so it gives the default as well.
  if (errno != 0 || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return default_value;
  return static_cast<std::int32_t>(number);
}

bool ReadBool(const char* value, bool default_value) {
  if (value == nullptr || *value == '\0') return default_value;
  // The first character decides: "1" and "10" are true, "0" and "true" are false.
  return value[0] == '1';
}

// A line break inside a value would end its line in the INI file and turn the rest into a line of
// its own. The parts are joined without a separator: "a\nb" becomes "ab".
std::string WithoutLineBreaks(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (const char c : text)
    if (c != '\r' && c != '\n') clean += c;
  return clean;
}

// The result is a view into the caller's text, so it must not outlive that text. Text made only of
// blanks gives an empty view.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Ignores case as CSimpleIniA does; otherwise a key it finds under another spelling would be added
// a second time. The casts are needed because tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

using Changes = std::vector<std::pair<const char*, std::string>>;

// Applies the changes to the file's text line by line, so everything else in
// it (comments, other sections, lines of its own, line ends) stays byte for
// byte: a key already in the section gets its new value in place, keeping its
// spelling; a new key goes after the section's last key; a missing section is
// added at the end.
std::string UpdateIniText(std::string_view text, const Changes& changes) {
  // Used for added lines only. One "\r\n" anywhere in the file is enough to choose it.
  const std::string newline = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  struct Line {
    // Views into `text`, together the whole line: "a=1\r\n" splits into "a=1" and "\r\n". A last
    // line without a break has an empty `end`.
    std::string_view body, end;
    std::string replacement;
    bool replaced = false;
  };
  std::vector<Line> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view whole = text.substr(start, end - start);
    std::size_t body = whole.size();
    if (body > 0 && whole[body - 1] == '\n') --body;
    if (body > 0 && whole[body - 1] == '\r') --body;
    lines.push_back({whole.substr(0, body), whole.substr(body), {}, false});
    start = end;
  }

  std::vector<bool> done(changes.size(), false);
  std::size_t insert_after = std::string_view::npos;  // the section's last key, or its header
  bool in_section = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = Trim(lines[i].body);
    if (!line.empty() && line[0] == '[') {
      // The "]" is certain to be there, since WellFormed has refused files with an unclosed
      // header. For "[ab]" it is at 3, so two characters are taken from position 1.
      in_section = SameName(Trim(line.substr(1, line.find(']') - 1)), kSettingsSection);
      // The header is the insertion point until a key follows. If the section occurs twice, the
      // later one receives the new keys.
      if (in_section) insert_after = i;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!in_section || line.empty() || line[0] == ';' || line[0] == '#' || equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    // Moves with each key but not with comments or blank lines, so those at the section's end stay
    // below the added keys.
    insert_after = i;
    for (std::size_t c = 0; c < changes.size(); ++c) {
      if (!SameName(key, changes[c].first)) continue;
      // There is no early exit after a match: if a key is repeated in the file, each occurrence
      // gets the new value, whichever one a reader takes. Blanks around "=" are dropped.
      lines[i].replacement = std::string(key) + "=" + changes[c].second;
      lines[i].replaced = true;
      done[c] = true;
    }
  }

  std::string added;
  for (std::size_t c = 0; c < changes.size(); ++c)
    if (!done[c]) added += std::string(changes[c].first) + "=" + changes[c].second + newline;
  std::string out;
  out.reserve(text.size() + added.size() + 16);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i].replaced ? std::string_view(lines[i].replacement) : lines[i].body;
    out += lines[i].end;
    if (i == insert_after && !added.empty()) {
      // Without this, a key added after an unfinished last line "a=1" would be glued to its value.
      if (lines[i].end.empty()) out += newline;
      out += added;
    }
  }
  // No header matched, which includes the empty text of a missing file; there the result is just
  // the header and the keys.
  if (insert_after == std::string_view::npos && !added.empty()) {
    if (!out.empty() && out.back() != '\n') out += newline;
    out += "[" + std::string(kSettingsSection) + "]" + newline + added;
  }
  return out;
}

// An outside value becomes the default, not the nearest limit: 9 in the range 0 to 7 gives
// `default_value`, not 7.
std::int32_t InRangeOr(std::int32_t value, std::int32_t low, std::int32_t high, std::int32_t default_value) {
  return value >= low && value <= high ? value : default_value;
}

}  // namespace

// An empty directory gives the bare file name, which is relative to the current directory.
std::string IniFilenameForDirectory(const std::string& directory) {
  if (directory.empty() || directory.back() == '/') return directory + kSettingsFileName;
  return directory + "/" + kSettingsFileName;
}

// Always returns usable values. If the file is missing or unusable they are all defaults, with the
// extensions taken from the argument, and `file` tells the caller which case it was.
LoadedSettings LoadSettings(const std::string& ini_filename, const std::string& file_extensions_default) {
  LoadedSettings loaded;
  Settings& s = loaded.values;
  const Settings defaults;
  s.file_extensions = file_extensions_default;

  CSimpleIniA ini;
  loaded.file = ReadIni(ini_filename, ini);
  if (loaded.file != SettingsFile::kLoaded) return loaded;

  // Gives null for an absent key, which the readers turn into the default. The pointer belongs to
  // `ini`, so text is copied out at once.
  auto value = [&](const char* key) { return ini.GetValue(kSettingsSection, key, nullptr); };
  s.input_charset_select = ReadInteger(value(kInputKey), defaults.input_charset_select);
  s.output_charset_select = ReadInteger(value(kOutputKey), defaults.output_charset_select);
  s.autofilenaming_charset_select = ReadInteger(value(kAutoNamingKey), defaults.autofilenaming_charset_select);
  s.open_file_after_conversion_select = ReadBool(value(kOpenFileKey), defaults.open_file_after_conversion_select);
  // Unlike the numbers and switches, an empty stored value counts here: a list the user has
  // emptied stays empty.
  if (const char* text = value(kExtensionsKey)) s.file_extensions = text;
  s.include_subdirectories = ReadBool(value(kSubdirectoriesKey), defaults.include_subdirectories);
  s.eFormFiller = ReadBool(value(kEFormFillerKey), defaults.eFormFiller);

  // A list never starts without a selection.
  s.input_charset_select = InRangeOr(s.input_charset_select, -1, 7, defaults.input_charset_select);
  s.output_charset_select = InRangeOr(s.output_charset_select, 0, 7, defaults.output_charset_select);
  // Position 2 is accepted only with eFormFiller set, so that switch has to be read before this
  // check.
  s.autofilenaming_charset_select =
      InRangeOr(s.autofilenaming_charset_select, 0, s.eFormFiller ? 2 : 1, defaults.autofilenaming_charset_select);
  return loaded;
}

SaveOutcome SaveSettings(const std::string& ini_filename, const Settings& current,
                         const std::string& file_extensions_default) {
  const Settings defaults;
  CSimpleIniA ini;
  // Compared with the file as it is now, not as it was at start-up.
  std::string text;
  const SettingsFile file = ReadIni(ini_filename, ini, &text);
  // Null unless the file was loaded, so a missing file compares as if it held the defaults: saving
  // unchanged defaults creates no file.
  auto stored = [&](const char* key) {
    return file == SettingsFile::kLoaded ? ini.GetValue(kSettingsSection, key, nullptr) : nullptr;
  };

  Changes changes;
  auto compare_integer = [&](const char* key, std::int32_t value, std::int32_t default_value) {
    // Compares meanings, not spellings: a stored "05" equals 5 and is left alone. A stored 9 that
    // loading replaced by the default differs from it here and gets rewritten.
    if (ReadInteger(stored(key), default_value) != value) changes.emplace_back(key, std::to_string(value));
  };
  auto compare_bool = [&](const char* key, bool value, bool default_value) {
    if (ReadBool(stored(key), default_value) != value) changes.emplace_back(key, value ? "1" : "0");
  };
  compare_integer(kInputKey, current.input_charset_select, defaults.input_charset_select);
  compare_integer(kOutputKey, current.output_charset_select, defaults.output_charset_select);
  compare_integer(kAutoNamingKey, current.autofilenaming_charset_select, defaults.autofilenaming_charset_select);
  compare_bool(kOpenFileKey, current.open_file_after_conversion_select, defaults.open_file_after_conversion_select);
  const char* stored_extensions = stored(kExtensionsKey);
  std::string extensions = WithoutLineBreaks(current.file_extensions);
  if (extensions != (stored_extensions ? std::string(stored_extensions) : file_extensions_default))
    changes.emplace_back(kExtensionsKey, std::move(extensions));
  compare_bool(kSubdirectoriesKey, current.include_subdirectories, defaults.include_subdirectories);

  // Comes before the kUnusable test, so an unreadable file is no failure while there is nothing to
  // save.
  if (changes.empty()) return SaveOutcome::kNothingChanged;
  // What cannot be read cannot be kept: better to leave it than to replace it.
  if (file == SettingsFile::kUnusable) return SaveOutcome::kFailed;

  const std::string content = UpdateIniText(text, changes);

  AtomicFileWriter writer;
  if (!writer.Open(ini_filename, false)) return SaveOutcome::kFailed;
  if (!writer.Write(reinterpret_cast<const unsigned char*>(content.data()), content.size()))
    return SaveOutcome::kFailed;
  return writer.Commit(nullptr) ? SaveOutcome::kWritten : SaveOutcome::kFailed;
}

}  // namespace quillmark
