#include "mods/user_file_mods.h"

#include "client/player_install.h"
#include "client/unicode_text.h"
#include "core/error_text.h"
#include "core/state_files.h"
#include "gfx/dds_writer.h"
#include "gfx/sky_render.h"
#include "gfx/square_image.h"
#include "gfx/square_textures.h"
#include "mods/cursor_mods.h"
#include "mods/file_names.h"
#include "mods/mod_operations.h"
#include "mods/mod_store.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/unicode_text.h"
#include "platform/utf8.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace mods {

namespace {

constexpr std::uint32_t CURSOR_SIDE = 64;
constexpr std::string_view FONT_FOLDER = "content/fonts";
constexpr std::string_view FAMILIES_FOLDER = "content/fonts/families";
constexpr std::string_view DEATH_SOUND = "content/sounds/ouch.ogg";
// A chosen font or sound is read whole into memory; this keeps a wrong pick (a disk image, say)
// from exhausting it. Real fonts and sounds are a few megabytes at most.
constexpr std::uint64_t MAX_USER_FILE_BYTES = 256ull << 20;
// The client's family files are a few kilobytes each, three levels deep (the family, its list
// of faces, a face), and all of them together well under a megabyte. Anything under that folder
// may have come from a pack, though, and indenting a file to two spaces a level costs twice its
// depth on every line: without these bounds a 10 KB file nested 5,000 deep becomes 50 MB.
constexpr std::uint64_t MAX_FAMILY_FILE_BYTES = 1ull << 20;
constexpr int MAX_FAMILY_DEPTH = 16;
constexpr std::size_t MAX_FAMILY_BYTES_REWRITTEN = 16ull << 20;

struct ModFileBytes {
    std::string relative;
    std::string bytes;
};

std::expected<ApplyReport, std::string> write_and_install(NewMod started, std::vector<ModFileBytes> const& files)
{
    for (auto const& file : files) {
        if (auto written = write_mod_file(started.files, file.relative, file.bytes); !written) {
            return std::unexpected(written.error());
        }
    }
    return install_new_mod(std::move(started));
}

std::expected<std::string, std::string> read_user_file(std::string const& path)
{
    auto bytes = platform::read_regular_file(path, MAX_USER_FILE_BYTES);
    if (!bytes)
        return std::unexpected(core::io_error_text(bytes.error()));
    return std::move(*bytes);
}

// Thrown out of the parser at the first array or object nested deeper than MAX_FAMILY_DEPTH, so
// that no more of the file is read.
struct NestedTooDeeply { };

// One family file with every face pointed at `asset`; nothing when the file is not UTF-8 JSON,
// lists no faces, or has a shape that cannot be edited (a top level or a face that is neither
// an object nor null).
std::expected<std::optional<std::string>, NestedTooDeeply> rewrite_family(std::string_view text, std::string const& asset)
{
    if (!platform::is_valid_utf8(text))
        return std::nullopt;
    auto const bounded = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        bool const opens = event == nlohmann::json::parse_event_t::object_start
            || event == nlohmann::json::parse_event_t::array_start;
        if (opens && depth >= MAX_FAMILY_DEPTH)
            throw NestedTooDeeply {};
        return true;
    };
    // Plain json keeps members in byte order of their names, the order the rewritten file has.
    nlohmann::json family;
    try {
        family = nlohmann::json::parse(text, bounded);
    } catch (nlohmann::json::exception const&) {
        return std::nullopt;
    } catch (NestedTooDeeply const& too_deep) {
        return std::unexpected(too_deep);
    }
    if (!family.is_object())
        return std::nullopt;
    auto faces = family.find("faces");
    if (faces == family.end() || !faces->is_array())
        return std::nullopt;
    for (auto& face : *faces) {
        if (!face.is_null() && !face.is_object())
            return std::nullopt;
        face["assetId"] = asset;
    }
    return family.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The rewritten copy of every family file of the client, by its name in the mod.
std::expected<std::vector<ModFileBytes>, std::string> rewritten_families(
    std::filesystem::path const& version_folder, std::string const& font_name)
{
    std::string const where = "Roblox's " + std::string(FAMILIES_FOLDER);
    auto const folder = platform::join_client_path(version_folder, FAMILIES_FOLDER);
    auto entries = platform::list_folder(folder);
    if (!entries) {
        if (entries.error() == std::errc::no_such_file_or_directory || entries.error() == std::errc::not_a_directory)
            return std::unexpected(where + " folder is missing, so there are no font families to point at the font.");
        return std::unexpected("Couldn't read " + where + " folder: " + core::io_error_text(entries.error()));
    }
    std::string const asset = "rbxasset://fonts/" + font_name;
    std::vector<ModFileBytes> families;
    std::size_t rewritten_bytes = 0;
    for (auto const& entry : *entries) {
        if (entry.kind == platform::EntryKind::Folder)
            continue;
        // Families that cannot be read are left to the client's own files.
        auto text = platform::read_regular_file(folder / entry.name, MAX_FAMILY_FILE_BYTES);
        if (!text)
            continue;
        auto const name = client::valid_utf8(entry.name);
        auto rewritten = rewrite_family(*text, asset);
        if (!rewritten) {
            return std::unexpected("The font family file " + name + " in " + where + " is nested more than "
                + std::to_string(MAX_FAMILY_DEPTH) + " levels deep, so it can't be rewritten.");
        }
        if (!*rewritten)
            continue;
        rewritten_bytes += (*rewritten)->size();
        if (rewritten_bytes > MAX_FAMILY_BYTES_REWRITTEN) {
            return std::unexpected("The font family files in " + where + " are too large to rewrite (more than "
                + std::to_string(MAX_FAMILY_BYTES_REWRITTEN >> 20) + " MB in all).");
        }
        families.push_back({ std::string(FAMILIES_FOLDER) + "/" + name, std::move(**rewritten) });
    }
    return families;
}

} // namespace

