#include "gfx/square_textures.h"

#include "gfx/dds_writer.h"
#include "gfx/image_codecs.h"
#include "gfx/square_image.h"
#include "platform/parallel_steps.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

namespace gfx {

namespace {

// What each stage of a picture costs beside encoding its texture, in blocks encoded, as the
// release build spends it on six 2048 × 2048 pictures side by side: the 87,383 blocks of a
// 1024 × 1024 texture take some 150 ms (105 ms for the smooth faces of JPEGs, 220 ms for a PNG's
// grain: fitting a block costs more the more colours it holds), reading a file some 5 ms a MB,
// taking a picture's memory and scaling it some 16 ms each a million pixels (fresh pages come
// slowly), and decoding it some 21 ms (PNG), 2.5 ms (JPEG) or 5 ms (WebP) a million pixels.
constexpr std::uint64_t PNG_PIXELS_PER_DECODED_BLOCK = 80;
constexpr std::uint64_t JPEG_PIXELS_PER_DECODED_BLOCK = 720;
constexpr std::uint64_t WEBP_PIXELS_PER_DECODED_BLOCK = 360;
constexpr std::uint64_t FILE_BYTES_PER_READ_BLOCK = 340;
constexpr std::uint64_t PIXELS_PER_CLEARED_BLOCK = 100;
constexpr std::uint64_t PIXELS_PER_SCALED_BLOCK = 110;
constexpr std::uint32_t ROWS_TOLD_TOGETHER = 16;
// A decoding is told in about as many steps as a scaling.
constexpr std::uint64_t DECODING_STEPS_TOLD = 64;

std::uint64_t pixels_per_decoded_block(std::filesystem::path const& path)
{
    switch (image_format_from_name(path).value_or(ImageFormat::Png)) {
    case ImageFormat::Png:
        return PNG_PIXELS_PER_DECODED_BLOCK;
    case ImageFormat::Jpeg:
        return JPEG_PIXELS_PER_DECODED_BLOCK;
    case ImageFormat::Webp:
        return WEBP_PIXELS_PER_DECODED_BLOCK;
    }
    return PNG_PIXELS_PER_DECODED_BLOCK;
}

// One texture's work done, in its TEXTURE_PARTS. Its stages tell it from their threads (the
// encoding from several at once); each part is told once, through the step's advance.
class TextureShare {
public:
    TextureShare(platform::Advance const& advance, std::uint64_t blocks, std::uint64_t pixels_per_decoded_block)
        : m_advance(advance)
        , m_encode(blocks)
        , m_pixels_per_decoded_block(pixels_per_decoded_block)
    { }

    // The picture's size, from its header: what its decoding and scaling will cost.
    void sized(std::uint32_t width, std::uint32_t height, std::uint32_t side)
    {
        auto const pixels = std::uint64_t { width } * height;
        std::uint64_t const clear = pixels / PIXELS_PER_CLEARED_BLOCK;
        std::uint64_t const decode = pixels / m_pixels_per_decoded_block;
        std::uint64_t const scale = width == side && height == side ? 0 : pixels / PIXELS_PER_SCALED_BLOCK;
        tell([&] {
            m_sized = true;
            m_clear = clear;
            m_decode = decode;
            m_scale = scale;
            m_whole = m_read + clear + decode + scale + m_encode;
        });
    }

    // The file's bytes read so far, of its size. Told before the picture's size is known, it
    // counts from then on.
    void read(std::uint64_t done, std::uint64_t size)
    {
        auto const read = size / FILE_BYTES_PER_READ_BLOCK;
        tell([&] {
            m_whole += read - m_read;
            m_read = read;
            m_read_done = size == 0 ? read : read * std::min(done, size) / size;
        });
    }

    void cleared(std::uint32_t rows_done, std::uint32_t rows)
    {
        tell([&] { m_cleared = rows == 0 ? m_clear : m_clear * rows_done / rows; });
    }

