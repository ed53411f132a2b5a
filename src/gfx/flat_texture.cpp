/*
 * Reads the layout of a block-compressed DDS file, averages its largest level and builds a texture
 * of the same shape in a single colour. read_dds_layout comes first, and the layout it returns
 * steers the other two functions. mean_colour relies on its checks without repeating them: it
 * divides by the pixel count and reads every block of the largest level straight from the file's
 * bytes.
 */
#include "gfx/flat_texture.h"

#include "gfx/dds_writer.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace gfx {

namespace {

// Below this many blocks (a 512 × 512 level) one thread sums faster than several start.
constexpr std::uint64_t PARALLEL_SUM_BLOCKS = 16384;

// Reads four bytes as little-endian on any machine by starting from the last: 00 04 00 00 gives
// 1,024. The cast to unsigned char keeps bytes from 0x80 up from turning negative and spoiling the
// higher bits. The offset is not checked here; the caller must have made sure of the length.
std::uint32_t u32_at(std::string_view bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

std::optional<BlockFormat> format_of(std::string_view fourcc)
{
    if (fourcc == "DXT1")
        return BlockFormat::Bc1;
    if (fourcc == "DXT3")
        return BlockFormat::Bc2;
    if (fourcc == "DXT5")
        return BlockFormat::Bc3;
    if (fourcc == "BC4U" || fourcc == "ATI1")
        return BlockFormat::Bc4;
    if (fourcc == "BC5U" || fourcc == "ATI2")
        return BlockFormat::Bc5;
    return std::nullopt;
}

using Sums = std::array<std::uint64_t, 4>;

// Adds up the pixels of the block rows from first_row up to, not including, end_row. Blocks at the
// right and bottom edges may reach past the image, and those pixels are left out: a width of 10
// takes 3 blocks across, the last adding only 2 columns.
Sums sum_block_rows(std::string_view file, DdsLayout const& layout, std::uint32_t first_row, std::uint32_t end_row)
{
    std::uint32_t const across = (layout.width + 3) / 4;
    std::size_t const size = block_bytes(layout.format);
    auto const* blocks = reinterpret_cast<std::uint8_t const*>(file.data() + DDS_HEADER_BYTES);
    Sums sums {};
    std::array<std::uint8_t, 64> rgba {};
    for (std::uint32_t by = first_row; by < end_row; ++by) {
        std::uint32_t const rows = std::min<std::uint32_t>(4, layout.height - by * 4);
        for (std::uint32_t bx = 0; bx < across; ++bx) {
            decode_block(blocks + (std::size_t { by } * across + bx) * size, layout.format, rgba);
            std::uint32_t const columns = std::min<std::uint32_t>(4, layout.width - bx * 4);
            for (std::uint32_t py = 0; py < rows; ++py) {
                for (std::uint32_t px = 0; px < columns; ++px) {
                    for (std::size_t channel = 0; channel < 4; ++channel)
                        sums[channel] += rgba[(py * 4 + px) * 4 + channel];
                }
            }
        }
    }
    return sums;
}

} // namespace

std::optional<DdsLayout> read_dds_layout(std::string_view file)
{
    if (file.size() < DDS_HEADER_BYTES + 4 || !file.starts_with("DDS "))
        return std::nullopt;
    auto const format = format_of(file.substr(84, 4));
    if (!format)
        return std::nullopt;
    // The header holds the height (offset 12) before the width (offset 16).
    DdsLayout layout { u32_at(file, 16), u32_at(file, 12), std::max(1u, u32_at(file, 28)), *format };
    // Sides of 0 have no pixels to average. A mipmap count beyond the full chain or a largest
    // level longer than the file cannot come from a sound texture, and writing what such a
    // header asks for could take any amount of memory.
    if (layout.width == 0 || layout.height == 0 || layout.mipmaps > full_mipmap_count(layout.width, layout.height))
        return std::nullopt;
    // The subtraction cannot wrap, as the file was found longer than the header above.
    if (level_byte_size(layout.width, layout.height, layout.format) > file.size() - DDS_HEADER_BYTES)
        return std::nullopt;
    return layout;
}

std::array<std::uint8_t, 4> mean_colour(std::string_view file, DdsLayout const& layout)
{
    std::uint32_t const down = (layout.height + 3) / 4;
    std::uint64_t const blocks = std::uint64_t { (layout.width + 3) / 4 } * down;
    // hardware_concurrency may return 0, hence the floor of 1. The cap at the number of block rows
    // gives every thread at least one.
    unsigned const threads
        = blocks < PARALLEL_SUM_BLOCKS ? 1 : std::min(std::max(1u, std::thread::hardware_concurrency()), down);
    std::vector<Sums> partial(threads);
    {
        // Each worker writes only its own element of partial, so no lock is needed. The end of
        // this scope joins the threads, which must happen before the totals are read.
        std::vector<std::jthread> workers;
        for (unsigned t = 1; t < threads; ++t) {
            // Each share ends where the next begins: 10 rows over 4 threads split at 2, 5 and 7.
            // The product is taken in 64 bits so that it cannot overflow.
            auto const first = static_cast<std::uint32_t>(std::uint64_t { down } * t / threads);
            auto const end = static_cast<std::uint32_t>(std::uint64_t { down } * (t + 1) / threads);
            workers.emplace_back([&, t, first, end] { partial[t] = sum_block_rows(file, layout, first, end); });
        }
        partial[0] = sum_block_rows(file, layout, 0, static_cast<std::uint32_t>(down / threads));
    }
    std::uint64_t const pixels = std::uint64_t { layout.width } * layout.height;
    std::array<std::uint8_t, 4> mean {};
    for (std::size_t channel = 0; channel < 4; ++channel) {
        std::uint64_t total = 0;
        for (auto const& sums : partial)
            total += sums[channel];
        mean[channel] = static_cast<std::uint8_t>(total / pixels);
    }
    return mean;
}

std::string flat_texture(std::string_view file, DdsLayout const& layout, std::array<std::uint8_t, 4> colour)
{
    std::string out(file.substr(0, DDS_HEADER_BYTES));
    std::uint32_t width = layout.width;
    std::uint32_t height = layout.height;
    // An 8 × 2 texture with 4 levels gets 8 × 2, 4 × 1, 2 × 1 and 1 × 1, matching the count in the
    // copied header.
    for (std::uint32_t level = 0; level < layout.mipmaps; ++level) {
        append_flat_blocks(out, width, height, colour, layout.format);
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    return out;
}

} // namespace gfx
