#include "mods/pack_import.h"

#include "archive/zip_reader.h"
#include "client/unicode_text.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/failure_words.h"
#include "core/grouped_number.h"
#include "core/state_files.h"
#include "mods/file_names.h"
#include "mods/mod_operations.h"
#include "mods/mod_store.h"
#include "mods/path_rules.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/folder_tree.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mods {

namespace {

constexpr std::array<char const*, 3> ROOT_NAMES { "content", "PlatformContent", "ExtraContent" };
constexpr char const* STAGING_FOLDER = "unzip";

constexpr char const* TOO_MANY_ENTRIES = "That archive contains too many files.";
constexpr char const* UNSAFE_ENTRY = "Archive has an unsafe, linked or duplicate path.";
constexpr char const* TOO_LARGE = "Archive is too large (16 MB per file, 100 MB total).";
constexpr char const* EXCEEDED_LIMIT = "An archive file exceeded the size limit";
constexpr char const* NO_ROOT = "That pack has no content, PlatformContent or ExtraContent folder.";
constexpr char const* PACK_TOO_LARGE = "Packs are limited to 2,500 files and 100 MB.";

bool is_folder(std::filesystem::path const& path)
{
    auto facts = platform::file_facts(path, platform::Follow::Yes);
    return facts && facts->kind == platform::EntryKind::Folder;
}

// Whether `folder` directly holds a folder of this name, matched as the client matches names.
bool holds_folder(std::filesystem::path const& folder, std::vector<platform::FolderEntry> const* listing,
    std::string_view name)
{
    if (is_folder(folder / std::string(name)))
        return true;
    if (!listing)
        return false;
    for (auto const& entry : *listing) {
        if (platform::equal_ignoring_ascii_case(entry.name, name) && is_folder(folder / entry.name))
            return true;
    }
    return false;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::string shown(std::string const& name);

std::string too_deep(std::string const& name, std::uint64_t folders, char const* takes = "unpacks")
{
    return "The pack's file " + shown(name) + " lies " + core::grouped_number(folders) + " folders deep; Vask " + takes
        + " files at most " + std::to_string(PACK_DEPTH_LIMIT) + " folders deep.";
}

struct PlannedEntry {
    std::uint64_t index;
    std::string name;
    std::uint64_t declared_size;
};

// Every entry's name, kind and declared size, before anything is written.
std::expected<std::vector<PlannedEntry>, std::string> plan_entries(archive::ZipReader const& reader)
{
    auto const count = reader.entry_count();
    if (count > PACK_ENTRY_LIMIT)
        return std::unexpected(TOO_MANY_ENTRIES);
    std::vector<PlannedEntry> plan;
    std::unordered_set<std::string> seen;
    std::uint64_t declared_total = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        auto info = reader.entry(index);
        if (!info)
            return std::unexpected(info.error());
        auto const& raw = info->raw_name;
        if (!raw.empty() && (raw.back() == '/' || raw.back() == '\\'))
            continue;
        auto name = archive::entry_name_text(raw);
        if (!is_safe_relative_path(name) || !seen.insert(client::lower_unicode(name)).second
            || (info->unix_mode && archive::is_link_mode(*info->unix_mode)))
            return std::unexpected(UNSAFE_ENTRY);
        if (auto const folders = static_cast<std::uint64_t>(std::ranges::count(name, '/')); folders > PACK_DEPTH_LIMIT)
            return std::unexpected(too_deep(name, folders));
        auto const declared = info->declared_size;
        declared_total = saturating_add(declared_total, declared);
        if (declared > PACK_ENTRY_SIZE_LIMIT || declared_total > PACK_SIZE_LIMIT)
            return std::unexpected(TOO_LARGE);
        plan.push_back({ index, std::move(name), declared });
    }
    return plan;
}

void remove_folder(std::filesystem::path const& folder)
{
    core::remove_from_data_folder(folder);
}

// An entry's name as a message shows it: whole when short, its start and end when long (a name
// may be kilobytes long).
std::string shown(std::string const& name)
{
    constexpr std::size_t SHOWN = 120;
    if (name.size() <= SHOWN)
        return name;
    auto start = name.substr(0, SHOWN / 2);
    auto end = name.substr(name.size() - SHOWN / 2);
    // Cut at character boundaries: a continuation byte of UTF-8 is 10xxxxxx.
    while (!start.empty() && (static_cast<unsigned char>(start.back()) & 0xC0) == 0x80)
        start.pop_back();
    if (!start.empty() && static_cast<unsigned char>(start.back()) >= 0xC0)
        start.pop_back();
    while (!end.empty() && (static_cast<unsigned char>(end.front()) & 0xC0) == 0x80)
        end.erase(end.begin());
    return start + "\u2026" + end;
}

// Why an entry could not be unpacked, in words about the pack rather than the system's.
std::string unpack_failure(std::string const& entry, std::error_code error)
{
    if (error == std::errc::not_a_directory || error == std::errc::file_exists || error == std::errc::is_a_directory)
        return "The pack holds " + shown(entry) + " inside a folder that it also holds as a file, so it can't be unpacked.";
    if (error == std::errc::filename_too_long)
        return "The pack holds a file whose name is too long for this system: " + shown(entry) + ".";
    return "The pack's file " + shown(entry) + " couldn't be unpacked: " + core::failure_words(error);
}

std::string name_too_long(std::string const& file)
{
    return "The pack's file " + shown(file) + " has a name too long for Vask to copy (at most "
        + std::to_string(PACK_FILE_NAME_LIMIT) + " bytes). Shorten it and import the pack again.";
}

// Why a file of the pack could not be copied into the new mod.
std::string copy_failure(std::string const& file, std::error_code error)
{
    // The copy is made beside its place under a longer, temporary name.
    if (error == std::errc::filename_too_long)
        return name_too_long(file);
    return "The pack's file " + shown(file)
        + " couldn't be copied into Vask's mods folder: " + core::failure_words(error);
}

// Two files whose names differ only in case are one file to the client, and one to every copy
// of the mod that goes through a system that ignores case; an archive with such entries is refused
// as it is read.
std::expected<void, std::string> check_distinct_names(std::vector<ModFile> const& files)
{
    std::unordered_map<std::string, std::string> seen;
    for (auto const& file : files) {
        if (!is_allowed_mod_file(file.relative))
            continue;
        auto const [earlier, fresh] = seen.emplace(client::lower_unicode(file.relative), file.relative);
        if (!fresh)
            return std::unexpected("The pack holds both " + shown(earlier->second) + " and " + shown(file.relative)
                + ", whose names differ only in case: Roblox takes them for one file. Keep one of them and import the "
                  "pack again.");
    }
    return {};
}

} // namespace

