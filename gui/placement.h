// Where a window goes: centred on the screen at start-up, and a message dialog
// centred over its parent. Integer division truncates toward zero and nothing
// is clamped to the screen, so a window larger than the screen (or a parent
// partly off screen) gives negative coordinates, applied as they are.
#pragma once

namespace quillmark {

struct ScreenPoint {
  int left = 0;
  int top = 0;

  friend bool operator==(const ScreenPoint& a, const ScreenPoint& b) { return a.left == b.left && a.top == b.top; }
};

// The main window centred on the whole screen.
[[nodiscard]] ScreenPoint CentreOnScreen(int screen_width, int screen_height, int window_width, int window_height);

// A dialog centred over its parent window.
[[nodiscard]] ScreenPoint PlaceOverParent(int parent_left, int parent_top, int parent_width, int parent_height,
                                          int dialog_width, int dialog_height);

}  // namespace quillmark
