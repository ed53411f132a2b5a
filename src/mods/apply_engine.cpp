#include "mods/apply_engine.h"

#include "client/player_install.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/failure_words.h"
#include "core/leftovers.h"
#include "core/state_files.h"
#include "core/unfinished_changes.h"
#include "mods/applied.h"
#include "mods/apply_lock.h"
#include "mods/backups.h"
#include "mods/mod_store.h"
#include "mods/path_rules.h"
#include "platform/ascii.h"
#include "platform/file_names.h"
#include "platform/known_folders.h"
#include "platform/parallel_steps.h"
#include "platform/process_list.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

namespace mods {

namespace {

// What the enabled mods give: lower-cased relative path to the mod, the path as the mod spells
// it (the spelling of what the client lacks) and its source file.
struct Wanted {
    std::string modId;
    std::string spelling;
    std::filesystem::path source;
};
using DesiredSet = std::map<std::string, Wanted>;

struct Destination {
    platform::TreePath place;
    bool exists;
};

// The name of a copy on its way to `target`, with ".<process id>-<n>.tmp." added: a trailing "."
// is never an allowed mod path, so no mod file or backup can have this name.
platform::NameSource temporary_names(platform::TreePath const& target)
{
    return [name = target.relative.filename().string(), pid = std::to_string(platform::current_process_id())] {
        return name + "." + pid + "-" + std::to_string(core::TEMP_FILE_SEQ.fetch_add(1)) + ".tmp.";
    };
}

// A copy of `source` in a new file beside `target`, held until it is moved over it: a file shared
// with another name elsewhere (a hard link) keeps its bytes there, and a copy cut short never
// passes for the file.
std::expected<platform::HeldFile, std::error_code> copy_beside(FileOps& ops, platform::TreePath const& source,
    platform::TreePath const& target, platform::Durability durability = platform::Durability::Plain)
{
    return ops.stage_copy(source, target, temporary_names(target), durability);
}

// The folders a run has made, so that a run over thousands of files in a few folders asks for each
// only once. Any thread.
class MadeFolders {
public:
    bool contains(std::filesystem::path const& folder)
    {
        std::lock_guard const lock(m_mutex);
        return m_folders.contains(folder);
    }
    void insert(std::filesystem::path const& folder)
    {
        std::lock_guard const lock(m_mutex);
        m_folders.insert(folder);
    }

private:
    std::mutex m_mutex;
    std::set<std::filesystem::path> m_folders;
};

// Creates the folders of `file`, each folder once per run when `made` is given.
std::expected<void, std::string> create_parent(
    FileOps& ops, platform::TreePath const& file, MadeFolders* made)
{
    auto const folder = file.parent();
    if (made && made->contains(folder.full()))
        return {};
    if (auto created = ops.create_folders(folder); !created)
        return std::unexpected(core::io_error_text(created.error()));
    if (made)
        made->insert(folder.full());
    return {};
}

// Writes beside the destination and renames over it. `shown_as` names the destination in the
// message of a failed copy.
std::expected<void, std::string> copy_into(FileOps& ops, platform::TreePath const& source,
    platform::TreePath const& destination, std::filesystem::path const& shown_as,
    platform::Durability durability = platform::Durability::Plain, MadeFolders* made = nullptr)
{
    if (auto created = create_parent(ops, destination, made); !created)
        return created;
    auto staged = copy_beside(ops, source, destination, durability);
    if (!staged)
        return std::unexpected(shown_as.string() + ": " + core::io_error_text(staged.error()));
    if (auto moved = ops.move_over(*staged, destination); !moved)
        return std::unexpected(shown_as.string() + ": " + core::io_error_text(moved.error()));
    return {};
}

std::string stamp_of(std::filesystem::path const& source)
{
    auto facts = platform::file_facts(source, platform::Follow::Yes);
    if (!facts)
        return "0-0";
    return std::to_string(facts->size) + "-" + std::to_string(facts->modified_ns);
}

DesiredSet desired_files()
{
    DesiredSet desired;
    for (auto const& mod : list_mods()) {
        if (!mod.enabled)
            continue;
        // Oldest first, so the mod created last replaces an earlier one's claim on a path.
        for (auto& file : mod_files(mod.id)) {
            auto key = platform::lower_ascii(file.relative);
            desired.insert_or_assign(std::move(key), Wanted { mod.id, std::move(file.relative), std::move(file.path) });
        }
    }
    return desired;
}

bool installed_version(std::string const& name, platform::Environment const& environment)
{
    for (auto known : { platform::KnownFolder::LocalAppData, platform::KnownFolder::ProgramFilesX86 }) {
        auto const base = platform::known_folder(known, environment);
        if (base && platform::file_facts(platform::join_client_path(*base, "Roblox\\Versions") / name, platform::Follow::No))
            return true;
    }
    return false;
}

// What the apply engine itself puts into a version's backup folder: stock copies at lower-cased
// allowed paths, and the temporaries they are made under.
bool made_by_backups(std::filesystem::path const& relative, platform::EntryKind kind)
{
    if (kind == platform::EntryKind::Folder)
        return true; // removed only once empty
    if (kind != platform::EntryKind::File)
        return false;
    auto const text = relative.generic_string();
    return (is_allowed_mod_file(text) && platform::lower_ascii(text) == text)
        || core::is_temporary_name(relative.filename().string());
}

// Backups of other client versions go once their version folder is gone from both roots; while
// it exists, its files may still hold mods, and its backups are their only stock copies. Only what
// the engine made is removed, found without following links. A "backup" folder that is a link (to
// a larger disk, say) serves for reading and writing backups; there, only the folder of the version
// the ledger last knew is cleaned, never a name the program does not know.
void remove_other_backups(std::string const& hash, std::string const& previous, platform::Environment const& environment)
{
    auto const root = backup_root();
    auto const facts = platform::file_facts(root, platform::Follow::No);
    bool const linked = facts && facts->kind == platform::EntryKind::Link;
    auto entries = platform::list_folder(root);
    if (!entries)
        return;
    for (auto const& entry : *entries) {
        if (entry.kind != platform::EntryKind::Folder || entry.name == hash || (linked && entry.name != previous)
            || installed_version(entry.name, environment))
            continue;
        platform::TreePath const folder { root, entry.name };
        platform::prune_tree(folder, made_by_backups);
        (void)platform::remove_empty_folder(folder);
    }
}

// Without the ledger, the mods' files in the client would pass for stock files: backed up as
// originals, and never put back. So nothing is changed until the user has chosen what to do.
std::string unreadable_ledger(std::string const& reason)
{
    auto const path = core::data_dir() / APPLIED_FILE;
    std::string message = "Vask's record of the Roblox files that mods replaced (" + path.string()
        + ") can't be read: " + reason + ". Vask leaves Roblox's files alone until it can, so that no mod file is"
        " ever taken for one of Roblox's own.";
    auto const kept = core::keep_copy_if_unreadable(core::data_file(APPLIED_FILE), applied_record());
    if (!kept)
        message += " " + kept.error() + ".";
    else if (*kept)
        message += " A copy is kept as " + (*kept)->relative.filename().string() + ".";
    return message + " To start afresh, reinstall Roblox, then delete " + path.filename().string() + ".";
}

// One run over one client version: what it has done so far and the names it has looked up.
class ApplyRun {
public:
    ApplyRun(client::PlayerInstall const& install, Applied& ledger, FileOps& ops)
        : m_install(install)
        , m_ledger(ledger)
        , m_ops(ops)
        , m_backup_root(backup_root())
        , m_backups(m_backup_root / install.hash)
    { }

