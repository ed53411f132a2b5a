#pragma once

#include "gfx/block_compression.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace test {

// A DDS file as the game client ships them: the 128-byte header with the given sides, mipmap
// count and FourCC, a few non-zero bytes where newer writers put their own marks, then `pixels`.
inline std::string stock_dds(std::uint32_t width, std::uint32_t height, std::uint32_t mipmaps, std::string_view fourcc,
    std::string_view pixels)
{
    std::string file(128, '\0');
    auto put = [&file](std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    };
    file.replace(0, 4, "DDS ");
    put(4, 124);
    put(8, 0x000A1007);
    put(12, height);
    put(16, width);
    put(28, mipmaps);
    put(44, 0x5644564E); // a writer's signature in the reserved words
    put(76, 32);
    put(80, 4);
    file.replace(84, 4, fourcc);
    put(108, 0x00401008);
    return file + std::string(pixels);
}

// The bytes of every level of a full or partial mipmap chain, each level's bytes all `fill`.
inline std::string level_bytes(
    std::uint32_t width, std::uint32_t height, std::uint32_t levels, gfx::BlockFormat format, char fill = '\x5A')
{
    std::string bytes;
    for (std::uint32_t level = 0; level < levels; ++level) {
        bytes.append(gfx::level_byte_size(width, height, format), fill);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return bytes;
}

} // namespace test
