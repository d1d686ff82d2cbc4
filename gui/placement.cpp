#include "placement.h"

namespace quillmark {

// C++ division of ints truncates toward zero: (-149) / 2 is -74.
ScreenPoint CentreOnScreen(int screen_width, int screen_height, int window_width, int window_height) {
  return {(screen_width - window_width) / 2, (screen_height - window_height) / 2};
}

ScreenPoint PlaceOverParent(int parent_left, int parent_top, int parent_width, int parent_height, int dialog_width,
                            int dialog_height) {
  return {parent_left + (parent_width - dialog_width) / 2, parent_top + (parent_height - dialog_height) / 2};
}

}  // namespace quillmark
