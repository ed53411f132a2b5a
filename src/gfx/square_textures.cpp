#include "gfx/square_textures.h"

#include "gfx/dds_writer.h"
#include "gfx/square_image.h"
#include "platform/parallel_steps.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

namespace gfx {

namespace {

// What reading and scaling a picture cost beside encoding its texture, in blocks encoded: about
// one per 64 and one per 320 of the picture's pixels (six 2048 × 2048 PNGs of a photograph's grain
// side by side: some 150 ms of a core each to read and decode and 30 ms to scale, where the
// 87,383 blocks of a 1024 × 1024 texture take 230 ms).
constexpr std::uint64_t PIXELS_PER_DECODED_BLOCK = 64;
constexpr std::uint64_t PIXELS_PER_SCALED_BLOCK = 320;
constexpr std::uint32_t ROWS_TOLD_TOGETHER = 16;

// One texture's work done, in its TEXTURE_PARTS. Its stages tell it from their threads (the
// encoding from several at once); each part is told once, through the step's advance.
class TextureShare {
public:
    TextureShare(platform::Advance const& advance, std::uint64_t blocks)
        : m_advance(advance)
        , m_encode(blocks)
    { }

    void decoded(std::uint32_t width, std::uint32_t height, std::uint32_t side)
    {
        auto const pixels = std::uint64_t { width } * height;
        std::uint64_t const decode = pixels / PIXELS_PER_DECODED_BLOCK;
        std::uint64_t const scale = width == side && height == side ? 0 : pixels / PIXELS_PER_SCALED_BLOCK;
        tell([&] {
            m_scale = scale;
            m_whole = decode + scale + m_encode;
            m_done = decode;
        });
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
            auto const done = std::min(m_done + m_scaled + m_encoded, m_whole);
            auto const parts = m_finished ? TEXTURE_PARTS : m_whole == 0 ? 0 : done * TEXTURE_PARTS / m_whole;
            more = std::max(parts, m_told) - m_told;
            m_told += more;
        }
        if (more != 0)
            m_advance(more);
    }

    platform::Advance const& m_advance;
    std::uint64_t const m_encode;
    std::mutex m_mutex;
    std::uint64_t m_scale = 0; // guarded by m_mutex, as is everything below
    std::uint64_t m_whole = 0; // none known before the picture is decoded
    std::uint64_t m_done = 0;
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
            TextureShare share(advance, blocks);
            ReadingSteps const steps {
                [&](std::uint32_t width, std::uint32_t height) { share.decoded(width, height, side); },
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
