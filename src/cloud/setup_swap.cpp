/*
 * Swaps the setup items of two folders through one file change, and explains the outcome when that
 * change fails. The swap only queues its moves, apart from one folder it makes at once; they run
 * when the caller commits. After a failed commit, the other functions read the change's kept state
 * and the first failed move to rescue what was left aside and to word the message.
 */
#include "cloud/setup_swap.h"

#include "cloud/sync_steps.h"
#include "core/failure_words.h"

namespace cloud {

namespace {

// The aside folder while it is the change's own.
constexpr char const* WORKING_ASIDE = "aside";

bool is_empty_folder(platform::TreePath const& folder)
{
    // A folder that can't be listed counts as not empty, so it is never removed as if it were.
    auto const listing = platform::list_tree_folder(folder);
    return listing && listing->empty();
}

} // namespace

core::Mover watched_mover(core::Mover mover, std::optional<FailedMove>& failed)
{
    return [mover = std::move(mover), &failed](std::filesystem::path const& root, std::filesystem::path const& from,
               std::filesystem::path const& to) -> std::expected<void, std::error_code> {
        auto moved = mover ? mover(root, from, to) : platform::move_to_free_name(root, from, to);
        // Only the first failure is noted: a later one, such as a move back during the undo, would
        // hide the cause.
        if (!moved && !failed)
            failed = FailedMove { from, to, moved.error() };
        return moved;
    };
}

std::expected<void, std::error_code> swap_setup_items(core::FileChange& change, platform::TreePath const& live,
    platform::TreePath const& incoming, platform::TreePath const& aside)
{
    auto const working_aside = change.folder().child(WORKING_ASIDE);
    if (auto made = platform::create_folder(working_aside); !made)
        return made;
    change.move(working_aside, aside);
    for (char const* name : SETUP_ITEMS) {
        // The live item must leave before the incoming one arrives, as a move never replaces what
        // stands in its place. With no incoming item, the live one still goes aside and its place
        // stays empty.
        if (platform::entry_kind(live.child(name)))
            change.move(live.child(name), aside.child(name));
        if (platform::entry_kind(incoming.child(name)))
            change.move(incoming.child(name), live.child(name));
    }
    return {};
}

std::optional<platform::TreePath> kept_after_failed_swap(
    core::FileChange const& change, platform::TreePath const& aside)
{
    if (change.kept() != core::FileChange::Kept::No)
        return std::nullopt;
    // Put back whole, the folder is in the working folder again, and goes with it: anything still
    // in it must not.
    auto const working_aside = change.folder().child(WORKING_ASIDE);
    // The rename is tried only while nothing stands at `aside`. Its result is dropped because the
    // next check looks at what is really there.
    if (platform::entry_kind(working_aside) && !is_empty_folder(working_aside) && !platform::entry_kind(aside))
        (void)platform::rename_in_tree(aside.root, working_aside.relative, aside.relative);
    if (platform::entry_kind(aside) != platform::EntryKind::Folder)
        return std::nullopt;
    if (is_empty_folder(aside)) {
        (void)platform::remove_empty_folder(aside);
        return std::nullopt;
    }
    return aside;
}

std::string kept_swap_words(
    core::FileChange const& change, std::string_view what, std::string_view made, std::string_view put_back)
{
    auto const folder = change.folder().full().string();
    switch (change.kept()) {
    case core::FileChange::Kept::ToMake:
        return " The " + std::string(what) + " couldn't be undone either, so it is kept in " + folder
            + ", and Vask finishes it at its next start: " + std::string(made) + ".";
    case core::FileChange::Kept::ToPutBack:
        return " Not all of the " + std::string(what) + " could be undone, so the rest is kept in " + folder
            + ", and Vask puts it back at its next start: " + std::string(put_back) + ".";
    case core::FileChange::Kept::No:
        break;
    }
    return {};
}

std::string swap_failure(
    core::FileChange const& change, std::string const& committed, std::optional<FailedMove> const& failed)
{
    auto const& working = change.folder();
    if (!failed)
        return "Vask couldn't change its data folder " + working.root.string() + ": " + core::failure_words(committed);
    // A move out of or into the change's own folder is named by its other end, which the player
    // knows.
    auto const in_working = [&](std::filesystem::path const& path) {
        // With the working folder at "work/1", "work/1/aside" gives "aside" and is inside, while
        // "config" gives "../../config" and is outside. An empty result means no relative path
        // exists, which counts as outside.
        auto const relative = path.lexically_relative(working.relative);
        return !relative.empty() && *relative.begin() != "..";
    };
    // Both ends in it: the change's own mark of how far it got, nothing the player knows.
    if (in_working(failed->from) && in_working(failed->to))
        return "Vask couldn't change its data folder " + working.root.string() + ": "
            + core::failure_words(failed->error);
    // When neither end is inside, as for a live item going to `aside`, the source is named.
    auto const& shown = in_working(failed->from) ? failed->to : failed->from;
    return "Vask couldn't move " + shown.generic_string() + " in its data folder " + working.root.string() + ": "
        + core::failure_words(failed->error);
}

} // namespace cloud
