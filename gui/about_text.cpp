/*
 * Builds the About text as a list of lines without line breaks, leaving display to the caller. One
 * function takes every variable part as an argument; the other passes it the values fixed at
 * compile time, so only the settings path varies at run time.
 */
#include "about_text.h"

#include "about_build_info.h"
#include "quillmark_version.h"

namespace quillmark {

// An empty address or path still takes up its line, so the count stays at 26.
std::vector<std::string> AboutLines(const std::string& product_version, const std::string& maker_address,
                                    const std::string& online_address, const std::string& ini_filename) {
  // The sentence on older encodings is two literals with no comma between them, hence one element;
  // a comma there would make 27 lines.
  return {
      "Quillmark v. " + product_version,
      "",
      "\u201CQuillmark\u201D",
      maker_address,
      "",
      "Before UTF-8 character encoding adoption, Lithuanians had used different character encodings which were "
      "incompatible between each other.",
      "\u201CQuillmark\u201D converts between legacy character encodings and modern UTF-8.",
      "",
      "\u201CQuillmark\u201D converts between:",
      "\u2022 ASCII;",
      "\u2022 772/774/775;",
      "\u2022 770 (IBM Baltic);",
      "\u2022 771/773/KBL;",
      "\u2022 Windows-1257/Baltic-RIM/Latin-7/ISO-8859-13;",
      "\u2022 Latin-4/ISO-8859-4;",
      "\u2022 Latin-6/ISO-8859-10;",
      "\u2022 UTF-8;",
      "\u2022 UTF-8 BOM.",
      "",
      "Online version of \"Quillmark\" (HTML5 + JavaScript) is available at the address:",
      online_address,
      "",
      "Last updated: 2021-07-04",
      "",
      "INI file location:",
      ini_filename,
  };
}

std::vector<std::string> AboutLinesOfThisBuild(const std::string& ini_filename) {
  return AboutLines(QUILLMARK_PRODUCT_VERSION, QUILLMARK_MAKER_ADDRESS, QUILLMARK_ONLINE_ADDRESS, ini_filename);
}

}  // namespace quillmark
