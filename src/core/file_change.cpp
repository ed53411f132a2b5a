#include "core/file_change.h"

#include "core/clock.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/failure_words.h"
#include "core/json_read.h"
#include "core/json_value.h"
#include "core/leftovers.h"
#include "core/unfinished_changes.h"
#include "platform/parallel_steps.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <set>

namespace core {

namespace {

namespace fs = std::filesystem;

constexpr char const* CHANGE_PREFIX = "change-";
// The list of moves, written once everything they bring in is on the disk; renamed to
// ROLLBACK_FILE when the moves made are to be undone.
constexpr char const* JOURNAL_FILE = "journal.json";
constexpr char const* ROLLBACK_FILE = "rollback.json";
// A change first takes what it moves out of the data folder into its own folder, then places what
// it brings in; this mark is renamed from the first name to the second between the two.
constexpr char const* TAKING_MARK = "taking";
constexpr char const* PLACING_MARK = "placing";
// What a change has taken into its folder. Changes of earlier versions named what they took by
// what became of it.
constexpr char const* TAKEN_PREFIX = "taken-";
constexpr std::array<char const*, 3> TAKEN_PREFIXES { TAKEN_PREFIX, "replaced-", "removed-" };

// One move of a change, both ends below the data folder. Changes of earlier versions also wrote
// down the entry's device and number, which a copy of the folder, or its disk mounted under
// another number, does not keep.
struct Move {
    fs::path from;
    fs::path to;
    std::optional<std::uint64_t> device;
    std::optional<std::uint64_t> number;
};

std::string journal_text(std::vector<Move> const& moves)
{
    auto list = nlohmann::ordered_json::array();
    for (auto const& move : moves) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["from"] = move.from.generic_string();
        entry["to"] = move.to.generic_string();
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
        { "device", [&](json::Value const& v) { return store(move.device, json::read_u64(v)); } },
        { "number", [&](json::Value const& v) { return store(move.number, json::read_u64(v)); } },
    } };
    if (!value.is_object())
        return std::unexpected(json::invalid_type(value, "struct Move"));
    if (auto error = json::read_fields(value, "struct Move", fields))
        return std::unexpected(*error);
    if (move.device.has_value() != move.number.has_value())
        return std::unexpected(std::string("missing field `number`"));
    move.from = from;
    move.to = to;
    return move;
}

// What a journal file holds: nothing there, something that does not read as one, or its moves.
enum class Found { Nothing, Unreadable, Moves };
struct Journal {
    Found found = Found::Nothing;
    std::vector<Move> moves;
};

Journal read_journal(platform::TreePath const& file)
{
    auto bytes = platform::read_tree_file(file, MAX_STATE_FILE_BYTES * 8);
    if (!bytes)
        return { bytes.error() == std::errc::no_such_file_or_directory ? Found::Nothing : Found::Unreadable, {} };
    Journal journal { Found::Unreadable, {} };
    auto value = json::parse_strict(*bytes);
    if (!value || !value->is_object())
        return journal;
    std::array<json::Field, 1> const fields { {
        { "moves",
            [&](json::Value const& v) -> std::optional<std::string> {
                if (!v.is_array())
                    return json::invalid_type(v, "a sequence");
                for (auto const& element : v.as_array()) {
                    auto move = read_move(element);
                    if (!move)
                        return move.error();
                    journal.moves.push_back(std::move(*move));
                }
                return std::nullopt;
            },
            true },
    } };
    if (json::read_fields(*value, "struct Journal", fields))
        return { Found::Unreadable, {} };
    journal.found = Found::Moves;
    return journal;
}

// Whether `place` is below `folder`, both relative to the same root.
bool below(fs::path const& folder, fs::path const& place)
{
    auto const [inner, outer] = std::ranges::mismatch(place, folder);
    return outer == folder.end() && inner != place.end();
}

