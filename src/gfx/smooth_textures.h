#pragma once

#include <optional>
#include <string>
#include <string_view>

// The textures of the built-in "Smooth textures" mod: the client's plastic, stud and water
// textures as textures of one flat colour each, in the stock files' own format, size and mipmap
// count.
namespace gfx {

// The replacement for one stock texture named `name` (relative to the client's texture folder,
// "plastic/normal.dds"): normal maps (a name containing "normal") become the flat normal
// (128, 128, 255, 255), every other texture the mean colour of its largest level. Nothing when the
// stock file is not a block-compressed DDS texture that can be read whole.
[[nodiscard]] std::optional<std::string> smooth_texture(std::string_view stock, std::string_view name);

} // namespace gfx
