#pragma once

#include "core/state_files.h"
#include "platform/folder_tree.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A change of several entries of the data folder that the next start finds made whole or not at
// all: several mod records switched at once, a mod moved in with its record, a setup swapped for
// another. What is new is first written into a working folder of the change's own, held by this
// process; every entry to be replaced or moved away goes into that folder too, so that nothing is
// lost until the end. The change is a list of moves: first everything it takes away goes into the
// folder, each under a name of its own there, then everything it brings in goes out to its place
// (an entry that only changes place passes through the folder). Once everything it writes is on
// the disk, the list goes to the disk as the change's journal, and only then are the moves made.
// How far they got is told by the names in the folder alone, never by device or inode numbers,
// so a data folder copied elsewhere, or its disk mounted under another number, is finished alike.
// A change cut off before its journal was flushed changed nothing, and its folder is removed at
// the next start; one cut off after it is finished at the next start (`finish_cut_off_changes`).
// A move that fails on the way puts back the moves made before it; what cannot be put back stays
// in the folder with the journal, for the next start. Once a change is made or put back whole, its
// journal goes only after what it took away: a start that finds the journal finds the change made
// and only tidies up. Any thread; one thread per change.
namespace core {

// How a change moves one entry within the data folder (`root`), as platform::move_to_free_name does;
// tests put one in its place that fails where they choose.
using Mover = std::function<std::expected<void, std::error_code>(
    std::filesystem::path const& root, std::filesystem::path const& from, std::filesystem::path const& to)>;

class FileChange {
public:
    // Starts a change in the data folder: its working folder, "change-<stamp>-<pid>". Changes no
    // process is making are finished first (as a start finishes them, not through `Mover`, which
    // is this change's own); what could not be finished is noted for the window
    // (`unfinished_change_problems`).
    [[nodiscard]] static std::expected<FileChange, std::string> begin(Mover = {});

    FileChange(FileChange&&) noexcept = default;
    FileChange& operator=(FileChange&&) noexcept = default;
    // Removes the working folder with everything in it, before a commit: what the change had
    // written. Not when it holds what a failed commit could not put back, nor after a commit that
    // made the change (which removes what it replaced, or leaves it to the next start).
    ~FileChange();

    // The working folder, for the caller to fill with what the change moves in.
    [[nodiscard]] platform::TreePath const& folder() const { return m_folder->place(); }

    // `target` is to hold `bytes`, which its rule's reader takes (refused with `record_fits`'s
    // message when over its limit). What stands there now goes, when the change is made, into the
    // working folder, or, when the rule's reader cannot take it, beside the target under the first
    // of its free `unreadable_aside` names (a copy of a file that has other names too, never another
    // name of it).
    [[nodiscard]] std::expected<void, std::string> replace(
        platform::TreePath const& target, std::string_view bytes, RecordRule const& rule);

    // The entry at `from` (a file or a folder of the data folder, or one the caller made in the
    // working folder) is to move to `to`, whose folder must exist and where nothing may stand.
    void move(platform::TreePath const& from, platform::TreePath const& to);

    // The entry at `place` is to go when the change is made.
    void remove(platform::TreePath const& place);

    // Makes the change. Fails with the first failure's text; the data folder is then as it was,
    // or, when what was moved could not all be put back, the text goes on to say so and where the
    // rest is kept (its working folder, which then stays for the next start to finish).
    [[nodiscard]] std::expected<void, std::string> commit();

    // Where a change whose commit failed stands: as it was (`No`), or kept in its working folder
    // for the next start, which makes it whole (`ToMake`: the moves could not be undone) or puts
    // back the rest of it (`ToPutBack`: not all moves made could be put back). While it is kept,
    // its journal names places outside its folder too: nothing there may go.
    enum class Kept { No, ToMake, ToPutBack };
    [[nodiscard]] Kept kept() const { return m_kept; }

private:
    struct Step {
        enum class Kind { Move, Replace, Remove } kind;
        platform::TreePath from; // the new file, for Replace
        platform::TreePath to;
        RecordRule rule; // for Replace
    };
    FileChange(platform::HeldFolder folder, Mover mover);
    [[nodiscard]] platform::TreePath next_in_folder(std::string_view what);

    std::optional<platform::HeldFolder> m_folder;
    Mover m_mover;
    std::vector<Step> m_steps;
    int m_named = 0;
    // The working folder holds what a failed commit could not put back: it stays.
    Kept m_kept = Kept::No;
    // Committed whole: the commit cleared the folder as far as it could.
    bool m_made = false;
};

// A change that no process is making and that could not be finished: its working folder, what is
// said of it for the player (what happened, where it is kept and what to do), and the entries
// directly in the data folder that its moves reach ("settings.json", "mods"); nothing for those
// when its list of moves can't be read, so that it may hold any.
struct UnfinishedChange {
    platform::TreePath folder;
    std::string problem;
    std::optional<std::set<std::string>> reaches;
};

// Finishes what changes no process is making had committed (or puts back what they were undoing),
// and removes what they had only begun. A change that cannot be finished (a move fails, its journal
// does not read, or what is left of it does not fit its journal) is left as it is, nothing of it
// removed, and returned. What is found is also noted for the window (`unfinished_change_problems`).
// Run at every start, before anything of the data folder is read, and before every change. Moves
// go through `mover` (by default never over anything).
std::vector<UnfinishedChange> finish_unfinished_changes(Mover mover = {});

// The same, giving what is said of each change that could not be finished.
std::vector<std::string> finish_cut_off_changes(Mover mover = {});

} // namespace core