// The entries directly in the data folder that the moves of the change in `folder` reach, by its
// journal or, once it is being undone, its roll-back list; nothing when neither reads.
std::optional<std::set<std::string>> reached_entries(platform::TreePath const& folder)
{
    for (char const* name : { JOURNAL_FILE, ROLLBACK_FILE }) {
        auto const journal = read_journal(folder.child(name));
        if (journal.found == Found::Nothing)
            continue;
        if (journal.found == Found::Unreadable)
            return std::nullopt;
        std::set<std::string> reached;
        for (auto const& move : journal.moves) {
            for (auto const* end : { &move.from, &move.to }) {
                if (!end->empty() && !below(folder.relative, *end))
                    reached.insert(end->begin()->string());
            }
        }
        return reached;
    }
    return std::nullopt;
}

// Whether anything stands in a place; an error when that could not be told.
std::expected<bool, std::error_code> exists(fs::path const& root, fs::path const& place)
{
    auto found = platform::look_up({ root, place });
    if (!found)
        return std::unexpected(found.error());
    return found->has_value();
}

// Looks at places below one root, remembering the first that could not be looked at: what is
// said of that one and of those after it tells nothing.
class Sight {
public:
    explicit Sight(fs::path const& root)
        : m_root(root)
    { }

    bool there(fs::path const& place)
    {
        auto found = exists(m_root, place);
        if (!found && !m_failure)
            m_failure = found.error();
        return found && *found;
    }
    [[nodiscard]] std::optional<std::error_code> failure() const { return m_failure; }

private:
    fs::path m_root;
    std::optional<std::error_code> m_failure;
};

bool is_taken_name(std::string_view name)
{
    return std::ranges::any_of(TAKEN_PREFIXES, [name](char const* prefix) { return name.starts_with(prefix); });
}

// The entries of the folder that a change took from the data folder.
std::expected<std::vector<fs::path>, std::error_code> taken_entries(platform::TreePath const& folder)
{
    auto entries = platform::list_tree_folder(folder);
    if (!entries)
        return std::unexpected(entries.error());
    std::vector<fs::path> taken;
    for (auto const& entry : *entries) {
        if (is_taken_name(entry.name))
            taken.push_back(folder.relative / entry.name);
    }
    return taken;
}

// The folders whose entries a list of moves changed, so that the moves reach the disk.
void sync_folders_of(fs::path const& root, std::vector<Move> const& moves)
{
    std::set<fs::path> folders;
    for (auto const& move : moves) {
        folders.insert(move.from.parent_path());
        folders.insert(move.to.parent_path());
    }
    // Best effort: the moves have happened; a flush that fails changes nothing that can be undone.
    std::vector<fs::path> const list(folders.begin(), folders.end());
    platform::for_each_step(list.size(), [&](std::size_t i) { (void)platform::sync_folder({ root, list[i] }); });
}

Mover or_default(Mover mover)
{
    if (mover)
        return mover;
    // Never over anything: each place a change moves to is free when it moves there, so something
    // found there is someone else's, which is never replaced.
    return [](fs::path const& root, fs::path const& from, fs::path const& to) {
        return platform::move_to_free_name(root, from, to);
    };
}

std::string left_as_it_is(platform::TreePath const& folder, std::string const& why)
{
    return "An earlier change of Vask's files was left unfinished, and " + why + ", so it is left as it is in "
        + folder.full().string() + ": whatever is missing from the data folder is in there. Move what you miss "
        + "from there back into " + folder.root.string() + ", then delete that folder.";
}

std::string kept_to_try_again(platform::TreePath const& folder, std::error_code error)
{
    return "An earlier change of Vask's files was left unfinished, and finishing it failed: " + failure_words(error)
        + " Nothing of it was removed: it is kept in " + folder.full().string()
        + ", and Vask tries again at its next start.";
}

