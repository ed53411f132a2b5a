/*
 * Makes a mod by passing the client's surface textures through gfx::smooth_texture.
 * build_smooth_textures finds the install, starts the mod, then takes each name from
 * smooth_texture_names through lookup, bounded read, smoothing and write. A texture that drops out
 * on the way is skipped, while a failed write ends the build.
 */
#include "mods/smooth_textures.h"

#include "client/player_install.h"
#include "gfx/smooth_textures.h"
#include "mods/backups.h"
#include "mods/mod_operations.h"
#include "mods/mod_store.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/regular_file.h"

#include <array>

namespace mods {

namespace {

constexpr std::string_view TEXTURE_FOLDER = "PlatformContent/pc/textures";
constexpr std::array<std::string_view, 4> FIXED_TEXTURES {
    "plastic/diffuse.dds", "plastic/normal.dds", "plastic/normaldetail.dds", "studs.dds"
};
// The client's surface textures are a few megabytes; a file far larger is no texture of its.
constexpr std::uint64_t MAX_STOCK_TEXTURE_BYTES = 256ull << 20;

} // namespace

std::vector<std::string> smooth_texture_names(std::filesystem::path const& version_folder)
{
    std::vector<std::string> names(FIXED_TEXTURES.begin(), FIXED_TEXTURES.end());
    auto const water = platform::join_client_path(version_folder, std::string(TEXTURE_FOLDER) + "/water");
    if (auto entries = platform::list_folder(water)) {
        // Entries are not filtered by kind or extension; the build's later steps decide which of
        // them yield a texture.
        for (auto const& entry : *entries)
            names.push_back("water/" + entry.name);
    }
    return names;
}

std::expected<ApplyReport, std::string> build_smooth_textures()
{
    auto const install = client::find_player_install();
    if (!install)
        return std::unexpected(std::string("Roblox isn't installed."));
    auto started = new_mod("Smooth textures", "textures", "smooth");
    if (!started)
        return std::unexpected(started.error());
    for (auto const& name : smooth_texture_names(install->folder)) {
        // "studs.dds" becomes "PlatformContent/pc/textures/studs.dds". The same path finds the
        // stock file and names the mod's copy, so the two must not drift apart.
        std::string const relative = std::string(TEXTURE_FOLDER) + "/" + name;
        // Textures that are missing, unreadable or not of a block format are left as they are.
        auto const source = find_stock_file(*install, relative);
        if (!source)
            continue;
        auto const stock = platform::read_regular_file(*source, MAX_STOCK_TEXTURE_BYTES);
        if (!stock)
            continue;
        auto const texture = gfx::smooth_texture(*stock, name);
        if (!texture)
            continue;
        if (auto written = write_mod_file(started->files, relative, *texture); !written) {
            return std::unexpected(written.error());
        }
    }
    return install_new_mod(std::move(*started));
}

} // namespace mods
