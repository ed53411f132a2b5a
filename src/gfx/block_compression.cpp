#include "gfx/block_compression.h"

#include "platform/parallel_steps.h"

#include <algorithm>
#include <numeric>
#include <squish.h>
#include <thread>
#include <vector>

namespace gfx {

namespace {

// Below this many blocks (a 256 × 256 level) starting threads costs more than it saves.
constexpr std::uint64_t PARALLEL_BLOCKS = 4096;
// Blocks are fitted in bands of this many block rows (a 1024-pixel-wide level: 4,096 blocks a
// band). The bands, not the threads, decide which blocks are fitted twice, so a texture comes out
// the same whatever number of threads made it.
constexpr std::uint32_t BAND_ROWS = 16;
// In each band, this share of the blocks (the worst fitted, at least one) is fitted again.
constexpr std::size_t REFIT_SHARE = 16;

int squish_flags(BlockFormat format)
{
    switch (format) {
    case BlockFormat::Bc1:
        return squish::kDxt1;
    case BlockFormat::Bc2:
        return squish::kDxt3;
    case BlockFormat::Bc3:
        return squish::kDxt5;
    case BlockFormat::Bc4:
        return squish::kBc4;
    case BlockFormat::Bc5:
        return squish::kBc5;
    }
    return squish::kDxt1;
}

std::uint32_t blocks_across(std::uint32_t size)
{
    return size / 4 + (size % 4 != 0 ? 1 : 0);
}

// The 16 source pixels of the block at (bx, by) and the mask of those inside the image.
int gather_block(RgbaImage const& image, std::uint32_t bx, std::uint32_t by, std::array<std::uint8_t, 64>& block)
{
    block.fill(0);
    int mask = 0;
    for (std::uint32_t py = 0; py < 4; ++py) {
        std::uint32_t const y = by * 4 + py;
        if (y >= image.height)
            break;
        for (std::uint32_t px = 0; px < 4; ++px) {
            std::uint32_t const x = bx * 4 + px;
            if (x >= image.width)
                break;
            std::copy_n(image.at(x, y), 4, block.begin() + (py * 4 + px) * 4);
            mask |= 1 << (py * 4 + px);
        }
    }
    return mask;
}

// Squared error of the encoded block against the pixels inside the image, over all four channels.
std::uint32_t block_error(
    std::uint8_t const* encoded, BlockFormat format, std::array<std::uint8_t, 64> const& pixels, int mask)
{
    std::array<std::uint8_t, 64> decoded {};
    decode_block(encoded, format, decoded);
    std::uint32_t sum = 0;
    for (int i = 0; i < 16; ++i) {
        if ((mask & (1 << i)) == 0)
            continue;
        for (int channel = 0; channel < 4; ++channel) {
            int const error = int { decoded[i * 4 + channel] } - pixels[i * 4 + channel];
            sum += static_cast<std::uint32_t>(error * error);
        }
    }
    return sum;
}

// Encodes the block rows first_row to end_row - 1. libsquish's range fit is some forty times
// faster than its cluster fit and as good on smooth blocks, but loses where a block's colours do
// not lie along one line; those are few, and the worst of them are fitted again with cluster fit,
// keeping whichever decodes closer. On pictures this is 0.3 to 0.5 dB (PSNR) better than the
// range fit alone, at about three times its cost, and ten times faster than cluster fit for all.
// BC4 and BC5 have no colour fit to choose.
void encode_band(
    RgbaImage const& image, BlockFormat format, std::uint8_t* out, std::uint32_t first_row, std::uint32_t end_row)
{
    std::uint32_t const across = blocks_across(image.width);
    std::size_t const size = block_bytes(format);
    int const flags = squish_flags(format);
    bool const refit = format == BlockFormat::Bc1 || format == BlockFormat::Bc2 || format == BlockFormat::Bc3;
    std::array<std::uint8_t, 64> block {};
    std::vector<std::uint32_t> errors;
    errors.reserve(std::size_t { end_row - first_row } * across);
    auto const at = [&](std::size_t index) { return out + (std::size_t { first_row } * across + index) * size; };
    for (std::uint32_t by = first_row; by < end_row; ++by) {
        for (std::uint32_t bx = 0; bx < across; ++bx) {
            int const mask = gather_block(image, bx, by, block);
            std::uint8_t* encoded = at(errors.size());
            squish::CompressMasked(block.data(), mask, encoded, refit ? flags | squish::kColourRangeFit : flags);
            errors.push_back(refit ? block_error(encoded, format, block, mask) : 0);
        }
    }
    if (!refit)
        return;

    std::vector<std::uint32_t> worst(errors.size());
    std::iota(worst.begin(), worst.end(), 0u);
    std::size_t const count = (errors.size() + REFIT_SHARE - 1) / REFIT_SHARE;
    // Ties go to the earlier block, so the choice is the same on every run.
    auto const worse
        = [&](std::uint32_t a, std::uint32_t b) { return errors[a] > errors[b] || (errors[a] == errors[b] && a < b); };
    std::nth_element(worst.begin(), worst.begin() + static_cast<std::ptrdiff_t>(count), worst.end(), worse);
    std::array<std::uint8_t, 16> again {};
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t const index = worst[k];
        if (errors[index] == 0)
            continue; // as good as it gets
        int const mask = gather_block(image, index % across, first_row + index / across, block);
        squish::CompressMasked(block.data(), mask, again.data(), flags | squish::kColourClusterFit);
        if (block_error(again.data(), format, block, mask) < errors[index])
            std::copy_n(again.begin(), size, at(index));
    }
}

// Which of the 16 pixels of a block lie inside the image, for a block `columns` pixels wide and
// `rows` high.
int block_mask(std::uint32_t columns, std::uint32_t rows)
{
    int mask = 0;
    for (std::uint32_t py = 0; py < rows; ++py) {
        for (std::uint32_t px = 0; px < columns; ++px)
            mask |= 1 << (py * 4 + px);
    }
    return mask;
}

} // namespace