    void restore(std::vector<std::string> const& stale);
    [[nodiscard]] std::expected<void, ApplyFailure> apply(DesiredSet const& desired);
    // The ledger never gets ahead of the client: whatever it no longer lists, or lists as copied,
    // is on the disk first. Without that, a power cut could leave a mod's file in the client that
    // no entry names (taken for stock by the next run) or an entry over a copy that never reached
    // the disk (never copied again). Each file copied in reached the disk before it took its name;
    // what is left are the names, so the folders that changed are flushed, never the whole disk,
    // which may be busy with something else entirely.
    // A ledger too large to read back would fail every run alike: that failure is not one that the
    // next run takes up.
    [[nodiscard]] std::expected<void, ApplyFailure> write_ledger()
    {
        auto const bytes = serialize_applied(m_ledger);
        if (auto fits = core::record_fits(applied_record(), bytes); !fits)
            return std::unexpected(ApplyFailure { fits.error() });
        if (auto flushed = flush_changed_folders(); !flushed)
            return std::unexpected(ApplyFailure { "Vask couldn't make sure its changes to Roblox's files in "
                    + m_install.folder.string() + " reached the disk: " + core::failure_words(flushed.error()),
                true });
        if (auto written = m_ops.replace_ledger(bytes); !written)
            return std::unexpected(ApplyFailure { "Vask couldn't write its record of the Roblox files that mods "
                                                  "replaced ("
                    + (core::data_dir() / APPLIED_FILE).string() + "): " + core::failure_words(written.error()),
                true });
        return {};
    }
    void remove_leftovers();
    ApplyReport report;

private:
    struct Copy {
        std::string path;
        Wanted const* wanted;
        platform::TreePath destination;
        std::string stamp;
        bool had_original;
        std::optional<AppliedFile> before;
        bool needs_backup = false;
        bool failed = false;
    };

