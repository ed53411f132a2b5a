#include "gfx/smooth_textures.h"

#include "gfx/flat_texture.h"

#include <array>

namespace gfx {

std::optional<std::string> smooth_texture(std::string_view stock, std::string_view name)
{
    auto const layout = read_dds_layout(stock);
    if (!layout)
        return std::nullopt;
    // A flat normal map points straight out of the surface, whatever the stock one held.
    std::array<std::uint8_t, 4> const colour = name.find("normal") != std::string_view::npos
        ? std::array<std::uint8_t, 4> { 128, 128, 255, 255 }
        : mean_colour(stock, *layout);
    return flat_texture(stock, *layout, colour);
}

} // namespace gfx
