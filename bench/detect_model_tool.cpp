// The model prototype's answer per file, in the form of `quillmark-convert
// --detect` so bench/detect-corpus/evaluate.py reads both alike:
//   quillmark-detect-model [--shortcut=guarded|plain|off] --detect FILE...
//     ->   PATH: INDEX ENTRY-TEXT
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "charset_table.h"
#include "detect_model_prototype.h"

// Answers are gathered in one string and written after the last file, so complaints about
// unreadable files reach standard error first. Status 2 means wrong usage, 1 that some file could
// not be opened.
int main(int argc, char** argv) {
  int first = 1;
  auto shortcut = quillmark::LetterShortcut::kGuarded;
  if (argc > 1 && std::strncmp(argv[1], "--shortcut=", 11) == 0) {
    // 11 is the length of "--shortcut=", so the mode is whatever follows the equals sign.
    const std::string mode = argv[1] + 11;
    if (mode == "plain") shortcut = quillmark::LetterShortcut::kPlain;
    else if (mode == "off") shortcut = quillmark::LetterShortcut::kOff;
    else if (mode != "guarded") first = argc;
    // Steps past the option. After an unknown mode `first` is already argc, so it now lies beyond
    // the arguments and the next test prints the usage.
    ++first;
  }
  if (first >= argc || std::strcmp(argv[first], "--detect") != 0) {
    std::cerr << "usage: quillmark-detect-model [--shortcut=guarded|plain|off] --detect FILE...\n";
    return 2;
  }
  int status = 0;
  std::string out;
  for (int i = first + 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << argv[i] << ": cannot read\n";
      // One unreadable file marks the run as failed, but the remaining files are still answered.
      status = 1;
      continue;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int charset = quillmark::DetectCharsetWithModel(bytes.data(), bytes.size(), shortcut);
    out += argv[i];
    out += ": " + std::to_string(charset) + " ";
    out += charset == quillmark::kIso8859_10Entry ? "ISO-8859-10" : quillmark::CharsetEntryText(charset);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}
