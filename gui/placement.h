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

// A window's frame position (left, top) and inside size, in the toolkit's
// scaled pixels.
struct WindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Room that a window manager's frame and title bar take around a window.
inline constexpr int kFrameAllowanceWidth = 8;
inline constexpr int kFrameAllowanceHeight = 40;

// `wanted` made to fit the screen area `available` (a screen less its panels)
// with room for its frame: the size cut where it is larger, then the position
// moved as little as brings the frame inside. A window that fits stays as it is.
[[nodiscard]] WindowRect FitOnScreen(const WindowRect& wanted, const WindowRect& available);

// A dialog centred over its parent window.
[[nodiscard]] ScreenPoint PlaceOverParent(int parent_left, int parent_top, int parent_width, int parent_height,
                                          int dialog_width, int dialog_height);

}  // namespace quillmark
