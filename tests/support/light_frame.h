#pragma once

// Xlib's display, named without its header: the header's macros (None, Bool, Status, ...) would
// otherwise reach every file that includes this one, and break those that include gtest after it.
struct _XDisplay;

// Whether a window shows a light frame, read from the screen as a player sees it: the windowed
// start's test and the start benchmark watch for the toolkit's light background this way.
namespace test {

// A pixel is light when every channel is at least this; GTK's default window background is #F6F5F4.
inline constexpr unsigned long LIGHT_CHANNEL = 0xC0;

// The share of light pixels in a rectangle of the window (an Xlib `Window`) as the screen shows it now.
double light_share(_XDisplay* display, unsigned long window, int x, int y, int width, int height);

// Whether most of a line across the middle of the window and most of a line down it are light:
// two lines of a few kilobytes, which cost the X server little beside the program watched.
bool shows_light(_XDisplay* display, unsigned long window, int width, int height);

} // namespace test