    // A stock file is found whatever its case. What the client lacks is made as `spelling` has
    // it; when the run is to make it, a later path that differs from it only in case goes to the
    // same file or folder.
    std::expected<Destination, std::string> destination(std::string const& path, std::string_view spelling,
        platform::ClientNames::Names = platform::ClientNames::Names::WillCreate);
    // The backup root may be a link of the player's; below it nothing is followed.
    platform::TreePath backup(std::string const& path)
    {
        return { m_backup_root, m_backup_names.join(m_backups, path).path.lexically_relative(m_backup_root) };
    }
    std::optional<Copy> plan(std::string const& path, Wanted const& wanted);
    void take_backups(std::vector<Copy>& copies);

    client::PlayerInstall const& m_install;
    Applied& m_ledger;
    FileOps& m_ops;
    std::filesystem::path m_backup_root;
    std::filesystem::path m_backups;
    platform::ClientNames m_client_names;
    platform::ClientNames m_backup_names;
    MadeFolders m_folders_made;
    // Below the version folder: each folder whose entries this run changed, and each above it,
    // since a folder made for a file is itself a new entry of its parent.
    std::set<std::filesystem::path> m_changed_folders;

    void changed(platform::TreePath const& file)
    {
        for (auto folder = file.relative.parent_path(); !folder.empty(); folder = folder.parent_path())
            m_changed_folders.insert(folder);
        m_changed_folders.insert(std::filesystem::path());
    }