// How many of the moves had been made: the first k, as the moves are made one after another and
// undone from the last. Told by the names in the change's own folder alone, which a copy of the
// data folder or a remount keeps: an entry taken in is there until it is placed; an entry placed
// out is gone from there; the mark tells the two halves apart. Nothing when the names don't fit
// any count; an error when a place could not be looked at.
std::expected<std::optional<std::size_t>, std::error_code> moves_made(
    fs::path const& root, fs::path const& own, std::vector<Move> const& moves)
{
    Sight sight(root);
    auto const counted = [&sight](std::optional<std::size_t> made)
        -> std::expected<std::optional<std::size_t>, std::error_code> {
        if (auto failure = sight.failure())
            return std::unexpected(*failure);
        return made;
    };
    auto const mark = std::ranges::find_if(
        moves, [&](Move const& move) { return move.from == own / TAKING_MARK && move.to == own / PLACING_MARK; });
    if (mark == moves.end())
        return std::nullopt;
    auto const boundary = static_cast<std::size_t>(mark - moves.begin());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        bool const ok = i < boundary ? moves[i].to.parent_path() == own && !below(own, moves[i].from)
            : i > boundary           ? below(own, moves[i].from) && !below(own, moves[i].to)
                                     : true;
        if (!ok)
            return std::nullopt;
    }
    bool const placing = sight.there(own / PLACING_MARK);
    if (placing == sight.there(own / TAKING_MARK))
        return counted(std::nullopt);
    std::set<fs::path> placed;
    std::size_t made = 0;
    if (!placing) {
        while (made < boundary && sight.there(moves[made].to))
            ++made;
        for (std::size_t i = made; i < boundary; ++i) {
            if (sight.there(moves[i].to))
                return counted(std::nullopt);
        }
        return counted(made);
    }
    made = boundary + 1;
    while (made < moves.size() && !sight.there(moves[made].from))
        placed.insert(moves[made++].from);
    for (std::size_t i = made; i < moves.size(); ++i) {
        if (!sight.there(moves[i].from))
            return counted(std::nullopt);
    }
    // Everything taken is in the folder still, but what has been placed out of it; once all is
    // made, what the change replaced may have gone already with the folder's removal.
    for (std::size_t i = 0; i < boundary && made < moves.size(); ++i) {
        if (!placed.contains(moves[i].to) && !sight.there(moves[i].to))
            return counted(std::nullopt);
    }
    return counted(made);
}

// A journal of an earlier version: each entry known by its device and number, which only the same
// file system under the same number keeps. Anywhere else nothing is moved, and nothing removed.
std::optional<std::string> finish_earlier_form(
    platform::TreePath const& folder, std::vector<Move> const& moves, Mover const& mover)
{
    auto const here = platform::look_up(folder);
    if (!here)
        return kept_to_try_again(folder, here.error());
    if (!*here || std::ranges::any_of(moves, [&](Move const& move) { return move.device != (*here)->device; }))
        return left_as_it_is(folder, "it was made where the data folder was on another disk");
    for (auto const& move : moves) {
        auto const facts = platform::look_up({ folder.root, move.from });
        if (!facts)
            return kept_to_try_again(folder, facts.error());
        if (!*facts || (*facts)->number != move.number)
            continue;
        if (auto moved = mover(folder.root, move.from, move.to); !moved) {
            sync_folders_of(folder.root, moves);
            return kept_to_try_again(folder, moved.error());
        }
    }
    sync_folders_of(folder.root, moves);
    auto const taken = taken_entries(folder);
    if (!taken)
        return kept_to_try_again(folder, taken.error());
    bool all_gone = true;
    for (auto const& place : *taken) {
        if (!platform::remove_tree({ folder.root, place }))
            all_gone = false;
    }
    // As `remove_finished`: the journal goes only once nothing taken is left.
    if (all_gone) {
        (void)platform::remove_file(folder.child(JOURNAL_FILE));
        (void)platform::remove_tree(folder);
    }
    return std::nullopt;
}

