#include "cloud/cloud_copy_build.h"

#include "archive/zip_writer.h"
#include "client/unicode_text.h"
#include "cloud/cloud_manifest.h"
#include "cloud/sync_lock.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/records.h"
#include "mods/path_rules.h"
#include "platform/files.h"
#include "platform/folder_tree.h"

#include <algorithm>

namespace cloud {

namespace {

archive::EntryOptions copy_entry_options()
{
    archive::EntryOptions options;
    options.level = 6;
    options.dos_date = archive::DOS_DATE_1980_01_01;
    options.dos_time = 0;
    options.made_by_version = 45;
    options.made_by_host = archive::HOST_UNIX;
    options.external_attributes = archive::UNIX_PLAIN_FILE_ATTRIBUTES;
    return options;
}

// Enough room for the archive of these files as they are now, so that it is never copied while
// it grows; no more than the largest archive that may leave, since a larger one is refused anyway.
std::uint64_t expected_archive_size(std::vector<CopyFile> const& files, std::size_t manifest_bytes, std::uint64_t limit)
{
    std::uint64_t bytes = manifest_bytes;
    std::uint64_t name_bytes = std::string_view(MANIFEST_ENTRY).size();
    for (auto const& file : files) {
        if (auto facts = platform::file_facts(file.path, platform::Follow::No))
            bytes += facts->size;
        name_bytes += file.entry.size();
    }
    return std::min(archive::ZipWriter::size_bound(files.size() + 1, bytes, name_bytes), limit);
}

// Held under the lock: the records and files are read, packed and dropped in one go.
std::expected<std::string, std::string> pack_setup(CopyLimits const& limits)
{
    auto const records = manifest_of(core::load_settings(), core::load_perf(), core::load_overlay());
    // A copy that its load would refuse is not sent: the player learns here what to change.
    if (auto breach = manifest_breach(records))
        return std::unexpected(std::string(UNFIT_SETUP_MESSAGE) + breach->message);
    auto const manifest = serialize_manifest(records);
    auto const options = copy_entry_options();

    auto const root = core::data_dir();
    std::vector<CopyFile> files;
    if (auto collected = collect_mod_files(root, root / "mods", files, limits.files); !collected)
        return std::unexpected(collected.error());

    archive::ZipWriter writer(expected_archive_size(files, manifest.size(), limits.archive_bytes));
    if (auto added = writer.add(MANIFEST_ENTRY, manifest, options); !added)
        return std::unexpected(added.error());

    std::uint64_t total = 0;
    for (auto const& file : files) {
        // A file is read whole, but one larger than a mod file may be is refused before any of it
        // is held: nothing else bounds what a mod folder may contain.
        auto bytes = platform::read_tree_file(core::data_tree_path(file.path), limits.file_bytes);
        if (!bytes) {
            if (bytes.error() == std::errc::file_too_large)
                return std::unexpected(std::string(LIBRARY_TOO_LARGE_MESSAGE));
            return std::unexpected(core::io_error_text(bytes.error()));
        }
        total += bytes->size();
        if (total > limits.total_bytes)
            return std::unexpected(std::string(LIBRARY_TOO_LARGE_MESSAGE));
        if (auto added = writer.add(file.entry, *bytes, options); !added)
            return std::unexpected(added.error());
    }
    auto archive = writer.finish();
    if (!archive)
        return std::unexpected(archive.error());
    if (archive->size() > limits.archive_bytes)
        return std::unexpected(std::string(COPY_TOO_LARGE_MESSAGE));
    return archive;
}

} // namespace

std::expected<void, std::string> collect_mod_files(
    std::filesystem::path const& root, std::filesystem::path const& folder, std::vector<CopyFile>& files, std::size_t max_files)
{
    if (!platform::file_facts(folder, platform::Follow::Yes))
        return {};
    auto entries = platform::list_folder(folder);
    if (!entries)
        return std::unexpected(core::io_error_text(entries.error()));
    for (auto const& entry : *entries) {
        auto const path = folder / entry.name;
        if (entry.kind == platform::EntryKind::Folder) {
            if (auto inner = collect_mod_files(root, path, files, max_files); !inner)
                return inner;
            continue;
        }
        // A link would let a mod carry files from anywhere on the machine; a pipe or a device
        // is no mod file and could hold the read up for good.
        if (entry.kind != platform::EntryKind::File)
            continue;
        auto name = client::path_text(path.lexically_relative(root));
        std::ranges::replace(name, '\\', '/');
        if (!mods::is_cloud_entry_path(name))
            continue;
        files.push_back({ std::move(name), path });
        if (files.size() > max_files)
            return std::unexpected(std::string(TOO_MANY_FILES_MESSAGE));
    }
    return {};
}

std::expected<std::string, std::string> build_cloud_copy(CopyLimits const& limits)
{
    auto guard = lock_sync();
    if (!guard)
        return std::unexpected(guard.error());
    return pack_setup(limits);
}

} // namespace cloud
