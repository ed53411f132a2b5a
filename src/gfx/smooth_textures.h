#pragma once

#include "mods/apply_engine.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The built-in "Smooth textures" mod: the client's plastic, stud and water textures replaced by
// textures of one flat colour each, in the stock files' own format, size and mipmap count.
namespace gfx {

// The replacement for one stock texture named `name` (relative to the client's texture folder,
// "plastic/normal.dds"): normal maps (a name containing "normal") become the flat normal
// (128, 128, 255, 255), every other texture the mean colour of its largest level. Nothing when the
// stock file is not a block-compressed DDS texture that can be read whole.
[[nodiscard]] std::optional<std::string> smooth_texture(std::string_view stock, std::string_view name);

// The textures the mod replaces, relative to "PlatformContent/pc/textures" of the version
// folder: "plastic/diffuse.dds", "plastic/normal.dds", "plastic/normaldetail.dds", "studs.dds",
// then "water/" and each entry of the client's water folder in listing order (none when the
// folder cannot be listed).
[[nodiscard]] std::vector<std::string> smooth_texture_names(std::filesystem::path const& version_folder);

// Builds the mod from the newest client's stock textures (its backups first, so a build while an
// earlier smooth-textures mod is applied still reads the stock files), then installs and applies
// it in place of any earlier one. Fails with "Roblox isn't installed." before anything is made,
// with a write's error, or as installing fails ("Nothing in there can be applied to Roblox." when
// no texture could be made). Runs in the calling task; any thread.
[[nodiscard]] std::expected<mods::ApplyReport, std::string> build_smooth_textures();

} // namespace gfx