// What a made change had taken and placed nowhere: what it replaced or removed.
std::vector<fs::path> replaced_by(fs::path const& own, std::vector<Move> const& moves)
{
    std::set<fs::path> placed;
    for (auto const& move : moves) {
        if (below(own, move.from))
            placed.insert(move.from);
    }
    std::vector<fs::path> replaced;
    for (auto const& move : moves) {
        if (move.to.parent_path() == own && is_taken_name(move.to.filename().string()) && !placed.contains(move.to))
            replaced.push_back(move.to);
    }
    return replaced;
}

// Removes the folder of a change that is made or undone whole. What it had taken goes before its
// journal, and the journal goes only once all of that has gone: a folder whose journal has gone
// holds nothing taken, and one that keeps it is found made by the next start, which only tidies
// up, whenever this is cut off or fails.
void remove_finished(platform::TreePath const& folder, std::vector<Move> const& moves, char const* journal)
{
    bool all_gone = true;
    for (auto const& place : replaced_by(folder.relative, moves)) {
        if (!platform::remove_tree({ folder.root, place }))
            all_gone = false;
    }
    if (!all_gone)
        return;
    (void)platform::remove_file(folder.child(journal));
    (void)platform::remove_tree(folder);
}

// What became of a change whose move failed: put back whole (`words` empty), or kept, with the end
// of the failure's message saying so.
struct Undone {
    FileChange::Kept kept = FileChange::Kept::No;
    std::string words;
};

// Puts back the first `made` moves of a change whose next move failed, the last first. When not all
// could be put back, the folder holds the rest, for the next start.
Undone undo(platform::TreePath const& folder, Mover const& mover, std::vector<Move> const& moves, std::size_t made)
{
    auto const& root = folder.root;
    auto const& own = folder.relative;
    if (made == 0) {
        (void)platform::remove_file(folder.child(JOURNAL_FILE));
        return {};
    }
    // Marked first: a start that comes before the last move back goes on putting back, never
    // forward. Unmarked, the next start makes the change whole instead.
    if (auto marked = mover(root, own / JOURNAL_FILE, own / ROLLBACK_FILE); !marked)
        return { FileChange::Kept::ToMake,
            "; it could not be undone (" + io_error_text(marked.error()) + "), so it is kept in " + folder.full().string()
                + " and finished at Vask's next start" };
    for (std::size_t back = made; back-- > 0;) {
        if (auto moved = mover(root, moves[back].to, moves[back].from); !moved) {
            sync_folders_of(root, moves);
            return { FileChange::Kept::ToPutBack,
                "; not all of what it had moved could be put back (" + io_error_text(moved.error())
                    + "), so the rest is kept in " + folder.full().string() + " and put back at Vask's next start" };
        }
    }
    sync_folders_of(root, moves);
    // Everything taken is back: the folder holds only what the change brought.
    (void)platform::remove_file(folder.child(ROLLBACK_FILE));
    return {};
}

