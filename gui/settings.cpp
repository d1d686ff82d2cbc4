#include "settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "atomic_writer.h"
#include "ini_text.h"
#include "input_file.h"

namespace quillmark {
namespace {

constexpr const char* kInputKey = "input_charset_select";
constexpr const char* kOutputKey = "output_charset_select";
constexpr const char* kAutoNamingKey = "autofilenaming_charset_select";
constexpr const char* kOpenFileKey = "open_file_after_conversion_select";
constexpr const char* kExtensionsKey = "file_extensions";
constexpr const char* kSubdirectoriesKey = "include_subdirectories";
constexpr const char* kEFormFillerKey = "eFormFiller";
constexpr const char* kWindowLeftKey = "window_left";
constexpr const char* kWindowTopKey = "window_top";
constexpr const char* kWindowWidthKey = "window_width";
constexpr const char* kWindowHeightKey = "window_height";

// No settings file of this program comes near this; a larger one is not read
// (start-up would wait on it) and counts as malformed.
constexpr std::size_t kMaxSettingsFileSize = 1024 * 1024;

// The file's model, or why there is none. A file that cannot be read, is
// malformed or is too large is unusable: writing it back would lose what it holds.
// `error`, for an unusable file: why (an errno value, kTooLarge, or
// kNotSettings for content that is no settings file).
SettingsFile ReadIni(const std::string& path, std::optional<IniText>& ini, int* error = nullptr) {
  InputData data;
  int read_error = 0;
  switch (ReadWholeFile(path, data, &read_error, kMaxSettingsFileSize)) {
    case ReadStatus::kOk:
      break;
    case ReadStatus::kMissing:
      ini = IniText();
      return SettingsFile::kMissing;
    default:
      if (error) *error = read_error;
      return SettingsFile::kUnusable;
  }
  ini = IniText::Parse(std::string_view(reinterpret_cast<const char*>(data.bytes.get()), data.size));
  if (!ini && error) *error = kNotSettings;
  return ini ? SettingsFile::kLoaded : SettingsFile::kUnusable;
}

// A whole decimal number with an optional sign, else the default.
std::int32_t ReadInteger(const std::optional<std::string>& stored, std::int32_t default_value) {
  if (!stored || stored->empty()) return default_value;
  const char* value = stored->c_str();
  const char* digits = (*value == '-' || *value == '+') ? value + 1 : value;
  if (*digits < '0' || *digits > '9') return default_value;
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(value, &end, 10);
  if (errno != 0 || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return default_value;
  return static_cast<std::int32_t>(number);
}

bool ReadBool(const std::optional<std::string>& value, bool default_value) {
  if (!value || value->empty()) return default_value;
  return (*value)[0] == '1';
}

std::string WithoutLineBreaks(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (const char c : text)
    if (c != '\r' && c != '\n') clean += c;
  return clean;
}

using Changes = std::vector<std::pair<const char*, std::string>>;

std::int32_t InRangeOr(std::int32_t value, std::int32_t low, std::int32_t high, std::int32_t default_value) {
  return value >= low && value <= high ? value : default_value;
}

// The lists' ranges, for the load and the comparison at close alike.
constexpr std::int32_t kInputLow = kAutodetect, kInputHigh = kCharsetCount - 1;
constexpr std::int32_t kOutputLow = kAscii, kOutputHigh = kCharsetCount - 1;
constexpr std::int32_t AutoNamingHigh(bool eformfiller) { return eformfiller ? 2 : 1; }

// All four numbers, or none: a window is not placed from half a record.
template <typename Value>
std::optional<WindowRect> ReadWindowPlace(Value&& value) {
  constexpr std::int32_t kMissing = INT32_MIN;
  WindowRect place;
  place.left = ReadInteger(value(kWindowLeftKey), kMissing);
  place.top = ReadInteger(value(kWindowTopKey), kMissing);
  place.width = ReadInteger(value(kWindowWidthKey), kMissing);
  place.height = ReadInteger(value(kWindowHeightKey), kMissing);
  if (place.left == kMissing || place.top == kMissing || place.width <= 0 || place.height <= 0) return std::nullopt;
  return place;
}

}  // namespace

std::string ExecutableDirectory(const char* link) {
  std::string path(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link, path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string IniFilenameForDirectory(const std::string& directory) {
  if (directory.empty() || directory.back() == '/') return directory + kSettingsFileName;
  return directory + "/" + kSettingsFileName;
}

std::string UserSettingsFile(const char* xdg_config_home, const char* home) {
  std::string config;
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
    config = xdg_config_home;
  } else {
    std::string home_directory = home != nullptr ? home : "";
    if (home_directory.empty()) {
      const passwd* entry = ::getpwuid(::getuid());
      if (entry != nullptr && entry->pw_dir != nullptr) home_directory = entry->pw_dir;
    }
    config = home_directory + (home_directory.empty() || home_directory.back() != '/' ? "/" : "") + ".config";
  }
  if (config.back() != '/') config += '/';
  return IniFilenameForDirectory(config + kSettingsDirectoryName);
}

namespace {

bool DirectoryWritable(const std::string& directory) {
  return ::access((directory.empty() ? std::string(".") : directory).c_str(), W_OK | X_OK) == 0;
}

// A program installed by a package (/usr/bin): its folder is no place for a
// user's file, root's included (a package leaves /usr to the package manager).
bool SystemDirectory(const std::string& directory) {
  return directory == "/usr" || directory.rfind("/usr/", 0) == 0 || directory == "/bin" || directory == "/sbin";
}

bool KeepsSettings(const std::string& directory) { return !SystemDirectory(directory) && DirectoryWritable(directory); }

}  // namespace

std::string SettingsFileLocation(const std::string& executable_directory, const char* xdg_config_home,
                                 const char* home) {
  if (executable_directory.empty()) return UserSettingsFile(xdg_config_home, home);
  const std::string beside = IniFilenameForDirectory(executable_directory);
  if (KeepsSettings(executable_directory)) return beside;
  // A folder this user cannot write: their own file once they have one, till
  // then the one beside the program (set up there for every user), if any.
  const std::string own = UserSettingsFile(xdg_config_home, home);
  if (::access(own.c_str(), F_OK) != 0 && ::access(beside.c_str(), F_OK) == 0) return beside;
  return own;
}

std::string SettingsSaveTarget(const std::string& ini_filename, const char* xdg_config_home, const char* home) {
  const std::string::size_type slash = ini_filename.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : ini_filename.substr(0, slash);
  // A folder that is there and cannot keep them: the changes go to the user's own file.
  struct stat info {};
  if (SystemDirectory(directory) ||
      (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !DirectoryWritable(directory)))
    return UserSettingsFile(xdg_config_home, home);
  return ini_filename;
}

LoadedSettings LoadSettings(const std::string& ini_filename, const std::string& file_extensions_default) {
  LoadedSettings loaded;
  Settings& s = loaded.values;
  const Settings defaults;
  s.file_extensions = file_extensions_default;

  std::optional<IniText> ini;
  loaded.file = ReadIni(ini_filename, ini);
  if (loaded.file != SettingsFile::kLoaded) return loaded;

  auto value = [&](const char* key) { return ini->Get(kSettingsSection, key); };
  s.input_charset_select = ReadInteger(value(kInputKey), defaults.input_charset_select);
  s.output_charset_select = ReadInteger(value(kOutputKey), defaults.output_charset_select);
  s.autofilenaming_charset_select = ReadInteger(value(kAutoNamingKey), defaults.autofilenaming_charset_select);
  s.open_file_after_conversion_select = ReadBool(value(kOpenFileKey), defaults.open_file_after_conversion_select);
  if (std::optional<std::string> text = value(kExtensionsKey)) s.file_extensions = std::move(*text);
  s.include_subdirectories = ReadBool(value(kSubdirectoriesKey), defaults.include_subdirectories);
  s.eFormFiller = ReadBool(value(kEFormFillerKey), defaults.eFormFiller);

  if (const std::optional<WindowRect> place = ReadWindowPlace(value)) s.window = place;

  // A list never starts without a selection.
  s.input_charset_select = InRangeOr(s.input_charset_select, kInputLow, kInputHigh, defaults.input_charset_select);
  s.output_charset_select = InRangeOr(s.output_charset_select, kOutputLow, kOutputHigh, defaults.output_charset_select);
  s.autofilenaming_charset_select = InRangeOr(s.autofilenaming_charset_select, 0, AutoNamingHigh(s.eFormFiller),
                                              defaults.autofilenaming_charset_select);
  return loaded;
}

namespace {

// Folders made for the settings file are the user's alone (0700), as the XDG
// base directory rules ask of ~/.config; what cannot be made here the
// writer tries again and reports. Only in a folder of the program's own user:
// root run with another user's home (sudo -E) would shut them out of it.
void MakePrivateDirectories(const std::filesystem::path& directory) {
  struct stat info {};
  if (directory.empty() || ::stat(directory.c_str(), &info) == 0) return;
  const std::filesystem::path parent = directory.parent_path();
  if (directory.has_relative_path() && parent != directory) MakePrivateDirectories(parent);
  if (::stat(parent.empty() ? "." : parent.c_str(), &info) == 0 && info.st_uid == ::geteuid())
    ::mkdir(directory.c_str(), 0700);
}

}  // namespace

SaveOutcome SaveSettings(const std::string& ini_filename, const Settings& current,
                         const std::string& file_extensions_default, int* error, const std::string& target) {
  const Settings defaults;
  // Compared with the file as it is now, not as it was at start-up.
  std::optional<IniText> ini;
  int unusable = 0;
  const SettingsFile file = ReadIni(ini_filename, ini, &unusable);
  auto stored = [&](const char* key) { return ini ? ini->Get(kSettingsSection, key) : std::nullopt; };

  Changes changes;
  // A stored number outside its list reads as the default, at start-up and
  // here alike: putting the default in its place is no change of the user's.
  auto compare_integer = [&](const char* key, std::int32_t value, std::int32_t low, std::int32_t high,
                             std::int32_t default_value) {
    const std::int32_t as_loaded = InRangeOr(ReadInteger(stored(key), default_value), low, high, default_value);
    if (as_loaded != value) changes.emplace_back(key, std::to_string(value));
  };
  auto compare_bool = [&](const char* key, bool value, bool default_value) {
    if (ReadBool(stored(key), default_value) != value) changes.emplace_back(key, value ? "1" : "0");
  };
  const bool eformfiller = ReadBool(stored(kEFormFillerKey), defaults.eFormFiller);
  compare_integer(kInputKey, current.input_charset_select, kInputLow, kInputHigh, defaults.input_charset_select);
  compare_integer(kOutputKey, current.output_charset_select, kOutputLow, kOutputHigh, defaults.output_charset_select);
  compare_integer(kAutoNamingKey, current.autofilenaming_charset_select, 0, AutoNamingHigh(eformfiller),
                  defaults.autofilenaming_charset_select);
  compare_bool(kOpenFileKey, current.open_file_after_conversion_select, defaults.open_file_after_conversion_select);
  const std::optional<std::string> stored_extensions = stored(kExtensionsKey);
  std::string extensions = WithoutLineBreaks(current.file_extensions);
  if (extensions != stored_extensions.value_or(file_extensions_default))
    changes.emplace_back(kExtensionsKey, std::move(extensions));
  compare_bool(kSubdirectoriesKey, current.include_subdirectories, defaults.include_subdirectories);
  if (current.window) {
    // No default: a key not yet there is always written.
    constexpr std::int32_t kMissing = INT32_MIN;
    auto compare_place = [&](const char* key, std::int32_t value) {
      compare_integer(key, value, INT32_MIN, INT32_MAX, kMissing);
    };
    compare_place(kWindowLeftKey, current.window->left);
    compare_place(kWindowTopKey, current.window->top);
    compare_place(kWindowWidthKey, current.window->width);
    compare_place(kWindowHeightKey, current.window->height);
  }

  if (changes.empty()) return SaveOutcome::kNothingChanged;
  // What cannot be read cannot be kept: better to leave it than to replace it.
  auto failed = [&](int why) {
    if (error) *error = why;
    return SaveOutcome::kFailed;
  };
  if (file == SettingsFile::kUnusable) return failed(unusable);

  for (const auto& [key, value] : changes) ini->Set(kSettingsSection, key, value);
  const std::string content = ini->Text();

  const std::string& path = target.empty() ? ini_filename : target;
  MakePrivateDirectories(std::filesystem::path(path).parent_path());
  AtomicFileWriter writer;
  if (!writer.Open(path, true) || !writer.Write(AsBytes(content)) || !writer.Commit(nullptr))
    return failed(writer.error());
  return SaveOutcome::kWritten;
}

}  // namespace quillmark