    std::expected<void, std::string> flush_changed_folders()
    {
        std::vector<std::filesystem::path> const folders(m_changed_folders.rbegin(), m_changed_folders.rend());
        std::vector<std::optional<std::error_code>> failures(folders.size());
        platform::for_each_step(folders.size(), [&](std::size_t i) {
            // A folder that is no longer there, or was swapped for a link meanwhile, no longer holds
            // the client's files at that place: the next run finds what is missing and copies it.
            auto const flushed = m_ops.sync_folder({ m_install.folder, folders[i] });
            if (!flushed && flushed.error() != std::errc::no_such_file_or_directory
                && flushed.error() != std::errc::too_many_symbolic_link_levels && flushed.error() != std::errc::not_a_directory)
                failures[i] = flushed.error();
        });
        for (auto const& failure : failures) {
            if (failure)
                return std::unexpected(core::io_error_text(*failure));
        }
        m_changed_folders.clear();
        return {};
    }
};

std::expected<Destination, std::string> ApplyRun::destination(
    std::string const& path, std::string_view spelling, platform::ClientNames::Names names)
{
    if (!is_allowed_mod_file(path))
        return std::unexpected("Unsafe mod destination.");
    auto found = m_client_names.join(m_install.folder, spelling, names);
    auto const facts = platform::file_facts(found.path, platform::Follow::No);
    if (found.through_link || (facts && facts->kind == platform::EntryKind::Link))
        return std::unexpected("Refusing a linked mod destination: " + path);
    // The check above gives the message; the writes themselves never follow a link either, so a
    // folder swapped for a link after it makes them fail instead of landing elsewhere.
    return Destination { { m_install.folder, found.path.lexically_relative(m_install.folder) }, facts.has_value() };
}

void ApplyRun::restore(std::vector<std::string> const& stale)
{
    // Looked up one after another (the names are remembered for the run), put back all at once.
    struct Restore {
        std::string const* path;
        std::optional<platform::TreePath> target; // nothing: nothing to do there
        std::optional<platform::TreePath> stock;  // the backup to copy back, or nothing to remove
        std::string error;
    };
    std::vector<Restore> restores;
    restores.reserve(stale.size());
    for (auto const& path : stale) {
        auto& restore = restores.emplace_back(Restore { &path, std::nullopt, std::nullopt, {} });
        if (!is_allowed_mod_file(path)) {
            restore.error = "Refusing an unsafe restore path.";
            continue;
        }
        bool const had_original = m_ledger.files.at(path).hadOriginal;
        auto target = destination(path, path,
            had_original ? platform::ClientNames::Names::WillCreate : platform::ClientNames::Names::Existing);
        if (!target) {
            restore.error = target.error();
            continue;
        }
        if (had_original) {
            auto stock = backup(path);
            if (platform::entry_kind(stock) != platform::EntryKind::File) {
                restore.error = "Original backup is missing for " + path + ". Reinstall Roblox to recover this file.";
                continue;
            }
            restore.stock = std::move(stock);
        }
        // A file the client lacked that is gone already counts as removed.
        if (had_original || target->exists)
            restore.target = std::move(target->place);
    }
    platform::for_each_step(restores.size(), [&](std::size_t i) {
        auto& restore = restores[i];
        if (!restore.error.empty() || !restore.target)
            return;
        if (restore.stock) {
            // A run cut short may have put it back already.
            if (platform::same_contents(*restore.stock, *restore.target))
                return;
            auto const shown = restore.target->full();
            if (auto copied = copy_into(m_ops, *restore.stock, *restore.target, shown, platform::Durability::Synced, &m_folders_made);
                !copied)
                restore.error = copied.error();
        } else if (auto removed = m_ops.remove_file(*restore.target); !removed) {
            // Folders made for the mod's files stay: the client may have made files in them since.
            restore.error = core::io_error_text(removed.error());
        }
    });
    for (auto& restore : restores) {
        if (!restore.error.empty()) {
            report.errors.push_back(std::move(restore.error));
            continue;
        }
        if (restore.target)
            changed(*restore.target);
        m_ledger.files.erase(*restore.path);
        ++report.restored;
    }
}

std::optional<ApplyRun::Copy> ApplyRun::plan(std::string const& path, Wanted const& wanted)
{
    auto target = destination(path, wanted.spelling);
    if (!target) {
        report.errors.push_back(target.error());
        return std::nullopt;
    }
    Copy copy { path, &wanted, target->place, stamp_of(wanted.source), false, std::nullopt };
    if (auto entry = m_ledger.files.find(path); entry != m_ledger.files.end()) {
        if (entry->second.modId == wanted.modId && entry->second.stamp == copy.stamp && target->exists)
            return std::nullopt;
        // The client's file is another mod's, or was lost: the stock copy was taken before.
        copy.had_original = entry->second.hadOriginal;
        copy.before = entry->second;
        return copy;
    }
    copy.had_original = target->exists;
    copy.needs_backup = target->exists && !platform::entry_kind(backup(path));
    return copy;
}

// Every stock copy first reaches the disk under a name no backup can have, and only then gets its
// own name, which reaches the disk too before any client file is overwritten: a copy cut short,
// by a crash or a power cut, never passes for the stock file. Only the copies and the folders that
// received them are flushed, never the whole disk, which may be busy with something else entirely.
void ApplyRun::take_backups(std::vector<Copy>& copies)
{
    std::vector<Copy*> wanted;
    for (auto& copy : copies) {
        if (copy.needs_backup)
            wanted.push_back(&copy);
    }
    std::vector<std::string> failures(wanted.size());
    platform::for_each_step(wanted.size(), [&](std::size_t i) {
        auto const target = backup(wanted[i]->path);
        if (auto created = create_parent(m_ops, target, &m_folders_made); !created) {
            failures[i] = created.error();
            return;
        }
        auto staged = copy_beside(m_ops, wanted[i]->destination, target, platform::Durability::Synced);
        if (!staged) {
            failures[i] = target.full().string() + ": " + core::io_error_text(staged.error());
            return;
        }
        if (auto moved = m_ops.move_over(*staged, target); !moved)
            failures[i] = core::io_error_text(moved.error());
    });
    // Each folder that received a backup, and each above it that may be new: the backup root, and
    // the data folder that holds it.
    std::set<std::filesystem::path> folders;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!failures[i].empty())
            continue;
        for (auto folder = backup(wanted[i]->path).parent(); !folder.relative.empty(); folder = folder.parent())
            folders.insert(folder.relative);
    }
    std::optional<std::string> unflushed;
    if (!folders.empty()) {
        folders.insert(std::filesystem::path());
        // Deepest first, so that a folder's entries are on the disk before its own name is.
        for (auto it = folders.rbegin(); it != folders.rend() && !unflushed; ++it) {
            if (auto flushed = m_ops.sync_folder({ m_backup_root, *it }); !flushed)
                unflushed = core::io_error_text(flushed.error());
        }
        if (auto flushed = m_ops.sync_folder(core::data_tree_path(m_backup_root).parent()); !flushed && !unflushed)
            unflushed = core::io_error_text(flushed.error());
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (failures[i].empty() && unflushed) {
            // The copies are whole, but their names may not survive a power cut: leave their client
            // files alone this time; the next run finds the backups and goes on.
            failures[i] = backup(wanted[i]->path).full().string() + ": " + *unflushed;
        }
        if (!failures[i].empty()) {
            report.errors.push_back(std::move(failures[i]));
            wanted[i]->failed = true;
        }
    }
}

