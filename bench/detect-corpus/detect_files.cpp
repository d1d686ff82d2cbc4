// Prints "PATH: INDEX" for every file named, as `quillmark-convert --detect`
// does. tune.py compiles it beside a copy of codec/detection.cpp and a model
// trained on the tuning split, so a setting is judged without touching the
// committed model.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "detection.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const quillmark::ByteSpan bytes(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::printf("%s: %d\n", argv[i], quillmark::DetectCharset(bytes));
  }
  return 0;
}