std::size_t block_bytes(BlockFormat format)
{
    return format == BlockFormat::Bc1 || format == BlockFormat::Bc4 ? 8 : 16;
}

std::uint64_t level_byte_size(std::uint64_t width, std::uint64_t height, BlockFormat format)
{
    std::uint64_t const across = (width + 3) / 4;
    std::uint64_t const down = (height + 3) / 4;
    if (across == 0 || down == 0)
        return 0;
    // A file header can ask for more than 64 bits can count: saturate rather than wrap.
    std::uint64_t const limit = UINT64_MAX / block_bytes(format);
    if (across > limit / down)
        return UINT64_MAX;
    return across * down * block_bytes(format);
}

void append_blocks(std::string& out, RgbaImage const& image, BlockFormat format, BlocksDone const& blocks_done)
{
    std::uint32_t const across = blocks_across(image.width);
    std::uint32_t const down = blocks_across(image.height);
    std::size_t const start = out.size();
    out.resize(start + std::size_t { across } * down * block_bytes(format));
    auto* blocks = reinterpret_cast<std::uint8_t*>(out.data() + start);

    std::uint32_t const bands = (down + BAND_ROWS - 1) / BAND_ROWS;
    std::uint64_t const count = std::uint64_t { across } * down;
    unsigned const threads = count < PARALLEL_BLOCKS ? 1 : std::max(1u, std::thread::hardware_concurrency());
    platform::for_each_step_on(threads, bands, [&](std::size_t band) {
        auto const first = static_cast<std::uint32_t>(band * BAND_ROWS);
        auto const end = std::min(down, first + BAND_ROWS);
        encode_band(image, format, blocks, first, end);
        if (blocks_done)
            blocks_done(std::uint64_t { across } * (end - first));
    });
}

void append_flat_blocks(
    std::string& out, std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> colour, BlockFormat format)
{
    std::uint32_t const across = blocks_across(width);
    std::uint32_t const down = blocks_across(height);
    std::size_t const size = block_bytes(format);
    int const flags = squish_flags(format);
    std::array<std::uint8_t, 64> pixels {};
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        std::copy(colour.begin(), colour.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i));

    // The blocks of a row are whole except perhaps the last; so are the rows but perhaps the last.
    std::uint32_t const last_columns = width % 4 == 0 ? 4 : width % 4;
    std::uint32_t const last_rows = height % 4 == 0 ? 4 : height % 4;
    auto encode = [&](std::uint32_t columns, std::uint32_t rows) {
        std::string block(size, '\0');
        squish::CompressMasked(pixels.data(), block_mask(columns, rows), block.data(), flags);
        return block;
    };
    auto const row_of = [&](std::uint32_t rows) {
        auto const whole = encode(4, rows);
        auto const edge = last_columns == 4 ? whole : encode(last_columns, rows);
        std::string row;
        row.reserve(std::size_t { across } * size);
        for (std::uint32_t bx = 0; bx + 1 < across; ++bx)
            row += whole;
        row += edge;
        return row;
    };
    if (across == 0 || down == 0)
        return;
    out.reserve(out.size() + std::size_t { across } * down * size);
    if (down > 1) {
        auto const whole_row = row_of(4);
        for (std::uint32_t by = 0; by + 1 < down; ++by)
            out += whole_row;
    }
    out += row_of(last_rows);
}

void decode_block(std::uint8_t const* block, BlockFormat format, std::array<std::uint8_t, 64>& rgba)
{
    if (format != BlockFormat::Bc4 && format != BlockFormat::Bc5) {
        squish::Decompress(rgba.data(), block, squish_flags(format));
        return;
    }
    // libsquish encodes BC4 and BC5 but decodes them as BC1. Each of their channels is stored
    // exactly as the alpha half of a BC3 block, so the BC3 decoder reads them one at a time.
    auto const channel = [](std::uint8_t const* half) {
        std::array<std::uint8_t, 16> bc3 {};
        std::copy_n(half, 8, bc3.begin());
        std::array<std::uint8_t, 64> decoded {};
        squish::Decompress(decoded.data(), bc3.data(), squish::kDxt5);
        return decoded;
    };
    auto const red = channel(block);
    auto const green = format == BlockFormat::Bc5 ? channel(block + 8) : red;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = red[i + 3];
        rgba[i + 1] = green[i + 3];
        rgba[i + 2] = format == BlockFormat::Bc4 ? red[i + 3] : 0;
        rgba[i + 3] = 255;
    }
}

} // namespace gfx
