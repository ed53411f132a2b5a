#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Whether a window shows a light frame, read from the screen as a player sees it: the windowed
// start's test and the start benchmark watch for the toolkit's light background this way.
namespace test {

// A pixel is light when every channel is at least this; GTK's default window background is #F6F5F4.
inline constexpr unsigned long LIGHT_CHANNEL = 0xC0;

// The share of light pixels in a rectangle of the window as the screen shows it now.
inline double light_share(::Display* display, Window window, int x, int y, int width, int height)
{
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int light = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            auto const pixel = XGetPixel(image, column, row);
            light += ((pixel >> 16) & 0xFF) >= LIGHT_CHANNEL && ((pixel >> 8) & 0xFF) >= LIGHT_CHANNEL
                && (pixel & 0xFF) >= LIGHT_CHANNEL;
        }
    }
    XDestroyImage(image);
    return static_cast<double>(light) / (width * height);
}

// Whether most of a line across the middle of the window and most of a line down it are light:
// two lines of a few kilobytes, which cost the X server little beside the program watched.
inline bool shows_light(::Display* display, Window window, int width, int height)
{
    return light_share(display, window, 0, height / 2, width, 1) > 0.5 && light_share(display, window, width / 2, 0, 1, height) > 0.5;
}

} // namespace test
