/*
 * Computes window places from plain integers alone, without asking the toolkit or keeping state.
 */
#include "placement.h"

#include <algorithm>

namespace quillmark {

// C++ division of ints truncates toward zero: (-149) / 2 is -74.
ScreenPoint CentreOnScreen(int screen_width, int screen_height, int window_width, int window_height) {
  return {(screen_width - window_width) / 2, (screen_height - window_height) / 2};
}

ScreenPoint PlaceOverParent(int parent_left, int parent_top, int parent_width, int parent_height, int dialog_width,
                            int dialog_height) {
  // A parent at 100, 400 wide, puts a 500 wide dialog at 100 + (-100) / 2 = 50.
  return {parent_left + (parent_width - dialog_width) / 2, parent_top + (parent_height - dialog_height) / 2};
}

WindowRect FitOnScreen(const WindowRect& wanted, const WindowRect& available) {
  WindowRect fitted = wanted;
  fitted.width = std::max(1, std::min(wanted.width, available.width - kFrameAllowanceWidth));
  fitted.height = std::max(1, std::min(wanted.height, available.height - kFrameAllowanceHeight));
  // Uses the width already cut: 1000 available from 0 and 300 wanted give 1000 - 300 - 8 = 692.
  const int right_most = available.left + available.width - fitted.width - kFrameAllowanceWidth;
  const int bottom_most = available.top + available.height - fitted.height - kFrameAllowanceHeight;
  // The outer max wins when both limits clash, keeping the left edge in view.
  fitted.left = std::max(available.left, std::min(wanted.left, right_most));
  fitted.top = std::max(available.top, std::min(wanted.top, bottom_most));
  return fitted;
}

}  // namespace quillmark
