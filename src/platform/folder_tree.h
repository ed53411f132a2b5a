#pragma once

#include "platform/files.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

// File work below a folder the program owns (the data folder, a client version folder, a staging
// folder). The root itself is found as the system resolves its path, links included: a player may
// keep it on another disk that way. Below the root no link is ever followed: every step opens the
// next folder relative to the one before and refuses a link there, so what is checked and what is
// written are one, even while someone swaps a folder for a link. A link met on the way fails with
// ELOOP. Any thread.
namespace platform {

struct TreePath {
    std::filesystem::path root;
    // Plain names only: an absolute path, "." or ".." fails with EINVAL.
    std::filesystem::path relative;

    [[nodiscard]] std::filesystem::path full() const { return root / relative; }
    [[nodiscard]] TreePath parent() const { return { root, relative.parent_path() }; }
    [[nodiscard]] TreePath child(std::filesystem::path const& name) const { return { root, relative / name }; }
};

// The place as its root and its last component: {"/a/b", "c"} for "/a/b/c".
[[nodiscard]] TreePath tree_path_of(std::filesystem::path const& path);

// Creates one new folder; anything already at the place (a link included) fails with EEXIST. The
// parent folder must exist.
[[nodiscard]] std::expected<void, std::error_code> create_folder(TreePath const& folder);

// Creates every missing folder of the place (the place included).
[[nodiscard]] std::expected<void, std::error_code> create_folders(TreePath const& folder);

enum class Durability { Plain, Synced };

struct NewFile {
    unsigned mode = 0666; // before the process's umask
    Durability durability = Durability::Plain;
};

// Creates a file that did not exist, with exactly these bytes; anything already at the place (a
// link included) fails with EEXIST and is left alone. A file that cannot be written whole is
// removed again. The parent folder must exist.
[[nodiscard]] std::expected<void, std::error_code> write_new_file(
    TreePath const& file, std::string_view bytes, NewFile = {});

// The same with the bytes that `fill` writes into the open file, for content made piece by piece.
using FillFile = std::function<std::expected<void, std::error_code>(int descriptor)>;
[[nodiscard]] std::expected<void, std::error_code> write_new_file_with(
    TreePath const& file, FillFile const& fill, NewFile = {});

// The same with the bytes of `source`, which is reached the same way (a link there is refused) and
// must be a regular file; opening it never waits.
[[nodiscard]] std::expected<void, std::error_code> copy_to_new_file(
    TreePath const& source, TreePath const& file, NewFile = {});

// Whether both are regular files (reached the same way, opened without waiting) with the same
// bytes; false when either cannot be read.
[[nodiscard]] bool same_contents(TreePath const& first, TreePath const& second);

// Creates a new file beside `target` under the first of `names()` that is free, retrying while a
// name is taken, and fills it with `fill` (write_new_file or copy_to_new_file, say). Returns the
// name used; the file stays there for the caller to move or remove.
using NameSource = std::function<std::string()>;
using Fill = std::function<std::expected<void, std::error_code>(TreePath const&)>;
[[nodiscard]] std::expected<std::string, std::error_code> create_beside(
    TreePath const& target, NameSource const& names, Fill const& fill);

// Moves a file or folder within one root, replacing a file at the destination; both parent
// folders must exist. With `sync_folder`, the move itself reaches the disk before this returns.
enum class SyncFolder { No, Yes };
[[nodiscard]] std::expected<void, std::error_code> rename_in_tree(
    std::filesystem::path const& root, std::filesystem::path const& from, std::filesystem::path const& to,
    SyncFolder = SyncFolder::No);

// Removes one file or link (never what a link points to, never a folder).
[[nodiscard]] std::expected<void, std::error_code> remove_file(TreePath const& file);

// Goes through everything below `folder` without following a link, each folder's entries before
// the folder itself, and removes each entry for which `remove` answers true (a folder only when
// it is empty by then; a link as a link). `relative` names the entry below `folder`. A folder
// that cannot be listed, or an entry that cannot be removed, is passed over.
using RemoveIf = std::function<bool(std::filesystem::path const& relative, EntryKind)>;
void prune_tree(TreePath const& folder, RemoveIf const& remove);

// Removes a folder that is empty (ENOTEMPTY otherwise).
[[nodiscard]] std::expected<void, std::error_code> remove_empty_folder(TreePath const& folder);

// A folder with everything in it, walking without following links (a link inside is removed, what
// it points to stays). Succeeds when nothing is there.
[[nodiscard]] std::expected<void, std::error_code> remove_tree(TreePath const& folder);

// Removes the entries directly in `folder` that `picked` chooses by name and that are of `kind`:
// regular files, or folders with everything in them (see remove_tree). Entries of other users,
// and links, are never removed or followed.
using NamePicker = std::function<bool(std::string_view name)>;
void remove_own_entries(TreePath const& folder, EntryKind kind, NamePicker const& picked);

// The entries of a folder below the root, as `list_folder` gives them.
[[nodiscard]] std::expected<std::vector<FolderEntry>, std::error_code> list_tree_folder(TreePath const& folder);

// The kind of the entry at the place, without following a link there; nothing when it does not
// exist or a folder on the way is a link.
[[nodiscard]] std::optional<EntryKind> entry_kind(TreePath const&);

} // namespace platform
