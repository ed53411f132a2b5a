/*
 * Makes a solid-colour image by sizing the buffer from its dimensions and then writing the
 * colour's four bytes into each pixel in turn.
 */
#include "gfx/rgba_image.h"

namespace gfx {

RgbaImage RgbaImage::filled(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> colour)
{
    RgbaImage image { width, height, {} };
    image.pixels.resize(image.pixel_count() * 4);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        for (std::size_t channel = 0; channel < 4; ++channel)
            image.pixels[i + channel] = colour[channel];
    }
    return image;
}

} // namespace gfx
