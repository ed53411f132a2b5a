#include "cloud/cloud_copy_build.h"

#include "archive/zip_writer.h"
#include "client/unicode_text.h"
#include "cloud/cloud_manifest.h"
#include "cloud/sync_lock.h"
#include "cloud/sync_steps.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/failure_words.h"
#include "core/records.h"
#include "core/state_files.h"
#include "core/unfinished_changes.h"
#include "mods/mod_store.h"
#include "mods/pack_import.h"
#include "mods/path_rules.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/folder_tree.h"
#include "platform/utf8.h"

#include <algorithm>
#include <map>
#include <optional>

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

// A folder of the data folder that cannot be listed, in the player's words.
std::string unreadable(std::filesystem::path const& root, std::filesystem::path const& folder, std::error_code error)
{
    return "Vask couldn't read the folder " + client::path_text(folder.lexically_relative(root))
        + " in its data folder " + root.string() + ": " + core::failure_words(error);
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

std::string mod_folder_of(std::string_view entry)
{
    auto const first = entry.find('/');
    auto const second = entry.find('/', first + 1);
    return std::string(entry.substr(first + 1, second - first - 1));
}

// The path of an entry inside its mod's "files" folder, as the player's pack had it.
std::string in_files(std::string_view entry)
{
    auto const files = entry.find("/files/");
    return std::string(entry.substr(files + 7));
}

// The mods the store lists, with the files of each that a copy may hold, and the name each goes by.
struct ListedMods {
    std::vector<CopyFile> files;
    std::map<std::string, std::string> names; // folder -> the name the Mods page shows
};

std::string unfit(std::string const& sentence)
{
    return std::string(UNFIT_SETUP_MESSAGE) + sentence;
}

// Two entries whose names are one to a load, which compares them without regard to ASCII case.
std::string same_name_refusal(ListedMods const& mods, std::string const& first, std::string const& second)
{
    auto const first_folder = mod_folder_of(first);
    auto const second_folder = mod_folder_of(second);
    if (first_folder != second_folder)
        return unfit("The mods \"" + mods.names.at(first_folder) + "\" and \"" + mods.names.at(second_folder)
            + "\" are kept in folders whose names differ only in case (" + first_folder + " and " + second_folder
            + "), which a cloud copy can't tell apart. Delete one of them on the Mods page.");
    return unfit("The mod \"" + mods.names.at(first_folder) + "\" holds both " + in_files(first) + " and "
        + in_files(second) + ", whose names differ only in case: Roblox takes them for one file. Delete the mod on "
        + "the Mods page, and import its pack again with only one of them.");
}

// A file of a mod that a pack's import would have refused, and so a load refuses: a name that is
// not UTF-8 text (sent, it would reach the other computer under another name) or a file deeper
// than a pack's file may lie.
std::optional<std::string> unimportable_file(
    std::string const& name, CopyFile const& file, std::filesystem::path const& mod_folder)
{
    auto const relative = file.path.lexically_relative(mod_folder / "files");
    if (!platform::is_valid_utf8(relative.native()))
        return unfit("The mod \"" + name + "\" holds a file whose name isn't UTF-8 text (" + in_files(file.entry)
            + "), so it would reach another computer under another name. Rename it in "
            + (mod_folder / "files").string() + " and try again.");
    if (mods::file_name_too_long(in_files(file.entry)))
        return unfit("The mod \"" + name + "\" holds " + in_files(file.entry) + ", whose name is longer than the "
            + std::to_string(mods::PACK_FILE_NAME_LIMIT) + " bytes Vask copies, so it couldn't be loaded on another "
            + "computer. Shorten it in " + (mod_folder / "files").string() + " and try again.");
    auto const folders = static_cast<std::uint64_t>(std::ranges::count(in_files(file.entry), '/'));
    if (folders > mods::PACK_DEPTH_LIMIT)
        return unfit("The mod \"" + name + "\" holds " + in_files(file.entry) + ", which lies "
            + std::to_string(folders) + " folders deep; Vask imports files at most "
            + std::to_string(mods::PACK_DEPTH_LIMIT)
            + " folders deep. Delete the mod on the Mods page, and import its pack again without that file.");
    return std::nullopt;
}

// The mods a copy carries: those the store lists (a folder with a record it reads), by the rules a
// load applies to them, so that what is sent loads back. A folder without a readable record is no
// mod of the player's and stays behind, as does one whose name no copy may hold; a listed mod that
// a load would refuse refuses the build, with what to change.
std::expected<ListedMods, std::string> collect_listed_mods(std::filesystem::path const& root, std::size_t max_files)
{
    ListedMods listed;
    auto const folder = root / "mods";
    if (!platform::file_facts(folder, platform::Follow::Yes))
        return listed;
    auto entries = platform::list_folder(folder);
    if (!entries)
        return std::unexpected(unreadable(root, folder, entries.error()));
    std::map<std::string, std::string> lowered; // entry name without case -> entry name
    for (auto const& entry : *entries) {
        if (entry.kind != platform::EntryKind::Folder || !mods::is_valid_mod_id(entry.name))
            continue;
        auto const record = mods::read_mod_json(folder / entry.name);
        if (!record)
            continue;
        auto const& name = listed.names[entry.name] = record->name.empty() ? record->id : record->name;
        if (record->id != entry.name)
            return std::unexpected(unfit("The folder " + (folder / entry.name).string()
                + " holds the record of the mod \"" + name + "\", whose id (" + record->id
                + ") isn't the folder's name. Move that folder out of Vask's mods folder and try again."));
        auto const first = listed.files.size();
        if (auto collected = collect_mod_files(root, folder / entry.name, listed.files, max_files); !collected)
            return std::unexpected(collected.error());
        for (auto i = first; i < listed.files.size(); ++i) {
            auto const& added = listed.files[i].entry;
            if (auto refused = unimportable_file(name, listed.files[i], folder / entry.name))
                return std::unexpected(*refused);
            // As a pack's import compares names, beyond ASCII too ("É.png" and "é.png").
            auto const [earlier, fresh] = lowered.emplace(client::lower_unicode(added), added);
            if (!fresh)
                return std::unexpected(same_name_refusal(listed, earlier->second, added));
        }
    }
    return listed;
}

// A load reads every entry named "mod.json" as the record of the mod whose folder holds it.
std::expected<void, std::string> check_record_entry(
    ListedMods const& mods, CopyFile const& file, std::string_view bytes)
{
    if (!file.entry.ends_with("/mod.json"))
        return {};
    auto const folder = mod_folder_of(file.entry);
    auto const record = mods::parse_mod(bytes);
    if (record && record->id == folder)
        return {};
    auto const& name = mods.names.at(folder);
    if (file.entry == "mods/" + folder + "/mod.json")
        return std::unexpected(unfit("The mod \"" + name + "\" changed while the setup was being saved. Try again."));
    return std::unexpected(unfit("The mod \"" + name + "\" holds " + in_files(file.entry)
        + ", a file that a cloud copy would take for a mod's record. Delete the mod on the Mods page, and import its "
        + "pack again without that file."));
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
    auto listed = collect_listed_mods(root, limits.files);
    if (!listed)
        return std::unexpected(listed.error());
    auto const& files = listed->files;

    archive::ZipWriter writer(expected_archive_size(files, manifest.size(), limits.archive_bytes));
    if (auto added = writer.add(MANIFEST_ENTRY, manifest, options); !added)
        return std::unexpected(added.error());

    // A load counts every entry it unpacks, the manifest too.
    std::uint64_t total = manifest.size();
    for (auto const& file : files) {
        // A file is read whole, but one larger than a mod file may be is refused before any of it
        // is held: nothing else bounds what a mod folder may contain.
        auto bytes = platform::read_tree_file(core::data_tree_path(file.path), limits.file_bytes);
        if (!bytes) {
            if (bytes.error() == std::errc::file_too_large)
                return std::unexpected(std::string(LIBRARY_TOO_LARGE_MESSAGE));
            return std::unexpected("Vask couldn't read " + file.entry + " in its data folder " + root.string() + ": "
                + core::failure_words(bytes.error()));
        }
        total += bytes->size();
        if (total > limits.total_bytes)
            return std::unexpected(std::string(LIBRARY_TOO_LARGE_MESSAGE));
        if (auto checked = check_record_entry(*listed, file, *bytes); !checked)
            return std::unexpected(checked.error());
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
        return std::unexpected(unreadable(root, folder, entries.error()));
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
    // A change kept unfinished may hold part of the setup: what is live then is no setup to send.
    if (auto waits = core::check_no_change_waits("save your setup to the cloud", SETUP_ITEMS); !waits)
        return std::unexpected(waits.error());
    return pack_setup(limits);
}

} // namespace cloud