std::expected<void, ApplyFailure> ApplyRun::apply(DesiredSet const& desired)
{
    std::vector<Copy> copies;
    for (auto const& [path, wanted] : desired) {
        if (auto copy = plan(path, wanted))
            copies.push_back(std::move(*copy));
    }
    take_backups(copies);
    std::erase_if(copies, [](Copy const& copy) { return copy.failed; });
    if (copies.empty())
        return {};
    // Marked as being copied before the first copy: a run that stops half-way leaves entries
    // that the next run neither skips nor forgets, so it finishes the copy or puts stock back.
    for (auto const& copy : copies)
        m_ledger.files.insert_or_assign(copy.path, AppliedFile { copy.wanted->modId, "", copy.had_original });
    if (auto written = write_ledger(); !written)
        return written;
    std::vector<std::string> failures(copies.size());
    platform::for_each_step(copies.size(), [&](std::size_t i) {
        auto const& copy = copies[i];
        auto const source = core::data_tree_path(copy.wanted->source);
        // A run cut short may have copied it already (its entry then says "being copied").
        if (copy.before && platform::same_contents(source, copy.destination))
            return;
        auto const shown = copy.destination.full();
        if (auto copied = copy_into(m_ops, source, copy.destination, shown, platform::Durability::Synced, &m_folders_made);
            !copied)
            failures[i] = copied.error();
    });
    for (std::size_t i = 0; i < copies.size(); ++i) {
        auto const& copy = copies[i];
        if (!failures[i].empty()) {
            // The copy went beside the destination, so the client's file is as it was.
            report.errors.push_back(std::move(failures[i]));
            if (copy.before)
                m_ledger.files.insert_or_assign(copy.path, *copy.before);
            else
                m_ledger.files.erase(copy.path);
            continue;
        }
        changed(copy.destination);
        m_ledger.files.insert_or_assign(copy.path, AppliedFile { copy.wanted->modId, copy.stamp, copy.had_original });
        ++report.applied;
    }
    return {};
}