// Finishes a change whose maker has gone: forwards to its end when it was committed, back to its
// start when it was being undone. Whatever cannot be told apart or moved stays where it is.
std::optional<std::string> finish(platform::TreePath const& folder, Mover const& mover)
{
    auto const& root = folder.root;
    auto const& own = folder.relative;
    auto journal = read_journal(folder.child(JOURNAL_FILE));
    bool const forward = journal.found != Found::Nothing;
    if (!forward)
        journal = read_journal(folder.child(ROLLBACK_FILE));
    // Without a journal, the change was never committed, or was made or undone whole and its
    // folder was being removed: what it had taken is back or gone. With one that does not read,
    // only a change that had not begun its moves can be removed.
    if (journal.found != Found::Moves) {
        auto const taken = taken_entries(folder);
        if (!taken)
            return kept_to_try_again(folder, taken.error());
        auto const placing = exists(root, own / PLACING_MARK);
        if (!placing)
            return kept_to_try_again(folder, placing.error());
        if (!taken->empty() || (journal.found == Found::Unreadable && *placing))
            return left_as_it_is(folder, "its list of moves can't be read");
        (void)platform::remove_tree(folder);
        return std::nullopt;
    }
    auto const& moves = journal.moves;
    if (!moves.empty() && moves.front().device)
        return forward ? finish_earlier_form(folder, moves, mover) : left_as_it_is(folder, "it was being undone");
    auto const counted = moves_made(root, own, moves);
    if (!counted)
        return kept_to_try_again(folder, counted.error());
    auto const& made = *counted;
    if (!made)
        return left_as_it_is(folder, "what is left of it does not fit its list of moves");
    for (std::size_t i = *made; forward && i < moves.size(); ++i) {
        if (auto moved = mover(root, moves[i].from, moves[i].to); !moved) {
            sync_folders_of(root, moves);
            return kept_to_try_again(folder, moved.error());
        }
    }
    for (std::size_t i = *made; !forward && i-- > 0;) {
        if (auto moved = mover(root, moves[i].to, moves[i].from); !moved) {
            sync_folders_of(root, moves);
            return kept_to_try_again(folder, moved.error());
        }
    }
    sync_folders_of(root, moves);
    // What stays in the folder goes with it: what the change replaced or removed, once made; only
    // what it brought, once undone. Anything else taken is no one's to remove.
    auto const replaced = forward ? replaced_by(own, moves) : std::vector<fs::path> {};
    auto const taken = taken_entries(folder);
    if (!taken)
        return kept_to_try_again(folder, taken.error());
    for (auto const& entry : *taken) {
        if (std::ranges::find(replaced, entry) == replaced.end())
            return left_as_it_is(
                folder, "it holds " + entry.filename().string() + ", which its list of moves does not account for");
    }
    remove_finished(folder, forward ? moves : std::vector<Move> {}, forward ? JOURNAL_FILE : ROLLBACK_FILE);
    return std::nullopt;
}

} // namespace

FileChange::FileChange(platform::HeldFolder folder, Mover mover)
    : m_folder(std::move(folder))
    , m_mover(or_default(std::move(mover)))
{ }

FileChange::~FileChange()
{
    // A change made whole has had its folder cleared as far as it could be (`remove_finished`):
    // what is left there is for the next start, journal and all.
    if (m_folder && m_kept == Kept::No && !m_made)
        (void)platform::remove_tree(m_folder->place());
}

