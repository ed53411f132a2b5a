#include "gfx/dds_writer.h"

#include "gfx/block_compression.h"
#include "gfx/resample.h"

#include <algorithm>
#include <bit>

namespace gfx {

namespace {

// Caps, height, width, pixel format, mipmap count and linear size are present.
constexpr std::uint32_t HEADER_FLAGS = 0x000A1007;
constexpr std::uint32_t FOURCC_PRESENT = 4;
// Complex, texture, mipmap.
constexpr std::uint32_t CAPS = 0x00401008;

void put_u32(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

std::string bc1_header(std::uint32_t width, std::uint32_t height)
{
    std::string header(DDS_HEADER_BYTES, '\0');
    header.replace(0, 4, "DDS ");
    put_u32(header, 4, 124);
    put_u32(header, 8, HEADER_FLAGS);
    put_u32(header, 12, height);
    put_u32(header, 16, width);
    // Sides that are not multiples of 4 round up to whole blocks, as they are stored.
    put_u32(header, 20, static_cast<std::uint32_t>(std::min<std::uint64_t>(level_byte_size(width, height, BlockFormat::Bc1), UINT32_MAX)));
    put_u32(header, 28, full_mipmap_count(width, height));
    put_u32(header, 76, 32);
    put_u32(header, 80, FOURCC_PRESENT);
    header.replace(84, 4, "DXT1");
    put_u32(header, 108, CAPS);
    return header;
}

} // namespace

std::uint32_t full_mipmap_count(std::uint32_t width, std::uint32_t height)
{
    return static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
}

std::uint64_t full_chain_blocks(std::uint32_t width, std::uint32_t height)
{
    std::uint64_t blocks = 0;
    auto const levels = full_mipmap_count(width, height);
    for (std::uint32_t level = 0; level < levels; ++level) {
        blocks += level_byte_size(width, height, BlockFormat::Bc1) / block_bytes(BlockFormat::Bc1);
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    return blocks;
}

std::string write_dds(RgbaImage const& image, BlocksDone const& blocks_done)
{
    std::string bytes = bc1_header(image.width, image.height);
    std::uint32_t const levels = full_mipmap_count(image.width, image.height);
    bytes.reserve(DDS_HEADER_BYTES + level_byte_size(image.width, image.height, BlockFormat::Bc1) * 4 / 3 + 8 * levels);

    // Each level is made from the one before rather than from the input, so every step costs a
    // quarter of the last.
    RgbaImage level;
    RgbaImage const* current = &image;
    for (std::uint32_t index = 0; index < levels; ++index) {
        if (index > 0) {
            level = resample(*current, std::max(1u, current->width / 2), std::max(1u, current->height / 2), triangle_filter());
            current = &level;
        }
        append_blocks(bytes, *current, BlockFormat::Bc1, blocks_done);
    }
    return bytes;
}

} // namespace gfx
