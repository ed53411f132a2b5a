#include "cloud/copy_unpack.h"

#include "archive/zip_reader.h"
#include "client/unicode_text.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/failure_words.h"
#include "core/state_files.h"
#include "mods/mod_store.h"
#include "mods/pack_import.h"
#include "mods/path_rules.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/folder_tree.h"
#include "platform/utf8.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

namespace cloud {

namespace {

struct CheckedEntry {
    std::uint64_t index;
    std::string name;
};

// The second "/"-separated component: the mod folder of a name inside "mods".
std::string_view mod_folder_of(std::string_view name)
{
    auto const first = name.find('/');
    auto const second = name.find('/', first + 1);
    return name.substr(first + 1, second - first - 1);
}

// A mod file deeper below its "files" folder than a pack's import takes a file.
static_assert(mods::PACK_DEPTH_LIMIT == 32, "TOO_DEEP_MESSAGE names the limit");
static_assert(mods::PACK_FILE_NAME_LIMIT == 221, "NAME_TOO_LONG_MESSAGE names the limit");

bool too_deep(std::string_view name)
{
    auto const files = name.find("/files/");
    if (!name.starts_with("mods/") || files == std::string_view::npos)
        return false;
    auto const inside = name.substr(files + 7);
    return static_cast<std::uint64_t>(std::ranges::count(inside, '/')) > mods::PACK_DEPTH_LIMIT;
}

// Every entry is judged on what the archive declares before a single byte is inflated, so a
// copy that claims too much costs nothing to refuse.
std::expected<std::vector<CheckedEntry>, std::string> check_entries(archive::ZipReader const& reader)
{
    std::vector<CheckedEntry> files;
    std::set<std::string> seen;
    std::uint64_t declared_total = 0;
    for (std::uint64_t index = 0; index < reader.entry_count(); ++index) {
        auto entry = reader.entry(index);
        if (!entry)
            return std::unexpected(entry.error());
        auto name = archive::entry_name_text(entry->raw_name);
        if (name.ends_with('/') || name.ends_with('\\'))
            continue;
        // A name that is not UTF-8 is not one a copy of this program's holds: read another way, it
        // would name another file than the one sent.
        if (!mods::is_cloud_entry_path(name) || !platform::is_valid_utf8(entry->raw_name))
            return std::unexpected(UNSAFE_PATH_MESSAGE);
        // A case-insensitive file system would make two such names one file, and so does the
        // client: names are compared as a pack's import compares them.
        if (!seen.insert(client::lower_unicode(name)).second)
            return std::unexpected(UNSAFE_PATH_MESSAGE);
        if (too_deep(name))
            return std::unexpected(TOO_DEEP_MESSAGE);
        if (name.starts_with("mods/") && name.find("/files/") != std::string::npos && mods::file_name_too_long(name))
            return std::unexpected(NAME_TOO_LONG_MESSAGE);
        if (entry->unix_mode && archive::is_link_mode(*entry->unix_mode))
            return std::unexpected(UNSAFE_PATH_MESSAGE);
        auto const size = entry->declared_size;
        declared_total = size > std::numeric_limits<std::uint64_t>::max() - declared_total
            ? std::numeric_limits<std::uint64_t>::max()
            : declared_total + size;
        if (declared_total > EXPANDED_LIMIT || size > FILE_SIZE_LIMIT)
            return std::unexpected(EXPANDED_TOO_LARGE_MESSAGE);
        files.push_back({ index, std::move(name) });
    }
    return files;
}

} // namespace

std::expected<Manifest, std::string> unpack_cloud_copy(std::string_view bytes, std::filesystem::path const& staging)
{
    if (bytes.size() > DOWNLOAD_LIMIT)
        return std::unexpected(DOWNLOADED_COPY_TOO_LARGE_MESSAGE);
    auto reader = archive::ZipReader::open_bytes(bytes);
    if (!reader)
        return std::unexpected(reader.error().message);
    if (reader->entry_count() > ENTRY_COUNT_LIMIT)
        return std::unexpected(COPY_HAS_TOO_MANY_FILES_MESSAGE);
    auto entries = check_entries(*reader);
    if (!entries)
        return std::unexpected(entries.error());

    std::optional<Manifest> manifest;
    // The declared sizes passed, but only the inflated bytes are real: they count again.
    std::uint64_t inflated_total = 0;
    for (auto const& [index, name] : *entries) {
        auto data = reader->read(index, FILE_SIZE_LIMIT);
        if (!data) {
            if (data.error().kind == archive::ZipReader::ReadError::Kind::Overflow)
                return std::unexpected(FILE_TOO_LARGE_MESSAGE);
            return std::unexpected(data.error().message);
        }
        inflated_total += data->size();
        if (inflated_total > EXPANDED_LIMIT)
            return std::unexpected(EXPANDED_TOO_LARGE_MESSAGE);

        if (name == MANIFEST_ENTRY) {
            auto parsed = parse_manifest(*data);
            if (!parsed)
                return std::unexpected(INVALID_FORMAT_MESSAGE);
            manifest = std::move(*parsed);
            continue;
        }
        // A content file named "mod.json" deep in a mod's files is read as a record too: the
        // mod store would take it for one if the folders were ever moved.
        if (name.ends_with("/mod.json")) {
            auto mod = mods::parse_mod(*data);
            if (!mod)
                return std::unexpected(INVALID_MOD_MESSAGE);
            if (mod->id != mod_folder_of(name))
                return std::unexpected(MOD_ID_MISMATCH_MESSAGE);
        }
        // Only new plain files inside the staging folder are ever written: nothing there is
        // overwritten, and no link on the way is followed.
        auto const path = core::data_tree_path(staging / name);
        auto unpacked = platform::create_folders(path.parent());
        if (unpacked)
            unpacked = platform::write_new_file(path, *data);
        if (!unpacked)
            return std::unexpected("Vask couldn't unpack " + name + " of the cloud copy in its data folder "
                + core::data_dir().string() + ": " + core::failure_words(unpacked.error()));
    }
    if (!manifest)
        return std::unexpected(NO_MANIFEST_MESSAGE);
    return std::move(*manifest);
}

std::expected<void, std::string> check_manifest_values(Manifest const& manifest)
{
    if (manifest.schema != MANIFEST_SCHEMA)
        return std::unexpected(INVALID_SETTINGS_MESSAGE);
    auto const breach = manifest_breach(manifest);
    if (!breach)
        return {};
    switch (breach->rule) {
    case core::Rule::Hotkey:
        return std::unexpected(INVALID_HOTKEY_MESSAGE);
    case core::Rule::Flag:
        return std::unexpected(INVALID_FLAG_MESSAGE);
    default:
        return std::unexpected(INVALID_SETTINGS_MESSAGE);
    }
}

std::expected<void, std::string> check_staged_mods(std::filesystem::path const& staging)
{
    auto const mods = core::data_tree_path(staging / "mods");
    auto const failure = [](std::error_code error) {
        return "Vask couldn't unpack the cloud copy's mods in its data folder " + core::data_dir().string() + ": "
            + core::failure_words(error);
    };
    if (auto created = platform::create_folders(mods); !created)
        return std::unexpected(failure(created.error()));
    auto listing = platform::list_tree_folder(mods);
    if (!listing)
        return std::unexpected(failure(listing.error()));
    for (auto const& item : *listing) {
        if (platform::entry_kind(mods.child(item.name).child("mod.json")) != platform::EntryKind::File)
            return std::unexpected(MOD_WITHOUT_RECORD_MESSAGE);
    }
    return {};
}

} // namespace cloud