std::expected<FileChange, std::string> FileChange::begin(Mover mover)
{
    // What a killed run had committed is finished before anything new starts on the same files.
    (void)finish_unfinished_changes();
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
    auto const& own = folder().relative;
    std::vector<Move> taking;
    std::vector<Move> placing;
    std::set<fs::path> vacated;
    auto const missing = [](platform::TreePath const& place) {
        return std::unexpected(place.relative.generic_string() + ": "
            + io_error_text(std::make_error_code(std::errc::no_such_file_or_directory)));
    };
    // Into the folder first, whatever it was; out of it to its new place when the change is made.
    auto take = [&](platform::TreePath const& from) -> std::expected<fs::path, std::string> {
        if (from.root != root)
            return std::unexpected(io_error_text(std::make_error_code(std::errc::cross_device_link)));
        if (!platform::entry_kind(from))
            return missing(from);
        auto const slot = next_in_folder("taken").relative;
        taking.push_back({ from.relative, slot, {}, {} });
        vacated.insert(from.relative);
        return slot;
    };
    auto place = [&](fs::path const& slot, platform::TreePath const& to) -> std::expected<void, std::string> {
        if (to.root != root)
            return std::unexpected(io_error_text(std::make_error_code(std::errc::cross_device_link)));
        placing.push_back({ slot, to.relative, {}, {} });
        return {};
    };
    std::set<fs::path> asides;
    for (auto const& step : m_steps) {
        std::expected<void, std::string> added;
        if (step.kind == Step::Kind::Move) {
            if (step.from.root == root && below(own, step.from.relative)) {
                added = platform::entry_kind(step.from) ? place(step.from.relative, step.to) : missing(step.from);
            } else if (auto slot = take(step.from)) {
                added = place(*slot, step.to);
            } else {
                added = std::unexpected(slot.error());
            }
        } else if (step.kind == Step::Kind::Remove) {
            if (platform::entry_kind(step.from)) {
                if (auto slot = take(step.from); !slot)
                    added = std::unexpected(slot.error());
            }
        } else {
            // What stands in the target's place goes first, so that the new file never replaces
            // anything that could not be put back; what is kept goes under a name of its own.
            auto const displaced = displaced_by(step.to, step.rule);
            if (!displaced)
                return std::unexpected(displaced.error());
            if (*displaced != Displaced::Nothing) {
                auto slot = take(step.to);
                if (!slot)
                    return std::unexpected(slot.error());
                if (*displaced == Displaced::KeptAside) {
                    unsigned n = 1;
                    while (n < MAX_KEPT_ASIDE
                        && (platform::entry_kind(unreadable_aside(step.to, n))
                            || asides.contains(unreadable_aside(step.to, n).relative)))
                        ++n;
                    asides.insert(unreadable_aside(step.to, n).relative);
                    added = place(*slot, unreadable_aside(step.to, n));
                }
            }
            if (added)
                added = place(step.from.relative, step.to);
        }
        if (!added)
            return added;
    }
    // Never over something, but what this change takes away: what stood there could not be put back.
    for (auto const& move : placing) {
        auto const there = exists(root, move.to);
        if (!there)
            return std::unexpected(move.to.generic_string() + ": " + io_error_text(there.error()));
        if (*there && !vacated.contains(move.to))
            return std::unexpected(
                move.to.generic_string() + ": " + io_error_text(std::make_error_code(std::errc::file_exists)));
    }
    std::vector<Move> moves = std::move(taking);
    moves.push_back({ own / TAKING_MARK, own / PLACING_MARK, {}, {} });
    moves.insert(moves.end(), placing.begin(), placing.end());

    // Everything the moves bring in is on the disk before the journal says to move it.
    if (auto marked = platform::write_new_file(folder().child(TAKING_MARK), ""); !marked)
        return std::unexpected(io_error_text(marked.error()));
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
        if (auto moved = m_mover(root, moves[i].from, moves[i].to); !moved) {
            auto const undone = undo(folder(), m_mover, moves, i);
            m_kept = undone.kept;
            return std::unexpected(io_error_text(moved.error()) + undone.words);
        }
    }
    sync_folders_of(root, moves);
    m_made = true;
    remove_finished(folder(), moves, JOURNAL_FILE);
    return {};
}

std::vector<UnfinishedChange> finish_unfinished_changes(Mover mover)
{
    mover = or_default(std::move(mover));
    std::vector<UnfinishedChange> unfinished;
    auto const data = data_file("");
    auto entries = platform::list_tree_folder(data);
    if (!entries)
        return unfinished;
    for (auto const& entry : *entries) {
        if (entry.kind != platform::EntryKind::Folder || !is_own_folder_name(entry.name, CHANGE_PREFIX))
            continue;
        auto held = platform::hold_if_unheld(data.child(entry.name));
        if (!held)
            continue;
        auto problem = finish(held->place(), mover);
        note_unfinished_change(held->place(), problem);
        if (problem)
            unfinished.push_back({ held->place(), std::move(*problem), reached_entries(held->place()) });
    }
    return unfinished;
}

std::vector<std::string> finish_cut_off_changes(Mover mover)
{
    std::vector<std::string> problems;
    for (auto& change : finish_unfinished_changes(std::move(mover)))
        problems.push_back(std::move(change.problem));
    return problems;
}

} // namespace core
