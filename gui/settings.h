// The settings file "Quillmark.ini": read once when the window is built,
// written back at close only for the keys whose value differs from what the
// file then holds. Plain C++ over a path, so tests point it at temporary
// directories.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "charset_table.h"
#include "extension_list.h"
#include "placement.h"

namespace quillmark {

inline constexpr const char* kSettingsFileName = "Quillmark.ini";
inline constexpr const char* kSettingsSection = "Quillmark";
// The settings' own folder inside the user's configuration directory.
inline constexpr const char* kSettingsDirectoryName = "Quillmark";
// Followed by the path of the settings file.
inline constexpr const char* kUnableToWriteSettingsMessage = "Error: Unable to write settings file:\n";

// The values the file keeps, named as its keys. eFormFiller is only ever read.
struct Settings {
  std::int32_t input_charset_select = kAutodetect;
  std::int32_t output_charset_select = kUtf8Bom;
  std::int32_t autofilenaming_charset_select = 0;
  bool open_file_after_conversion_select = false;
  std::string file_extensions = kDefaultFileExtensions;
  bool include_subdirectories = false;
  bool eFormFiller = false;
  // The main window's place, in the keys window_left, window_top,
  // window_width and window_height, after all others. Loaded when all four
  // hold whole numbers and the size is positive; saved only when given (the
  // user has moved or resized the window).
  std::optional<WindowRect> window;
};

// The folder of the executable that `link` (/proc/self/exe) leads to, as the
// bytes of its name; empty when the link cannot be read.
[[nodiscard]] std::string ExecutableDirectory(const char* link = "/proc/self/exe");

// The settings file of an executable in `directory`.
[[nodiscard]] std::string IniFilenameForDirectory(const std::string& directory);

// The user's own settings file: "Quillmark/Quillmark.ini" below
// `xdg_config_home` when it is an absolute path, else below `home` + "/.config".
// Either variable may be null (unset).
[[nodiscard]] std::string UserSettingsFile(const char* xdg_config_home, const char* home);

// Where the settings of an executable in `executable_directory` live: the file
// beside it when the directory can be written and is not below /usr (a copy
// run from a folder of its own keeps its settings with it); otherwise, as for
// a program installed into /usr/bin, the user's own file (UserSettingsFile),
// except that before the user has one, a file beside the program (set up
// there for every user) is read. An empty `executable_directory` (unknown)
// gives the user's own file: never a name relative to the current folder.
[[nodiscard]] std::string SettingsFileLocation(const std::string& executable_directory, const char* xdg_config_home,
                                               const char* home);
// Where changes to the settings read from `ini_filename` are saved: that file,
// unless it lies in a folder this user cannot write or below /usr; then the
// user's own file.
[[nodiscard]] std::string SettingsSaveTarget(const std::string& ini_filename, const char* xdg_config_home,
                                             const char* home);

enum class SettingsFile {
  kMissing,   // no file (or a directory): every key takes its default
  kLoaded,
  kUnusable,  // present but unreadable or malformed: every key takes its default
};

struct LoadedSettings {
  Settings values;
  SettingsFile file = SettingsFile::kMissing;
};

// A file larger than 1 MiB is not read: it counts as unusable (malformed).
// Reads every key: integers that are no whole number, empty values and missing
// keys give the default; a boolean is true exactly when its first character is
// "1"; names match without regard to case; blanks around names and values are
// ignored. A number outside its list (input -1..8, output 0..8, auto-naming
// 0..1, or 0..2 with eFormFiller) gives that key's default.
[[nodiscard]] LoadedSettings LoadSettings(const std::string& ini_filename,
                                          const std::string& file_extensions_default = kDefaultFileExtensions);

enum class SaveOutcome {
  kNothingChanged,  // the file is not touched (and not created)
  kWritten,
  kFailed,          // the file could not be written, or is unusable and would have been overwritten
};

// Compares `current` (all but eFormFiller, and the window's place only when
// given) with what the file holds now, read as LoadSettings reads it (an
// out-of-range number as its default), and, if anything differs, writes those
// keys (creating the file's directory when missing): keys already there keep their place
// and spelling, new ones go to the end of the section, and every other line of
// the file (comments, other sections, line ends) stays as it was. The new content goes
// to a temporary file that replaces the old one only when complete. Line
// breaks are dropped from text values first, so a value cannot add keys.
// `error` receives why it failed: an errno value, kTooLarge, or kNotSettings.
// With a `target`, the file as changed is written there instead.
[[nodiscard]] SaveOutcome SaveSettings(const std::string& ini_filename, const Settings& current,
                                       const std::string& file_extensions_default = kDefaultFileExtensions,
                                       int* error = nullptr, const std::string& target = {});

// Why a settings file is left as it is: its content is no settings file
// (a NUL byte, a "[" line without "]").
inline constexpr int kNotSettings = -100;

}  // namespace quillmark
