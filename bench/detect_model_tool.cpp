// The model prototype's answer per file, in the form of `quillmark-convert
// --detect` so bench/detect-corpus/evaluate.py reads both alike:
//   quillmark-detect-model --detect FILE...   ->   PATH: INDEX ENTRY-TEXT
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "charset_table.h"
#include "detect_model_prototype.h"

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--detect") != 0) {
    std::cerr << "usage: quillmark-detect-model --detect FILE...\n";
    return 2;
  }
  int status = 0;
  std::string out;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << argv[i] << ": cannot read\n";
      status = 1;
      continue;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int charset = quillmark::DetectCharsetWithModel(bytes.data(), bytes.size());
    out += argv[i];
    out += ": " + std::to_string(charset) + " ";
    out += charset == quillmark::kIso8859_10Entry ? "ISO-8859-10" : quillmark::CharsetEntryText(charset);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}