// A run cut short leaves its copies beside the files it was writing. Every path of the ledger is
// looked up on every run, so the folders just listed hold whatever such a run left in the client;
// the backups are a folder of the program's own, walked whole.
void ApplyRun::remove_leftovers()
{
    m_client_names.for_each_listed([this](std::filesystem::path const& folder, std::string_view name) {
        // Only copies of ours that no run holds: ".<pid>-<n>.tmp." after a client file's name.
        if (!name.ends_with(".tmp.") || !core::is_temporary_name(name))
            return;
        (void)platform::remove_if_unheld(
            { m_install.folder, (folder / std::string(name)).lexically_relative(m_install.folder) }, platform::EntryKind::File);
    });
    core::remove_left_temporaries_below({ m_backup_root, m_install.hash });
}

} // namespace

nlohmann::ordered_json apply_report_json(ApplyReport const& report)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["applied"] = report.applied;
    object["restored"] = report.restored;
    object["errors"] = report.errors;
    return object;
}

std::expected<void, std::string> check_mod_destination(
    std::filesystem::path const& version_folder, std::string_view relative)
{
    if (!is_allowed_mod_file(relative))
        return std::unexpected("Unsafe mod destination.");
    auto const found = platform::ClientNames().join(version_folder, relative);
    auto const facts = platform::file_facts(found.path, platform::Follow::No);
    if (found.through_link || (facts && facts->kind == platform::EntryKind::Link))
        return std::unexpected("Refusing a linked mod destination: " + std::string(relative));
    return {};
}

std::expected<void, std::error_code> copy_mod_file(
    std::filesystem::path const& source, platform::TreePath const& destination, FileOps& ops)
{
    if (auto created = ops.create_folders(destination.parent()); !created)
        return created;
    auto staged = copy_beside(ops, platform::tree_path_of(source), destination);
    if (!staged)
        return std::unexpected(staged.error());
    return ops.move_over(*staged, destination);
}

std::expected<void, std::string> check_apply(platform::Environment const& environment)
{
    if (!client::find_player_install(environment))
        return std::unexpected(NOT_INSTALLED_MESSAGE);
    if (auto loaded = load_applied(); !loaded)
        return std::unexpected(unreadable_ledger(loaded.error()));
    return {};
}

bool change_pending(Applied const& ledger, std::string_view version)
{
    auto const desired = desired_files();
    if (!version.empty() && ledger.version != version)
        return !desired.empty();
    // Both are ordered by path.
    return !std::ranges::equal(desired, ledger.files, [](auto const& wanted, auto const& done) {
        return wanted.first == done.first && wanted.second.modId == done.second.modId && !done.second.stamp.empty();
    });
}

std::expected<ApplyReport, ApplyFailure> run_apply(platform::Environment const& environment, FileOps& ops)
{
    auto lock = lock_apply();
    if (!lock)
        return std::unexpected(ApplyFailure { lock.error() });
    // While a change kept unfinished holds mods, what is left of them is no reason to take their
    // files out of the client.
    constexpr char const* MODS_FOLDER[] = { "mods" };
    if (auto waits = core::check_no_change_waits("bring Roblox's files in line with your mods", MODS_FOLDER); !waits)
        return std::unexpected(ApplyFailure { waits.error() });
    auto const install = client::find_player_install(environment);
    if (!install)
        return std::unexpected(ApplyFailure { NOT_INSTALLED_MESSAGE });

    auto loaded = load_applied();
    if (!loaded)
        return std::unexpected(ApplyFailure { unreadable_ledger(loaded.error()) });
    Applied ledger = std::move(*loaded);
    if (ledger.version != install->hash) {
        // The files of another version are not this version's business; their stock copies stay
        // while that version folder exists.
        remove_other_backups(install->hash, ledger.version, environment);
        ledger = Applied { install->hash, {} };
    }
    auto const desired = desired_files();
    ApplyRun run(*install, ledger, ops);
    run.restore(stale_applied_paths(ledger, desired));
    if (auto applied = run.apply(desired); !applied)
        return std::unexpected(applied.error());
    if (auto written = run.write_ledger(); !written)
        return std::unexpected(written.error());
    run.remove_leftovers();
    return std::move(run.report);
}

std::expected<ApplyReport, std::string> apply_mod_state(platform::Environment const& environment, FileOps& ops)
{
    auto report = run_apply(environment, ops);
    if (!report)
        return std::unexpected(std::move(report.error().message));
    return std::move(*report);
}

} // namespace mods
