#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

// What taking the game's links made on the desktop that was not there before: folders, lists of
// default applications, and the applications folder's cache. It is kept in this program's own
// entry, in a group of its own, so that giving the links back, whichever copy of the program does
// it and however many times they were taken, leaves the desktop's folders as they were found.
// Only what holds nothing of anyone's by then is removed. Any thread.
namespace platform::detail {

struct MadeForLinks {
    std::set<std::filesystem::path> folders;
    std::set<std::filesystem::path> lists;
    // Lists that had no "[Default Applications]" group, which was added at their end: their length
    // before.
    std::map<std::filesystem::path, std::uint64_t> list_ends;
    bool cache = false;

    void add(MadeForLinks const&);
};

// The group of an entry that records `made`, after a blank line; "" when nothing was made.
[[nodiscard]] std::string made_group(MadeForLinks const&);

// What the group of an entry records; nothing for an entry without one, or that cannot be read.
[[nodiscard]] MadeForLinks read_made(std::string_view entry);

// Notes `folder` and each of its parents that do not exist now.
void note_missing_folders(MadeForLinks&, std::filesystem::path const& folder);

// Whether a key file holds nothing a reader takes: blank lines, and `group` with nothing in it.
[[nodiscard]] bool holds_nothing(std::string_view text, std::string_view group);

// Whether a key file has a group of that name.
[[nodiscard]] bool has_group(std::string_view text, std::string_view group);

// A list as it was before `group` was added at its end, `end` bytes long, once what follows there
// holds nothing; otherwise the list as it is.
[[nodiscard]] std::string without_added_group(std::string text, std::uint64_t end, std::string_view group);

// Removes what was made: the cache of `applications_folder`, then each folder that is empty now,
// the deepest first. Lists are the caller's.
void leave_as_found(MadeForLinks const&, std::filesystem::path const& applications_folder);

} // namespace platform::detail