bool file_name_too_long(std::string_view path)
{
    return path.size() - (path.rfind('/') + 1) > PACK_FILE_NAME_LIMIT;
}

std::optional<std::filesystem::path> find_pack_root(std::filesystem::path const& folder, int depth)
{
    auto listing = platform::list_folder(folder);
    for (auto const* name : ROOT_NAMES) {
        if (holds_folder(folder, listing ? &*listing : nullptr, name))
            return folder;
    }
    if (depth <= 0 || !listing)
        return std::nullopt;
    for (auto const& entry : *listing) {
        // Links are not entered: a pack's layout is its own folders, and a link could loop.
        if (entry.kind != platform::EntryKind::Folder)
            continue;
        if (auto found = find_pack_root(folder / entry.name, depth - 1))
            return found;
    }
    return std::nullopt;
}

std::expected<void, std::string> unpack_pack_archive(std::filesystem::path const& archive, std::filesystem::path const& staging)
{
    auto reader = archive::ZipReader::open(archive);
    if (!reader && reader.error().stage == archive::ZipReader::OpenError::Stage::File)
        return std::unexpected("Couldn't open " + client::path_text(archive.filename()) + ": " + reader.error().message);
    if (!reader)
        return std::unexpected(reader.error().message);
    auto plan = plan_entries(*reader);
    if (!plan)
        return std::unexpected(plan.error());

    // Made new, and filled without following a link in the data folder: only new plain files
    // inside the staging folder are ever written.
    if (auto made = platform::create_folder(core::data_tree_path(staging)); !made)
        return std::unexpected("Vask couldn't unpack the pack in its data folder " + core::data_dir().string() + ": "
            + core::failure_words(made.error()));
    for (auto const& entry : *plan) {
        // Read to the declared size and one byte on: more is a damaged entry, whatever the
        // limits would still allow, so the declared total bounds what reaches the disk.
        auto data = reader->read(entry.index, entry.declared_size);
        if (!data) {
            if (data.error().kind == archive::ZipReader::ReadError::Kind::Overflow)
                return std::unexpected(std::string(EXCEEDED_LIMIT) + ": " + shown(entry.name) + ".");
            return std::unexpected(data.error().message);
        }
        auto const target = core::data_tree_path(staging / entry.name);
        if (auto created = platform::create_folders(target.parent()); !created)
            return std::unexpected(unpack_failure(entry.name, created.error()));
        if (auto written = platform::write_new_file(target, *data); !written)
            return std::unexpected(unpack_failure(entry.name, written.error()));
    }
    return {};
}

