#include "mods/apply_engine.h"

#include "client/player_install.h"
#include "core/data_folder.h"
#include "core/state_files.h"
#include "mods/applied.h"
#include "mods/apply_lock.h"
#include "mods/backups.h"
#include "mods/mod_store.h"
#include "mods/path_rules.h"
#include "platform/ascii.h"
#include "platform/file_names.h"
#include "platform/known_folders.h"

#include <map>
#include <optional>
#include <set>
#include <unistd.h>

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

struct CopyFailure {
    std::string message;
    bool destination_changed;
};

struct Destination {
    std::filesystem::path path;
    bool exists;
};

// `shown_as` names the destination in the message of a failed copy. Folders made once are
// remembered in `made`, so that a run over thousands of files in a few folders asks only once.
std::expected<void, CopyFailure> copy_into(FileOps& ops, std::filesystem::path const& source,
    std::filesystem::path const& destination, std::filesystem::path const& shown_as,
    std::set<std::filesystem::path>* made = nullptr)
{
    auto const folder = destination.parent_path();
    if (!made || !made->contains(folder)) {
        if (auto created = ops.create_folders(folder); !created)
            return std::unexpected(CopyFailure { core::io_error_text(created.error()), false });
        if (made)
            made->insert(folder);
    }
    if (auto copied = ops.copy(source, destination); !copied) {
        return std::unexpected(CopyFailure {
            shown_as.string() + ": " + core::io_error_text(copied.error().error), copied.error().destination_changed });
    }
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

// Backups of other client versions go once their version folder is gone from both roots; while
// it exists, its files may still hold mods, and its backups are their only stock copies.
void remove_other_backups(std::string const& hash, platform::Environment const& environment)
{
    auto entries = platform::list_folder(backup_root());
    if (!entries)
        return;
    for (auto const& entry : *entries) {
        if (entry.name == hash)
            continue;
        bool installed = false;
        for (auto known : { platform::KnownFolder::LocalAppData, platform::KnownFolder::ProgramFilesX86 }) {
            auto const base = platform::known_folder(known, environment);
            if (!base)
                continue;
            auto const folder = platform::join_client_path(*base, "Roblox\\Versions") / entry.name;
            installed = installed || platform::file_facts(folder, platform::Follow::No).has_value();
        }
        std::error_code ignored;
        if (!installed)
            std::filesystem::remove_all(backup_root() / entry.name, ignored);
    }
}

// The backup's name with ".<process id>-<n>.tmp." added: a trailing "." is never an allowed mod
// path, so no backup can have this name.
std::filesystem::path temporary_name(std::filesystem::path const& target)
{
    std::string suffix = ".";
    suffix.append(std::to_string(::getpid())).append("-");
    suffix.append(std::to_string(core::TEMP_FILE_SEQ.fetch_add(1))).append(".tmp.");
    auto temporary = target;
    temporary += suffix;
    return temporary;
}

// Without the ledger, the mods' files in the client would pass for stock files: backed up as
// originals, and never put back. So nothing is changed until the user has chosen what to do.
std::string unreadable_ledger(std::string const& reason)
{
    auto const path = core::data_dir() / APPLIED_FILE;
    std::string message = "Vask's record of the Roblox files that mods replaced (" + path.string()
        + ") can't be read: " + reason + ". Vask leaves Roblox's files alone until it can, so that no mod file is"
        " ever taken for one of Roblox's own.";
    if (auto kept = core::keep_unreadable(path, applied_record()); !kept)
        message += " " + kept.error() + ".";
    else
        message += " A copy is kept as " + path.filename().string() + ".unreadable.";
    return message + " To start afresh, reinstall Roblox, then delete " + path.filename().string() + ".";
}

// One run over one client version: what it has done so far and the names it has looked up.
class ApplyRun {
public:
    ApplyRun(client::PlayerInstall const& install, Applied& ledger, FileOps& ops)
        : m_install(install)
        , m_ledger(ledger)
        , m_ops(ops)
        , m_backups(backup_folder(install.hash))
    { }

    void restore(std::vector<std::string> const& stale);
    [[nodiscard]] std::expected<void, std::string> apply(DesiredSet const& desired);
    [[nodiscard]] std::expected<void, std::string> write_ledger()
    {
        auto const bytes = serialize_applied(m_ledger);
        if (auto fits = core::record_fits(applied_record(), bytes); !fits)
            return fits;
        return m_ops.replace_file(core::data_dir() / APPLIED_FILE, bytes);
    }
    ApplyReport report;

private:
    struct Copy {
        std::string path;
        Wanted const* wanted;
        std::filesystem::path destination;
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
    std::filesystem::path backup(std::string const& path) { return m_backup_names.join(m_backups, path).path; }
    std::optional<Copy> plan(std::string const& path, Wanted const& wanted);
    void take_backups(std::vector<Copy>& copies);

    client::PlayerInstall const& m_install;
    Applied& m_ledger;
    FileOps& m_ops;
    std::filesystem::path m_backups;
    platform::ClientNames m_client_names;
    platform::ClientNames m_backup_names;
    std::set<std::filesystem::path> m_folders_made;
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
    return Destination { std::move(found.path), facts.has_value() };
}

void ApplyRun::restore(std::vector<std::string> const& stale)
{
    for (auto const& path : stale) {
        if (!is_allowed_mod_file(path)) {
            report.errors.push_back("Refusing an unsafe restore path.");
            continue;
        }
        bool const had_original = m_ledger.files.at(path).hadOriginal;
        auto target = destination(path, path,
            had_original ? platform::ClientNames::Names::WillCreate : platform::ClientNames::Names::Existing);
        if (!target) {
            report.errors.push_back(target.error());
            continue;
        }
        if (had_original) {
            auto const stock = backup(path);
            if (!platform::file_facts(stock, platform::Follow::No)) {
                report.errors.push_back(
                    "Original backup is missing for " + path + ". Reinstall Roblox to recover this file.");
                continue;
            }
            if (auto copied = copy_into(m_ops, stock, target->path, target->path, &m_folders_made); !copied) {
                report.errors.push_back(copied.error().message);
                continue;
            }
        } else if (target->exists) {
            // Folders made for the mod's files stay: the client may have made files in them since.
            if (auto removed = m_ops.remove_file(target->path); !removed) {
                report.errors.push_back(core::io_error_text(removed.error()));
                continue;
            }
        }
        m_ledger.files.erase(path);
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
    Copy copy { path, &wanted, target->path, stamp_of(wanted.source), false, std::nullopt };
    if (auto entry = m_ledger.files.find(path); entry != m_ledger.files.end()) {
        if (entry->second.modId == wanted.modId && entry->second.stamp == copy.stamp && target->exists)
            return std::nullopt;
        // The client's file is another mod's, or was lost: the stock copy was taken before.
        copy.had_original = entry->second.hadOriginal;
        copy.before = entry->second;
        return copy;
    }
    copy.had_original = target->exists;
    copy.needs_backup = target->exists && !platform::file_facts(backup(path), platform::Follow::No);
    return copy;
}

// Every stock copy first reaches the disk under a name no backup can have, and only then gets its
// own name, which reaches the disk too before any client file is overwritten: a copy cut short,
// by a crash or a power cut, never passes for the stock file. One flush of the file system for
// all of them costs a fraction of one per file.
void ApplyRun::take_backups(std::vector<Copy>& copies)
{
    struct Taken {
        Copy* copy;
        std::filesystem::path target;
        std::filesystem::path temporary;
    };
    std::vector<Taken> taken;
    auto fail = [&](Taken const& backup, std::string message) {
        (void)m_ops.remove_file(backup.temporary);
        report.errors.push_back(std::move(message));
        backup.copy->failed = true;
    };
    for (auto& copy : copies) {
        if (!copy.needs_backup)
            continue;
        Taken backup { &copy, this->backup(copy.path), {} };
        backup.temporary = temporary_name(backup.target);
        if (auto copied = copy_into(m_ops, copy.destination, backup.temporary, backup.target, &m_folders_made); !copied)
            fail(backup, copied.error().message);
        else
            taken.push_back(std::move(backup));
    }
    if (taken.empty())
        return;
    if (auto flushed = m_ops.sync_file_system(m_backups); !flushed) {
        for (auto const& backup : taken)
            fail(backup, backup.target.string() + ": " + core::io_error_text(flushed.error()));
        return;
    }
    std::erase_if(taken, [&](Taken const& backup) {
        auto moved = m_ops.rename(backup.temporary, backup.target);
        if (!moved)
            fail(backup, core::io_error_text(moved.error()));
        return !moved;
    });
    if (taken.empty())
        return;
    if (auto flushed = m_ops.sync_file_system(m_backups); !flushed) {
        // The copies are whole, but their names may not survive a power cut: leave their client
        // files alone this time; the next run finds the backups and goes on.
        for (auto const& backup : taken) {
            report.errors.push_back(backup.target.string() + ": " + core::io_error_text(flushed.error()));
            backup.copy->failed = true;
        }
    }
}

std::expected<void, std::string> ApplyRun::apply(DesiredSet const& desired)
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
    for (auto const& copy : copies) {
        auto copied = copy_into(m_ops, copy.wanted->source, copy.destination, copy.destination, &m_folders_made);
        if (!copied) {
            report.errors.push_back(copied.error().message);
            if (copied.error().destination_changed)
                continue;
            if (copy.before)
                m_ledger.files.insert_or_assign(copy.path, *copy.before);
            else
                m_ledger.files.erase(copy.path);
            continue;
        }
        m_ledger.files.insert_or_assign(copy.path, AppliedFile { copy.wanted->modId, copy.stamp, copy.had_original });
        ++report.applied;
    }
    return {};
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

std::expected<void, std::string> copy_mod_file(
    std::filesystem::path const& source, std::filesystem::path const& destination)
{
    if (auto copied = copy_into(system_file_ops(), source, destination, destination); !copied)
        return std::unexpected(copied.error().message);
    return {};
}

std::expected<ApplyReport, std::string> apply_mod_state(platform::Environment const& environment, FileOps& ops)
{
    auto lock = lock_apply();
    if (!lock)
        return std::unexpected(lock.error());
    auto const install = client::find_player_install(environment);
    if (!install)
        return std::unexpected("Roblox isn't installed.");

    auto loaded = load_applied();
    if (!loaded)
        return std::unexpected(unreadable_ledger(loaded.error()));
    Applied ledger = std::move(*loaded);
    if (ledger.version != install->hash) {
        // The files of another version are not this version's business; their stock copies stay
        // while that version folder exists.
        ledger = Applied { install->hash, {} };
        remove_other_backups(install->hash, environment);
    }
    auto const desired = desired_files();
    ApplyRun run(*install, ledger, ops);
    run.restore(stale_applied_paths(ledger, desired));
    if (auto applied = run.apply(desired); !applied)
        return std::unexpected(applied.error());
    if (auto written = run.write_ledger(); !written)
        return std::unexpected(written.error());
    return std::move(run.report);
}

} // namespace mods
