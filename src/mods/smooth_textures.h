#pragma once

#include "mods/apply_engine.h"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

// The built-in "Smooth textures" mod, made from the client's own textures (gfx/smooth_textures.h).
namespace mods {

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
[[nodiscard]] std::expected<ApplyReport, std::string> build_smooth_textures();

} // namespace mods
