#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {

// An 8-bit RGBA image: rows from the top, columns fastest, four bytes per pixel.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    // An image of that size with every pixel set to `colour`.
    [[nodiscard]] static RgbaImage filled(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> colour);

    [[nodiscard]] std::size_t pixel_count() const { return std::size_t { width } * height; }
    [[nodiscard]] std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return pixels.data() + (std::size_t { y } * width + x) * 4; }
    [[nodiscard]] std::uint8_t const* at(std::uint32_t x, std::uint32_t y) const
    {
        return pixels.data() + (std::size_t { y } * width + x) * 4;
    }
};

} // namespace gfx
