#include <cstdio>
int main() { std::puts("quillmark-convert: not built yet"); return 0; }
