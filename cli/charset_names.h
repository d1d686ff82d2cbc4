// The names by which the command line accepts a charset.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string_view>

#include "charset_table.h"

namespace quillmark::cli {

struct CharsetName {
  const char* name;
  int charset;
};

// Every accepted name besides the plain indices "0".."7", grouped by charset
// in index order; --list prints them in this order.
inline constexpr std::array<CharsetName, 21> kCharsetNames = {{
    {"ascii", kAscii},
    {"772", kLst1284},
    {"774", kLst1284},
    {"775", kLst1284},
    {"cp775", kLst1284},
    {"770", kIbm770},
    {"cp770", kIbm770},
    {"771", kKbl},
    {"773", kKbl},
    {"kbl", kKbl},
    {"1257", kWindows1257},
    {"windows-1257", kWindows1257},
    {"cp1257", kWindows1257},
    {"iso-8859-13", kWindows1257},
    {"latin-7", kWindows1257},
    {"iso-8859-4", kIso8859_4},
    {"latin-4", kIso8859_4},
    {"iso-8859-10", kIso8859_4},
    {"latin-6", kIso8859_4},
    {"utf-8-bom", kUtf8Bom},
    {"utf-8", kUtf8},
}};

// The charset 0..7 named by an index or a name, ignoring case; nothing when unknown.
[[nodiscard]] std::optional<int> CharsetFromName(std::string_view text);
// As CharsetFromName, and "auto" gives kAutodetect.
[[nodiscard]] std::optional<int> InputCharsetFromName(std::string_view text);

// One line per charset: its index, its names and its list entry text.
void WriteCharsetList(std::ostream& out);

}  // namespace quillmark::cli