std::string custom_sky_name(std::optional<std::string> const& asked)
{
    if (asked && !platform::trim_white_space(*asked).empty())
        return *asked;
    return "Custom sky";
}

std::expected<ApplyReport, std::string> create_sky_from_images(std::optional<std::string> const& name,
    std::optional<std::map<std::string, std::string>> const& faces, StepsDone const& faces_done)
{
    for (auto const& face : gfx::SKY_FACES) {
        if (!faces || !faces->contains(std::string(face.key)))
            return std::unexpected(std::string("Pick an image for all six sides."));
    }
    auto started = new_mod(custom_sky_name(name), "skybox", "");
    if (!started)
        return std::unexpected(started.error());
    // The six pictures are read, scaled and encoded side by side; the faces are then written in
    // their order, the first picture that could not be read failing the whole sky. Side by side
    // they would all be done at once near the end, so the count goes by the share of their work
    // done: a face's worth of work is one step.
    std::vector<std::filesystem::path> paths;
    for (auto const& face : gfx::SKY_FACES)
        paths.emplace_back(faces->at(std::string(face.key)));
    std::size_t told = 0;
    auto const progressed = [&](std::uint64_t done, std::uint64_t total) {
        auto const steps = gfx::SKY_FACES.size();
        while (faces_done && told < done * steps / total)
            faces_done(++told, steps);
    };
    auto const textures = gfx::square_dds_textures(paths, gfx::SKY_FACE_SIDE, progressed);
    for (std::size_t i = 0; i < gfx::SKY_FACES.size(); ++i) {
        if (!textures[i])
            return std::unexpected(textures[i].error());
        auto const texture = gfx::sky_face_texture(gfx::SKY_FACES[i].key);
        if (auto written = write_mod_file(started->files, texture, *textures[i]); !written)
            return std::unexpected(written.error());
    }
    return install_new_mod(std::move(*started));
}

std::expected<ApplyReport, std::string> create_cursor_from_image(std::string const& path)
{
    auto image = gfx::load_image_square(path, CURSOR_SIDE);
    if (!image)
        return std::unexpected(image.error());
    return mods::write_cursor_mod(file_stem_or_custom(path) + " (cursor)", "", *image);
}

std::expected<ApplyReport, std::string> create_font_mod(std::string const& path)
{
    auto const extension = lowercase_extension(path);
    if (extension != "ttf" && extension != "otf")
        return std::unexpected(std::string("Fonts have to be .ttf or .otf files."));
    auto const install = client::find_player_install();
    if (!install)
        return std::unexpected(NOT_INSTALLED_MESSAGE);
    // Everything is read before the mod is started, so a failure leaves nothing behind.
    auto font = read_user_file(path);
    if (!font)
        return std::unexpected(font.error());
    std::string const font_name = "VaskFont." + extension;
    auto files = rewritten_families(install->folder, font_name);
    if (!files)
        return std::unexpected(files.error());
    files->insert(files->begin(), { std::string(FONT_FOLDER) + "/" + font_name, std::move(*font) });

    auto started = new_mod(file_stem_or_custom(path) + " (font)", "font", "");
    if (!started)
        return std::unexpected(started.error());
    return write_and_install(std::move(*started), *files);
}

std::expected<ApplyReport, std::string> create_sound_mod(std::string const& path)
{
    auto sound = read_user_file(path);
    if (!sound)
        return std::unexpected(sound.error());
    if (!sound->starts_with("OggS"))
        return std::unexpected(std::string("The death sound has to be an .ogg file."));
    auto started = new_mod(file_stem_or_custom(path) + " (death sound)", "sound", "");
    if (!started)
        return std::unexpected(started.error());
    return write_and_install(std::move(*started), { { std::string(DEATH_SOUND), std::move(*sound) } });
}

} // namespace mods
