/*
 * Packs the allowed files of one installed mod into a ZIP archive and writes it where the user
 * chose. The checks come first, cheapest first: the mod exists, has files, stays within the count
 * and size limits, and the target lies outside the folders the program and the client own. Only
 * then are the files read and the archive built, and the target is written last, so a failure
 * before that leaves a file already there as it was.
 */
#include "mods/mod_export.h"

#include "archive/zip_writer.h"
#include "client/player_install.h"
#include "core/chosen_file.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "mods/mod_store.h"
#include "platform/files.h"
#include "platform/folder_tree.h"

#include <algorithm>

namespace mods {

namespace {

// Drops the empty part that a trailing slash leaves and each ".", so that "/a/b/" and "/a/./b"
// give the same parts as "/a/b". Taking the absolute path can throw, which `lies_inside` catches.
std::vector<std::filesystem::path> components(std::filesystem::path const& path)
{
    std::vector<std::filesystem::path> parts;
    for (auto const& part : std::filesystem::absolute(path)) {
        if (!part.empty() && part != ".")
            parts.push_back(part);
    }
    return parts;
}

// The folder with every link on its way resolved, as far as it exists.
std::filesystem::path resolved_folder(std::filesystem::path const& folder)
{
    std::error_code error;
    // A bare file name has an empty parent, which stands for the working folder. On an error the
    // folder is compared as written.
    auto resolved = std::filesystem::weakly_canonical(folder.empty() ? "." : folder, error);
    return error ? folder : resolved;
}

} // namespace

bool lies_inside(std::filesystem::path const& target, std::filesystem::path const& folder)
{
    try {
        auto const target_parts = components(target);
        auto const folder_parts = components(folder);
        // Whole parts are compared, so "/data/mods2" does not lie in "/data/mods". The sizes go
        // first because `std::equal` reads as many parts of the target as the folder has.
        return folder_parts.size() <= target_parts.size()
            && std::equal(folder_parts.begin(), folder_parts.end(), target_parts.begin());
    } catch (std::filesystem::filesystem_error const&) {
        // No working folder to place a relative path in: nothing can be said to lie inside.
        return false;
    }
}

std::uint64_t export_size(std::vector<ModFile> const& files)
{
    std::uint64_t total = 0;
    // Both the file's size and the sum are capped at 104,857,601, so the addition cannot overflow:
    // two files of 60 MiB give 104,857,601, which is over the limit whatever the true sum.
    for (auto const& file : files) {
        // A file whose size cannot be read counts nothing.
        if (auto facts = platform::file_facts(file.path, platform::Follow::Yes))
            total = std::min(total + std::min(facts->size, EXPORT_SIZE_LIMIT + 1), EXPORT_SIZE_LIMIT + 1);
    }
    return total;
}

std::expected<std::string, std::string> export_archive(std::vector<ModFile> const& files, std::uint64_t total_size)
{
    std::uint64_t name_bytes = 0;
    for (auto const& file : files)
        name_bytes += file.relative.size();
    archive::ZipWriter writer(archive::ZipWriter::size_bound(files.size(), total_size, name_bytes));
    for (auto const& file : files) {
        // One file that cannot be read or added ends the export, and the entries gathered so far
        // are dropped with the writer.
        auto bytes = platform::read_tree_file(core::data_tree_path(file.path), EXPORT_SIZE_LIMIT);
        if (!bytes)
            return std::unexpected(core::io_error_text(bytes.error()));
        if (auto added = writer.add(file.relative, *bytes); !added)
            return std::unexpected(added.error());
    }
    return writer.finish();
}

CommandResult mod_export(std::string_view id, std::string_view path)
{
    auto const mods = list_mods();
    if (std::ranges::find(mods, id, &Mod::id) == mods.end())
        return std::unexpected("Mod not found.");
    auto const files = mod_files(id);
    if (files.empty())
        return std::unexpected("This mod has no exportable files.");
    // With more than 2,500 files the count alone refuses, and no size is looked up. Exactly 2,500
    // files or 104,857,600 bytes still pass.
    std::uint64_t const total = files.size() > EXPORT_FILE_LIMIT ? 0 : export_size(files);
    if (files.size() > EXPORT_FILE_LIMIT || total > EXPORT_SIZE_LIMIT)
        return std::unexpected("This mod exceeds the portable export limit.");

    std::filesystem::path const target { std::string(path) };
    auto const install = client::find_player_install();
    // By the path as written, and where the folders really are, so that a linked folder on the way
    // cannot lead inside either.
    auto const resolved = resolved_folder(target.parent_path()) / target.filename();
    auto const inside = [&](std::filesystem::path const& folder) {
        return lies_inside(target, folder) || lies_inside(resolved, resolved_folder(folder));
    };
    if (inside(core::data_dir()) || (install && inside(install->folder)))
        return std::unexpected("Choose an export outside the Vask data and Roblox folders.");

    auto archive = export_archive(files, total);
    if (!archive)
        return std::unexpected(archive.error());
    if (auto written = core::write_chosen_file(target, *archive); !written)
        return std::unexpected(written.error());
    return nullptr;
}

} // namespace mods
