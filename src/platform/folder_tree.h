#pragma once

#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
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
// removed again. The parent folder must exist. For files inside a working folder of the program's
// own (see `HeldFolder`); a file that replaces another is made with `stage_beside`.
[[nodiscard]] std::expected<void, std::error_code> write_new_file(
    TreePath const& file, std::string_view bytes, NewFile = {});

// A regular file below the root, whole, opened without waiting (a FIFO or a device is refused with
// `not_a_regular_file()`, a folder with EISDIR); EFBIG as soon as it holds more than `max_bytes`.
[[nodiscard]] std::expected<std::string, std::error_code> read_tree_file(TreePath const&, std::size_t max_bytes);

// Whether both are regular files (reached the same way, opened without waiting) with the same
// bytes; false when either cannot be read.
[[nodiscard]] bool same_contents(TreePath const& first, TreePath const& second);

// What fills a new file, writing into its open descriptor.
using FillFile = std::function<std::expected<void, std::error_code>(int descriptor)>;

// A fill that copies the bytes of `source`, reached as every place below a root is (a link there is
// refused) and opened without waiting; it must be a regular file.
[[nodiscard]] FillFile copy_of(TreePath const& source);

// The names to try, one after another, for something new beside its target.
using NameSource = std::function<std::string()>;

enum class SyncFolder { No, Yes };

// A new file made beside its target under a temporary name, held by this process from the moment
// the name exists until the file is moved over its target or dropped. The hold is an advisory lock
// that the system gives up with the process however it ends, so a sweep for what killed runs left
// tells a live writer's temporary from a dead one's by the hold alone (`remove_unheld_entries`),
// never by a process id that another process, in another pid namespace say, may carry too. Dropped
// (removed) when destroyed before it was moved.
class HeldFile {
public:
    HeldFile(HeldFile&&) noexcept;
    HeldFile& operator=(HeldFile&&) noexcept;
    HeldFile(HeldFile const&) = delete;
    HeldFile& operator=(HeldFile const&) = delete;
    ~HeldFile();

    // Where the temporary is.
    [[nodiscard]] TreePath const& place() const { return m_place; }
    // Moves it over `target` below the same root, replacing a file there; with `SyncFolder::Yes` the
    // move reaches the disk before this returns. The hold ends with the move.
    [[nodiscard]] std::expected<void, std::error_code> move_over(TreePath const& target, SyncFolder = SyncFolder::No);
    // Moves it to `target` below the same root where nothing stands (EEXIST when anything does,
    // and it stays held). The hold ends with the move.
    [[nodiscard]] std::expected<void, std::error_code> move_to_free_name(TreePath const& target);

private:
    friend std::expected<HeldFile, std::error_code> stage_beside(TreePath const&, NameSource const&, FillFile const&, NewFile);
    HeldFile(int folder, int file, TreePath place);
    void drop();
    int m_folder = -1;
    int m_file = -1;
    TreePath m_place;
};

// Makes a held file beside `target` under the first of `names()` that is free, retrying while a
// name is taken (by a leftover, or by a link someone put there, which is never opened), and fills
// it with `fill`; with `Durability::Synced` its bytes reach the disk before this returns. When it is
// to replace a regular file of this user's, it has that file's permission bits and is readable by
// its owner, within `mode` (the umask left aside); otherwise `mode` before the umask. A file that
// cannot be filled is removed again. The target's folder must exist.
[[nodiscard]] std::expected<HeldFile, std::error_code> stage_beside(
    TreePath const& target, NameSource const& names, FillFile const& fill, NewFile = {});

// A working folder made under a name of its own and held by this process as a `HeldFile` is, for
// as long as this object lives: a sweep leaves what it holds alone. Not removed when let go: its
// maker removes it, or a later sweep does once no process holds it.
class HeldFolder {
public:
    HeldFolder(HeldFolder&&) noexcept;
    HeldFolder& operator=(HeldFolder&&) noexcept;
    HeldFolder(HeldFolder const&) = delete;
    HeldFolder& operator=(HeldFolder const&) = delete;
    ~HeldFolder();

    [[nodiscard]] TreePath const& place() const { return m_place; }

private:
    friend std::expected<HeldFolder, std::error_code> make_held_folder(TreePath const&, NameSource const&, unsigned);
    friend std::optional<HeldFolder> hold_if_unheld(TreePath const&);
    HeldFolder(int fd, TreePath place);
    int m_fd = -1;
    TreePath m_place;
};

