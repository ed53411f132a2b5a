#include "gfx/square_textures.h"

#include "gfx/dds_writer.h"
#include "gfx/square_image.h"

#include <utility>

namespace gfx {

std::vector<std::expected<std::string, std::string>> square_dds_textures(std::span<std::filesystem::path const> paths,
    std::uint32_t side, std::function<void(std::size_t finished)> const& finished)
{
    std::vector<std::expected<std::string, std::string>> textures(paths.size(), std::unexpected(std::string()));
    for_each_image_square(
        paths, side,
        [&](std::size_t i, std::expected<RgbaImage, std::string> picture) {
            if (picture)
                textures[i] = write_dds(*picture);
            else
                textures[i] = std::unexpected(std::move(picture.error()));
        },
        finished);
    return textures;
}

} // namespace gfx
