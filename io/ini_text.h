// An INI file as the lines it holds, read and edited through one model, so
// that every byte the user wrote survives an update: comments, other
// sections, lines of its own, spelling of names, line ends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

class IniText {
 public:
  // The model of `text`, or nothing when it is malformed: a NUL byte (binary
  // garbage), or a line starting with "[" that has no "]". A UTF-8 byte order
  // mark at the start (an editor's "UTF-8 with BOM") is kept but no part of
  // the first line.
  [[nodiscard]] static std::optional<IniText> Parse(std::string_view text);

  // The value of `key` in `section`: names match without regard to ASCII
  // case, and a section may appear several times; blanks around the key and
  // the value are ignored; the last line wins when a key is there twice.
  // Lines starting with ";" or "#" are comments; lines without "=" hold nothing.
  [[nodiscard]] std::optional<std::string> Get(std::string_view section, std::string_view key) const;

  // Every line of `key` in `section` gets `value` in place, keeping the key's
  // spelling ("key=value", no blanks); without such a line, a new one goes
  // after the section's last key (or its header); a missing section is added
  // at the end of the file. New lines end as the file's lines do ("\r\n" when
  // it has any, else "\n").
  void Set(std::string_view section, std::string_view key, std::string_view value);

  // The whole file as it now stands.
  [[nodiscard]] std::string Text() const;

 private:
  struct Line {
    std::string body;  // without its line end
    std::string end;   // "\n", "\r\n" or "" for a last line without one
  };
  // What a line is: a section header (`name` set), a key line (`key` and
  // `value` set) or anything else.
  struct Parsed {
    std::optional<std::string_view> section;
    std::optional<std::string_view> key;
    std::string_view value;
  };
  static Parsed ParseLine(std::string_view body);

  std::string byte_order_mark_;
  std::vector<Line> lines_;
  const char* newline_ = "\n";  // "\r\n" when the file has any
};

}  // namespace quillmark