// Makes a new folder in `parent` under the first of `names()` that is free, and holds it.
[[nodiscard]] std::expected<HeldFolder, std::error_code> make_held_folder(
    TreePath const& parent, NameSource const& names, unsigned mode = 0777);

// Holds a folder that exists already when no process holds it: it is then what a process that has
// gone left behind, for the caller to finish or remove. Nothing when it is held, when it is not a
// folder of this user, or when it cannot be reached without following a link.
[[nodiscard]] std::optional<HeldFolder> hold_if_unheld(TreePath const& folder);

// Removes the entries directly in `folder` that `picked` chooses by name, that are of `kind`
// (regular files, or folders with everything in them) and that no process holds: what processes
// that have gone left behind. Entries of other users, and links, are never removed or followed.
using NamePicker = std::function<bool(std::string_view name)>;
void remove_unheld_entries(TreePath const& folder, EntryKind kind, NamePicker const& picked);

// The same for one entry: removes it when it is of `kind`, is this user's and no process holds it.
// Whether it was removed.
bool remove_if_unheld(TreePath const& place, EntryKind kind);

// Moves a file or folder within one root, replacing a file at the destination; both parent
// folders must exist. With `SyncFolder::Yes`, the move itself reaches the disk before this returns.
[[nodiscard]] std::expected<void, std::error_code> rename_in_tree(
    std::filesystem::path const& root, std::filesystem::path const& from, std::filesystem::path const& to,
    SyncFolder = SyncFolder::No);

// Moves a file or folder within one root to a name where nothing stands: EEXIST when anything does
// (a file, a folder, a link), and nothing moves. Both parent folders must exist.
[[nodiscard]] std::expected<void, std::error_code> move_to_free_name(
    std::filesystem::path const& root, std::filesystem::path const& from, std::filesystem::path const& to);

// Makes what a folder holds (its entries' names, not their contents) reach the disk.
[[nodiscard]] std::expected<void, std::error_code> sync_folder(TreePath const& folder);

// Makes every file and folder below `folder`, and the folder itself, reach the disk.
[[nodiscard]] std::expected<void, std::error_code> sync_tree(TreePath const& folder);

// Removes one file or link (never what a link points to, never a folder).
[[nodiscard]] std::expected<void, std::error_code> remove_file(TreePath const& file);

// Goes through everything below `folder`, at any depth, without following a link, each folder's
// entries before the folder itself, and removes each entry for which `remove` answers true (a
// folder only when it is empty by then; a link as a link). `relative` names the entry below
// `folder`. A folder that cannot be listed, or an entry that cannot be removed, is passed over; a
// folder moved elsewhere while it is gone through is left there.
using RemoveIf = std::function<bool(std::filesystem::path const& relative, EntryKind)>;
void prune_tree(TreePath const& folder, RemoveIf const& remove);

// Removes a folder that is empty (ENOTEMPTY otherwise).
[[nodiscard]] std::expected<void, std::error_code> remove_empty_folder(TreePath const& folder);

// A folder with everything in it, at any depth, walking without following links (a link inside is
// removed, what it points to stays). Succeeds when nothing is there.
[[nodiscard]] std::expected<void, std::error_code> remove_tree(TreePath const& folder);

// The entries of a folder below the root, as `list_folder` gives them.
[[nodiscard]] std::expected<std::vector<FolderEntry>, std::error_code> list_tree_folder(TreePath const& folder);

// The kind of the entry at the place, without following a link there; nothing when it does not
// exist or a folder on the way is a link.
[[nodiscard]] std::optional<EntryKind> entry_kind(TreePath const&);

// What the entry at the place is, without following a link there: which file it is (its device and
// number, the same for every name of it), and how many names it has.
struct EntryFacts {
    EntryKind kind;
    std::uint64_t device;
    std::uint64_t number;
    std::uint64_t names;
    bool operator==(EntryFacts const&) const = default;
};
[[nodiscard]] std::optional<EntryFacts> entry_facts(TreePath const&);

// The same, telling "nothing there" (nothing, or no folder on the way) from a place that could not
// be looked at (EIO, EMFILE, a link on the way, ...), which may well hold something.
[[nodiscard]] std::expected<std::optional<EntryFacts>, std::error_code> look_up(TreePath const&);

} // namespace platform