    // From the decoding thread alone. Decoders tell far more often than is worth passing on.
    void decoding(std::uint64_t done, std::uint64_t whole)
    {
        auto const step = whole == 0 ? DECODING_STEPS_TOLD : done * DECODING_STEPS_TOLD / whole;
        if (step <= m_decoding_step && done != whole)
            return;
        m_decoding_step = step;
        tell([&] { m_decoded = whole == 0 ? m_decode : m_decode * done / whole; });
    }

    void scaled(std::uint32_t rows_done, std::uint32_t rows)
    {
        // Told as often as a band of blocks is, not for every row.
        if (rows_done % ROWS_TOLD_TOGETHER != 0 && rows_done != rows)
            return;
        tell([&] { m_scaled = rows == 0 ? m_scale : m_scale * rows_done / rows; });
    }

    void encoded(std::uint64_t blocks)
    {
        tell([&] { m_encoded += blocks; });
    }

    // Whatever is left, as when the picture could not be read.
    void finish()
    {
        tell([&] { m_finished = true; });
    }

private:
    template<class Change> void tell(Change const& change)
    {
        std::uint64_t more = 0;
        {
            std::lock_guard lock(m_mutex);
            change();
            auto const done = std::min(m_read_done + m_cleared + m_decoded + m_scaled + m_encoded, m_whole);
            // Nothing is told until the picture's size, and so the whole of its work, is known.
            std::uint64_t parts = 0;
            if (m_finished)
                parts = TEXTURE_PARTS;
            else if (m_sized && m_whole != 0)
                parts = done * TEXTURE_PARTS / m_whole;
            more = std::max(parts, m_told) - m_told;
            m_told += more;
        }
        if (more != 0)
            m_advance(more);
    }

    platform::Advance const& m_advance;
    std::uint64_t const m_encode;
    std::uint64_t const m_pixels_per_decoded_block;
    std::uint64_t m_decoding_step = 0; // the decoding thread's own
    std::mutex m_mutex;
    bool m_sized = false; // guarded by m_mutex, as is everything below
    std::uint64_t m_read = 0;
    std::uint64_t m_clear = 0;
    std::uint64_t m_decode = 0;
    std::uint64_t m_scale = 0;
    std::uint64_t m_whole = 0; // the file's alone before the picture's size is known
    std::uint64_t m_read_done = 0;
    std::uint64_t m_cleared = 0;
    std::uint64_t m_decoded = 0;
    std::uint64_t m_scaled = 0;
    std::uint64_t m_encoded = 0;
    bool m_finished = false;
    std::uint64_t m_told = 0;
};

} // namespace

std::vector<std::expected<std::string, std::string>> square_dds_textures(std::span<std::filesystem::path const> paths,
    std::uint32_t side, std::function<void(std::uint64_t done, std::uint64_t total)> const& progressed)
{
    std::vector<std::expected<std::string, std::string>> textures(paths.size(), std::unexpected(std::string()));
    PictureBatch batch;
    auto const blocks = full_chain_blocks(side, side);
    auto const total = TEXTURE_PARTS * paths.size();
    // Decoding and scaling keep a core busy: one thread per core.
    platform::for_each_step_measured(
        std::max(1u, std::thread::hardware_concurrency()), paths.size(),
        [&](std::size_t i, platform::Advance const& advance) {
            TextureShare share(advance, blocks, pixels_per_decoded_block(paths[i]));
            ReadingSteps const steps {
                [&](std::uint64_t done, std::uint64_t size) { share.read(done, size); },
                {
                    [&](std::uint32_t width, std::uint32_t height) { share.sized(width, height, side); },
                    [&](std::uint32_t done, std::uint32_t rows) { share.cleared(done, rows); },
                    [&](std::uint64_t done, std::uint64_t whole) { share.decoding(done, whole); },
                },
                [&](std::uint32_t done, std::uint32_t rows) { share.scaled(done, rows); },
            };
            auto picture = batch.load_square(paths[i], side, steps);
            if (picture)
                textures[i] = write_dds(*picture, [&](std::uint64_t encoded) { share.encoded(encoded); });
            else
                textures[i] = std::unexpected(std::move(picture.error()));
            share.finish();
        },
        [&](std::uint64_t done) { progressed(done, total); });
    return textures;
}

} // namespace gfx
