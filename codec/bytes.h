// Text travels through the program as bytes: a file's content, a piece of it,
// converted output. Views of them are spans.
#pragma once

#include <span>
#include <string_view>

namespace quillmark {

using ByteSpan = std::span<const unsigned char>;

// The bytes of a string, as a view (no copy).
inline ByteSpan AsBytes(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace quillmark
