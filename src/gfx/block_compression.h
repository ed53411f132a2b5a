#pragma once

#include "gfx/rgba_image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The block-compressed texture formats of DDS files (BC1 to BC5), through libsquish. Blocks are
// 4 × 4 pixels, stored row by row from the top left; a side that is not a multiple of 4 ends in
// partial blocks.
namespace gfx {

enum class BlockFormat { Bc1, Bc2, Bc3, Bc4, Bc5 };

// 8 for BC1 and BC4, 16 for the others.
[[nodiscard]] std::size_t block_bytes(BlockFormat);

// The bytes of one level of width × height pixels: ceil(width / 4) × ceil(height / 4) blocks.
// Computed without overflow for any sizes a file header can state.
[[nodiscard]] std::uint64_t level_byte_size(std::uint64_t width, std::uint64_t height, BlockFormat);

// Told, from the thread that encoded them, of every band of blocks encoded: its number of blocks.
using BlocksDone = std::function<void(std::uint64_t blocks)>;

// Appends the blocks of `image`. In the partial blocks at the right and bottom edges only the
// pixels inside the image are fitted. Large levels are encoded on all processors. `blocks_done`,
// when given, hears of the blocks a band at a time, so that telling costs nothing beside them.
void append_blocks(std::string& out, RgbaImage const&, BlockFormat, BlocksDone const& blocks_done = {});

// Appends the same bytes `append_blocks` would for a width × height image of one colour, without
// making the image: such a level has at most four different blocks (whole, right edge, bottom
// edge, corner), each encoded once and repeated.
void append_flat_blocks(
    std::string& out, std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> colour, BlockFormat);

// Decodes one block into 16 RGBA pixels (row by row). BC4 gives its value in red, green and blue
// with alpha 255; BC5 gives red and green with blue 0 and alpha 255; a BC1 block in three-colour
// mode gives alpha 0 for its transparent index.
void decode_block(std::uint8_t const* block, BlockFormat, std::array<std::uint8_t, 64>& rgba);

} // namespace gfx
