/*
 * Reads pixels of a window back from the X server and gives the share that is light; `shows_light`
 * applies that to two strips one pixel thick that cross in the middle.
 */
#include "support/light_frame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <type_traits>

namespace test {

static_assert(std::is_same_v<Window, unsigned long>, "an Xlib window is passed as unsigned long");

double light_share(::Display* display, Window window, int x, int y, int width, int height)
{
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // An area that could not be read counts as having no light.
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
    // Width and height must be above 0, or this divides by zero.
    return static_cast<double>(light) / (width * height);
}

bool shows_light(::Display* display, Window window, int width, int height)
{
    return light_share(display, window, 0, height / 2, width, 1) > 0.5 && light_share(display, window, width / 2, 0, 1, height) > 0.5;
}

} // namespace test