namespace {

// How deep below a pack's own folder its walk goes: as deep as any walk of a mod's files. A pack
// whose folders go on further is refused without a look further down.
constexpr std::uint64_t DEPTH_LOOKED_AT = 64;

// The walk of a pack's files from its root, which lies `root_folders` folders below the pack's own
// folder (named from there as `shown_root`).
struct PackWalk {
    platform::TreePath root;
    std::string shown_root; // empty, or ending in "/"
    std::vector<ModFile> files;
};

// Lists every regular file below `relative` (whose files lie `folders` folders below the pack's own
// folder) as `walk_files` does, and refuses, as an archive's entry is refused, a file deeper than a
// pack's file may lie: a folder pack and a ZIP of it are taken alike.
std::expected<void, std::string> walk_pack(PackWalk& walk, std::filesystem::path const& relative, std::uint64_t folders)
{
    auto entries = platform::list_tree_folder(walk.root.child(relative));
    if (!entries)
        return {};
    for (auto const& entry : *entries) {
        auto const inner = relative / entry.name;
        auto text = client::path_text(inner);
        std::ranges::replace(text, '\\', '/');
        if (entry.kind == platform::EntryKind::Folder) {
            if (folders + 1 > DEPTH_LOOKED_AT)
                return std::unexpected("The pack's folders go on more than " + std::to_string(DEPTH_LOOKED_AT)
                    + " deep, at " + shown(walk.shown_root + text) + "; Vask imports files at most "
                    + std::to_string(PACK_DEPTH_LIMIT) + " folders deep.");
            if (auto walked = walk_pack(walk, inner, folders + 1); !walked)
                return walked;
        } else if (entry.kind == platform::EntryKind::File) {
            if (folders > PACK_DEPTH_LIMIT)
                return std::unexpected(too_deep(walk.shown_root + text, folders, "imports"));
            walk.files.push_back({ std::move(text), walk.root.child(inner).full() });
        }
    }
    return {};
}

// The pack's files below `root`, found in the pack's own folder `start`.
std::expected<std::vector<ModFile>, std::string> pack_files(
    std::filesystem::path const& start, std::filesystem::path const& root)
{
    auto const below = root.lexically_relative(start);
    auto const root_folders = below == "." ? 0 : static_cast<std::uint64_t>(std::distance(below.begin(), below.end()));
    auto shown_root = root_folders == 0 ? std::string() : client::path_text(below) + "/";
    std::ranges::replace(shown_root, '\\', '/');
    PackWalk walk { { root, "" }, std::move(shown_root), {} };
    if (auto walked = walk_pack(walk, {}, root_folders); !walked)
        return std::unexpected(walked.error());
    return std::move(walk.files);
}

// Fills the new mod's files folder with the pack's allowed files, through a staging folder for an
// archive. The staging folder lies beside the mod in its change's working folder, never in the
// mod: should its removal fail, it goes with the change, not into the mods folder with the mod.
std::expected<void, std::string> fill_pack_mod(NewMod const& started, std::filesystem::path const& path, FileOps& ops)
{
    auto start = path;
    auto const staging = started.change.folder().full() / STAGING_FOLDER;
    if (lowercase_extension(path) == "zip") {
        if (auto unpacked = unpack_pack_archive(path, staging); !unpacked)
            return unpacked;
        start = staging;
    }

    auto const root = find_pack_root(start, 2);
    if (!root)
        return std::unexpected(NO_ROOT);
    auto listed = pack_files(start, *root);
    if (!listed)
        return std::unexpected(listed.error());
    auto const& files = *listed;
    std::uint64_t total = 0;
    for (auto const& file : files) {
        // A file that cannot be examined counts nothing.
        if (auto facts = platform::file_facts(file.path, platform::Follow::Yes))
            total = saturating_add(total, facts->size);
    }
    if (files.size() > PACK_FILE_LIMIT || total > PACK_SIZE_LIMIT)
        return std::unexpected(PACK_TOO_LARGE);
    if (auto distinct = check_distinct_names(files); !distinct)
        return distinct;
    // Refused before anything is copied, whatever this run's temporary names would have allowed, so
    // that a pack imports alike from every copy of the program, and the mod goes wherever it goes.
    for (auto const& file : files) {
        if (is_allowed_mod_file(file.relative) && file_name_too_long(file.relative))
            return std::unexpected(name_too_long(file.relative));
    }
    for (auto const& file : files) {
        if (!is_allowed_mod_file(file.relative))
            continue;
        if (auto copied = copy_mod_file(file.path, core::data_tree_path(started.files / file.relative), ops); !copied)
            return std::unexpected(copy_failure(file.relative, copied.error()));
    }
    remove_folder(staging);
    return {};
}

} // namespace

std::expected<ApplyReport, std::string> import_pack(std::filesystem::path const& path, FileOps& files)
{
    auto started = new_mod(file_stem_or_custom(path), "pack", "");
    if (!started)
        return std::unexpected("Vask couldn't make the new mod in its data folder " + core::data_dir().string() + ": "
            + core::failure_words(started.error()));
    // A refused pack leaves nothing: the mod being built goes with its change.
    if (auto filled = fill_pack_mod(*started, path, files); !filled)
        return std::unexpected(filled.error());
    return install_new_mod(std::move(*started));
}

} // namespace mods
