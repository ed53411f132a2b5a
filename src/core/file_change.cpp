#include "core/file_change.h"

#include "core/clock.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/json_read.h"
#include "core/json_value.h"
#include "core/leftovers.h"
#include "platform/parallel_steps.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <set>

namespace core {

namespace {

constexpr char const* CHANGE_PREFIX = "change-";
constexpr char const* JOURNAL_FILE = "journal.json";

// One move of a committed change: the entry that was at `from` when the journal was written (known
// by its device and number, which its moves keep) goes to `to`. Both below the data folder.
struct Move {
    std::filesystem::path from;
    std::filesystem::path to;
    std::uint64_t device = 0;
    std::uint64_t number = 0;
};

std::string journal_text(std::vector<Move> const& moves)
{
    auto list = nlohmann::ordered_json::array();
    for (auto const& move : moves) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["from"] = move.from.generic_string();
        entry["to"] = move.to.generic_string();
        entry["device"] = move.device;
        entry["number"] = move.number;
        list.push_back(std::move(entry));
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["moves"] = std::move(list);
    return object.dump();
}

std::expected<Move, std::string> read_move(json::Value const& value)
{
    Move move;
    std::string from;
    std::string to;
    using json::store;
    std::array<json::Field, 4> const fields { {
        { "from", [&](json::Value const& v) { return store(from, json::read_string(v)); }, true },
        { "to", [&](json::Value const& v) { return store(to, json::read_string(v)); }, true },
        { "device", [&](json::Value const& v) { return store(move.device, json::read_u64(v)); }, true },
        { "number", [&](json::Value const& v) { return store(move.number, json::read_u64(v)); }, true },
    } };
    if (!value.is_object())
        return std::unexpected(json::invalid_type(value, "struct Move"));
    if (auto error = json::read_fields(value, "struct Move", fields))
        return std::unexpected(*error);
    move.from = from;
    move.to = to;
    return move;
}

// The journal's moves; nothing when it is missing or was cut short, which means the change was
// never committed.
std::optional<std::vector<Move>> read_journal(platform::TreePath const& folder)
{
    auto bytes = platform::read_tree_file(folder.child(JOURNAL_FILE), MAX_STATE_FILE_BYTES * 8);
    if (!bytes)
        return std::nullopt;
    auto value = json::parse_strict(*bytes);
    if (!value || !value->is_object())
        return std::nullopt;
    std::vector<Move> moves;
    std::array<json::Field, 1> const fields { {
        { "moves",
            [&](json::Value const& v) -> std::optional<std::string> {
                if (!v.is_array())
                    return json::invalid_type(v, "a sequence");
                for (auto const& element : v.as_array()) {
                    auto move = read_move(element);
                    if (!move)
                        return move.error();
                    moves.push_back(std::move(*move));
                }
                return std::nullopt;
            },
            true },
    } };
    if (json::read_fields(*value, "struct Journal", fields))
        return std::nullopt;
    return moves;
}

bool still_there(std::filesystem::path const& root, Move const& move)
{
    auto const facts = platform::entry_facts({ root, move.from });
    return facts && facts->device == move.device && facts->number == move.number;
}

// The folders whose entries a list of moves changed, so that the moves reach the disk.
void sync_folders_of(std::filesystem::path const& root, std::vector<Move> const& moves)
{
    std::set<std::filesystem::path> folders;
    for (auto const& move : moves) {
        folders.insert(move.from.parent_path());
        folders.insert(move.to.parent_path());
    }
    // Best effort: the moves have happened; a flush that fails changes nothing that can be undone.
    std::vector<std::filesystem::path> const list(folders.begin(), folders.end());
    platform::for_each_step(list.size(), [&](std::size_t i) { (void)platform::sync_folder({ root, list[i] }); });
}

// Finishes a committed change whose maker has gone: each move not yet made is made, in order.
void finish(platform::TreePath const& folder)
{
    if (auto moves = read_journal(folder)) {
        for (auto const& move : *moves) {
            if (still_there(folder.root, move))
                (void)platform::rename_in_tree(folder.root, move.from, move.to);
        }
        sync_folders_of(folder.root, *moves);
        (void)platform::remove_file(folder.child(JOURNAL_FILE));
    }
    (void)platform::remove_tree(folder);
}

} // namespace

FileChange::FileChange(platform::HeldFolder folder, Mover mover)
    : m_folder(std::move(folder))
    , m_mover(std::move(mover))
{
    if (!m_mover) {
        m_mover = [](std::filesystem::path const& root, std::filesystem::path const& from, std::filesystem::path const& to) {
            return platform::rename_in_tree(root, from, to);
        };
    }
}

FileChange::~FileChange()
{
    if (m_folder)
        (void)platform::remove_tree(m_folder->place());
}

std::expected<FileChange, std::string> FileChange::begin(Mover mover)
{
    // What a killed run had committed is finished before anything new starts on the same files.
    finish_cut_off_changes();
    auto const nanos = unix_nanos();
    auto held = platform::make_held_folder(data_file(""), own_folder_names(CHANGE_PREFIX, std::to_string(nanos)));
    if (!held)
        return std::unexpected(io_error_text(held.error()));
    return FileChange(std::move(*held), std::move(mover));
}

platform::TreePath FileChange::next_in_folder(std::string_view what)
{
    return folder().child(std::string(what) + "-" + std::to_string(++m_named));
}

std::expected<void, std::string> FileChange::replace(
    platform::TreePath const& target, std::string_view bytes, RecordRule const& rule)
{
    if (auto fits = record_fits(rule, bytes); !fits)
        return fits;
    auto const file = next_in_folder("new");
    // Reaches the disk with everything else in the folder, before the journal.
    if (auto written = platform::write_new_file(file, bytes); !written)
        return std::unexpected(io_error_text(written.error()));
    m_steps.push_back({ Step::Kind::Replace, file, target, rule });
    return {};
}

void FileChange::move(platform::TreePath const& from, platform::TreePath const& to)
{
    m_steps.push_back({ Step::Kind::Move, from, to, {} });
}

void FileChange::remove(platform::TreePath const& place)
{
    m_steps.push_back({ Step::Kind::Remove, place, {}, {} });
}

std::expected<void, std::string> FileChange::commit()
{
    auto const& root = folder().root;
    std::vector<Move> moves;
    auto add = [&](platform::TreePath const& from, platform::TreePath const& to) -> std::expected<void, std::string> {
        if (from.root != root || to.root != root)
            return std::unexpected(io_error_text(std::make_error_code(std::errc::cross_device_link)));
        auto const facts = platform::entry_facts(from);
        if (!facts)
            return std::unexpected(from.relative.generic_string() + ": "
                + io_error_text(std::make_error_code(std::errc::no_such_file_or_directory)));
        moves.push_back({ from.relative, to.relative, facts->device, facts->number });
        return {};
    };
    for (auto const& step : m_steps) {
        std::expected<void, std::string> added;
        if (step.kind == Step::Kind::Move) {
            // Never over something, but what an earlier move of this change takes away: what stood
            // there could not be put back.
            bool const vacated = std::ranges::any_of(moves, [&](Move const& earlier) { return earlier.from == step.to.relative; });
            if (platform::entry_kind(step.to) && !vacated)
                return std::unexpected(step.to.relative.generic_string() + ": "
                    + io_error_text(std::make_error_code(std::errc::file_exists)));
            added = add(step.from, step.to);
        } else if (step.kind == Step::Kind::Remove) {
            if (platform::entry_kind(step.from))
                added = add(step.from, next_in_folder("removed"));
        } else {
            // What stands in the target's place first goes where it belongs, so that the new file
            // never replaces anything that could not be put back.
            auto const displaced = displaced_by(step.to, step.rule);
            if (displaced == Displaced::Goes)
                added = add(step.to, next_in_folder("replaced"));
            else if (displaced == Displaced::KeptAside)
                added = add(step.to, unreadable_aside(step.to));
            if (added)
                added = add(step.from, step.to);
        }
        if (!added)
            return added;
    }

    // Everything the moves bring in is on the disk before the journal says to move it.
    if (auto synced = platform::sync_tree(folder()); !synced)
        return std::unexpected(io_error_text(synced.error()));
    auto const journal = folder().child(JOURNAL_FILE);
    if (auto written = platform::write_new_file(journal, journal_text(moves), { .durability = platform::Durability::Synced });
        !written)
        return std::unexpected(io_error_text(written.error()));
    if (auto synced = platform::sync_folder(folder()); !synced) {
        (void)platform::remove_file(journal);
        return std::unexpected(io_error_text(synced.error()));
    }

    for (std::size_t i = 0; i < moves.size(); ++i) {
        auto const& move = moves[i];
        if (auto moved = m_mover(root, move.from, move.to); !moved) {
            // Back as it was: each entry already moved returns to where it came from, the last first.
            for (std::size_t back = i; back-- > 0;)
                (void)m_mover(root, moves[back].to, moves[back].from);
            sync_folders_of(root, moves);
            (void)platform::remove_file(journal);
            return std::unexpected(io_error_text(moved.error()));
        }
    }
    sync_folders_of(root, moves);
    (void)platform::remove_file(journal);
    return {};
}

void finish_cut_off_changes()
{
    auto const data = data_file("");
    auto entries = platform::list_tree_folder(data);
    if (!entries)
        return;
    for (auto const& entry : *entries) {
        if (entry.kind != platform::EntryKind::Folder || !is_own_folder_name(entry.name, CHANGE_PREFIX))
            continue;
        if (auto held = platform::hold_if_unheld(data.child(entry.name)))
            finish(held->place());
    }
}

} // namespace core
