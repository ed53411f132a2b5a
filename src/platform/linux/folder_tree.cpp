/*
 * Creates, copies, renames, lists and removes entries named by a root and a relative place. Apart
 * from create_beside, which leaves that to its callback, the operations first get a folder
 * descriptor from open_parent or open_folder and then work on single names inside it, so a path
 * component swapped for a link below the root is refused, not followed. New files go through
 * make_new_file, which removes what it could not finish. prune_open does the recursive removal,
 * children before their folder. The sweeps prune_tree and remove_own_entries report nothing and
 * pass over what fails.
 */
#include "platform/folder_tree.h"

#include "platform/linux/descriptor.h"
#include "platform/linux/entry_kind.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::error_code error_of(std::errc code)
{
    return std::make_error_code(code);
}

using Opened = std::expected<Descriptor, std::error_code>;

// The components of a relative place; anything but plain names is refused.
std::expected<std::vector<std::string>, std::error_code> components_of(std::filesystem::path const& relative)
{
    // An absolute place such as "/etc" would name something outside the root, so it is refused
    // before it is split.
    if (relative.has_root_path())
        return std::unexpected(error_of(std::errc::invalid_argument));
    std::vector<std::string> names;
    // "a/b/" yields "a", "b" and an empty last part, so names becomes a, b. An empty place yields
    // no names, which open_folder takes as the root itself and open_parent refuses.
    for (auto const& part : relative) {
        auto name = part.string();
        if (name.empty())
            continue; // a trailing separator
        if (name == "." || name == "..")
            return std::unexpected(error_of(std::errc::invalid_argument));
        names.push_back(std::move(name));
    }
    return names;
}

// O_NOFOLLOW is left out on purpose of the rule: the root may be reached through links, and only
// what lies below it may not. An empty root means the current folder, which is what tree_path_of
// produces for a bare file name.
Opened open_root(std::filesystem::path const& root)
{
    Descriptor folder(::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return std::unexpected(last_error());
    return folder;
}

// A failed step names a link as a link: O_NOFOLLOW with O_DIRECTORY reports ENOTDIR for one.
std::error_code step_error(int folder, std::string const& name)
{
    // Saved first, since fstatat below may change errno. The extra lookup only refines the error;
    // if it fails, the first error is returned as it was.
    auto const error = last_error();
    if (error.value() == ENOTDIR || error.value() == ELOOP) {
        struct stat facts {};
        if (::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(facts.st_mode))
            return std::error_code(ELOOP, std::system_category());
    }
    return error;
}

enum class Create { No, Yes };

// Opens the folder `name` inside `folder`. With Create::Yes a missing one is made and opened again
// with the same flags, so whatever holds the name by then must still be a real folder.
Opened open_step(int folder, std::string const& name, Create create)
{
    constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(folder, name.c_str(), FLAGS);
    if (fd < 0 && errno == ENOENT && create == Create::Yes) {
        // Made by another thread meanwhile is as good as made here.
        if (::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(last_error());
        fd = ::openat(folder, name.c_str(), FLAGS);
    }
    if (fd < 0)
        return std::unexpected(step_error(folder, name));
    return Descriptor(fd);
}

Opened open_folder(TreePath const& place, Create create)
{
    // All names are checked before anything is opened or made, so a place like "a/../b" fails
    // without leaving "a" behind.
    auto names = components_of(place.relative);
    if (!names)
        return std::unexpected(names.error());
    auto folder = open_root(place.root);
    if (!folder && create == Create::Yes && folder.error().value() == ENOENT) {
        // The root is the program's own folder (or the client's): made as its path says.
        std::error_code error;
        // Its error is not looked at: the second open_root decides, and gives the error the caller
        // sees.
        std::filesystem::create_directories(place.root, error);
        folder = open_root(place.root);
    }
    if (!folder)
        return folder;
    // Each folder is opened through the descriptor of the one before, which must stay open until
    // the next is there. With no names the loop is skipped and the root is returned.
    for (auto const& name : *names) {
        auto next = open_step(folder->get(), name, create);
        if (!next)
            return next;
        folder = std::move(next);
    }
    return folder;
}

struct Parent {
    Descriptor folder;
    std::string name;
};

// Splits a place into an open folder and a last name: "a/b/c.txt" opens "a/b" and keeps "c.txt",
// while a bare "c.txt" opens the root. The entry itself need not exist and is not looked at, but
// its folders must exist.
std::expected<Parent, std::error_code> open_parent(TreePath const& place)
{
    auto names = components_of(place.relative);
    if (!names)
        return std::unexpected(names.error());
    if (names->empty())
        return std::unexpected(error_of(std::errc::invalid_argument));
    auto folder = open_folder({ place.root, place.relative.parent_path() }, Create::No);
    if (!folder)
        return std::unexpected(folder.error());
    return Parent { std::move(*folder), std::move(names->back()) };
}

// The size of an open regular file; anything else is refused.
std::expected<void, std::error_code> require_regular(int fd)
{
    // Asked of the descriptor, not of the path, so the answer is about the very file that will be
    // read.
    struct stat facts {};
    if (::fstat(fd, &facts) != 0)
        return std::unexpected(last_error());
    if (S_ISDIR(facts.st_mode))
        return std::unexpected(error_of(std::errc::is_a_directory));
    if (!S_ISREG(facts.st_mode))
        return std::unexpected(error_of(std::errc::invalid_argument));
    return {};
}

// Copies from the current position of `from` to its end. Both ways of copying use and advance the
// descriptors' own offsets, so if the kernel copy gives up part way, the read loop goes on where
// it stopped.
std::expected<void, std::error_code> copy_bytes(int from, int to)
{
    // The kernel copies within itself (and may share blocks) where it can; otherwise plain reads
    // and writes do the same job.
    while (true) {
        // One call moves at most 1 GiB and may move less, hence the loop; 0 means the end of the
        // source.
        ssize_t const copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0)
            return {};
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These errors say that this pair of files or this kernel cannot do it, not that the copy
        // failed; any other error ends the job.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            break;
        return std::unexpected(last_error());
    }
    char buffer[1 << 16];
    while (true) {
        ssize_t const got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return {};
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        if (auto written = write_all(to, std::string_view(buffer, static_cast<std::size_t>(got))); !written)
            return written;
    }
}

// Creates the file exclusively and lets `fill` write it; a file that was not finished is removed,
// which is safe because this call made it.
std::expected<void, std::error_code> make_new_file(
    TreePath const& place, NewFile options, std::function<std::expected<void, std::error_code>(int)> const& fill)
{
    auto parent = open_parent(place);
    if (!parent)
        return std::unexpected(parent.error());
    int const folder = parent->folder.get();
    char const* name = parent->name.c_str();
    // O_EXCL makes an existing name fail with EEXIST, a dangling link included. create_beside
    // relies on that error to try another name, and the clean-up below relies on it to remove only
    // a file made here.
    Descriptor file(::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode));
    if (file.get() < 0)
        return std::unexpected(last_error());
    // The error is passed in by value, read before unlinkat runs and can change errno.
    auto failed = [&](std::error_code error) -> std::expected<void, std::error_code> {
        ::unlinkat(folder, name, 0);
        return std::unexpected(error);
    };
    if (auto filled = fill(file.get()); !filled)
        return failed(filled.error());
    if (options.durability == Durability::Synced && ::fsync(file.get()) != 0)
        return failed(last_error());
    // Closed by hand because a delayed write error may show up only here. release() gives up
    // ownership first, so the destructor does not close the same number again.
    if (::close(file.release()) != 0)
        return failed(last_error());
    return {};
}

// Deep enough for any real tree, and a bound on the descriptors a hostile one could hold open.
constexpr int MAX_PRUNE_DEPTH = 64;

// Offers the entries of an open folder to `remove`, contents before the folder that holds them.
// `prefix` is the path from the starting folder, so `remove` sees "a" and "a/b.txt", never the
// root. Failed removals are ignored.
void prune_open(int folder, std::filesystem::path const& prefix, RemoveIf const& remove, int depth)
{
    auto entries = list_open_folder(folder);
    if (!entries)
        return;
    for (auto const& entry : *entries) {
        auto const relative = prefix / entry.name;
        char const* name = entry.name.c_str();
        if (entry.kind == EntryKind::Folder) {
            // The start has depth 0, so the deepest folder still listed has depth 64. One below
            // that is not entered, and the removal after this only succeeds if it is empty.
            if (depth < MAX_PRUNE_DEPTH) {
                Descriptor inner(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (inner.get() >= 0)
                    prune_open(inner.get(), relative, remove, depth + 1);
            }
            // Asked after the contents are done. If something inside was kept, AT_REMOVEDIR fails
            // on the non-empty folder and it stays, even when `remove` said yes.
            if (remove(relative, EntryKind::Folder))
                ::unlinkat(folder, name, AT_REMOVEDIR);
        } else if (remove(relative, entry.kind)) {
            ::unlinkat(folder, name, 0);
        }
    }
}

} // namespace

// Makes the containing folder the root and the last name the relative place, so links on the way
// to that folder are allowed but the entry is still handled by name.
TreePath tree_path_of(std::filesystem::path const& path)
{
    return { path.parent_path(), path.filename() };
}

// Makes exactly one folder: its parent must exist, and a name already taken is an error.
// create_folders accepts existing folders and makes missing ones on the way.
std::expected<void, std::error_code> create_folder(TreePath const& folder)
{
    auto parent = open_parent(folder);
    if (!parent)
        return std::unexpected(parent.error());
    if (::mkdirat(parent->folder.get(), parent->name.c_str(), 0777) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> create_folders(TreePath const& folder)
{
    auto opened = open_folder(folder, Create::Yes);
    if (!opened)
        return std::unexpected(opened.error());
    return {};
}

std::expected<void, std::error_code> write_new_file(TreePath const& file, std::string_view bytes, NewFile options)
{
    // The lambda holds only a view, which is enough because make_new_file runs it before
    // returning.
    return make_new_file(file, options, [bytes](int fd) { return write_all(fd, bytes); });
}

std::expected<void, std::error_code> write_new_file_with(TreePath const& file, FillFile const& fill, NewFile options)
{
    return make_new_file(file, options, fill);
}

std::expected<void, std::error_code> copy_to_new_file(TreePath const& source, TreePath const& file, NewFile options)
{
    // The source is opened and checked before the new file is made, so a source that is missing or
    // refused leaves no target behind.
    auto parent = open_parent(source);
    if (!parent)
        return std::unexpected(parent.error());
    // Opened without waiting and refused unless regular: a FIFO or a device would otherwise hold
    // the copy up for good.
    Descriptor from(::openat(parent->folder.get(), parent->name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (from.get() < 0)
        return std::unexpected(step_error(parent->folder.get(), parent->name));
    if (auto regular = require_regular(from.get()); !regular)
        return regular;
    return make_new_file(file, options, [&from](int fd) { return copy_bytes(from.get(), fd); });
}

// Tries fresh names in the target's folder until `fill` makes one, and returns the bare name
// without its folder. `fill` must create exclusively and report a taken name as file_exists; any
// other error ends the tries at once.
std::expected<std::string, std::error_code> create_beside(
    TreePath const& target, NameSource const& names, Fill const& fill)
{
    // A name that is taken (by a leftover, or by a link someone put there) is never opened; a
    // bounded number of tries keeps a folder full of such names from holding the caller for good.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        auto name = names();
        auto made = fill({ target.root, target.relative.parent_path() / name });
        if (made)
            return name;
        if (made.error() != std::errc::file_exists)
            return std::unexpected(made.error());
    }
    return std::unexpected(error_of(std::errc::file_exists));
}

// Moves an entry within one root. An existing file at `to` is replaced, as renameat does, and both
// parent folders must exist. Only the target's folder is flushed on request, not the source's.
std::expected<void, std::error_code> rename_in_tree(
    std::filesystem::path const& root, std::filesystem::path const& from, std::filesystem::path const& to,
    SyncFolder sync)
{
    auto source = open_parent({ root, from });
    if (!source)
        return std::unexpected(source.error());
    auto target = open_parent({ root, to });
    if (!target)
        return std::unexpected(target.error());
    if (::renameat(source->folder.get(), source->name.c_str(), target->folder.get(), target->name.c_str()) != 0)
        return std::unexpected(last_error());
    // Best effort: the move has happened; a flush that fails changes nothing the caller can undo.
    if (sync == SyncFolder::Yes)
        ::fsync(target->folder.get());
    return {};
}

// Removes the name itself, so a link goes and its target stays; a folder is refused.
std::expected<void, std::error_code> remove_file(TreePath const& file)
{
    auto parent = open_parent(file);
    if (!parent)
        return std::unexpected(parent.error());
    if (::unlinkat(parent->folder.get(), parent->name.c_str(), 0) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> remove_empty_folder(TreePath const& folder)
{
    auto parent = open_parent(folder);
    if (!parent)
        return std::unexpected(parent.error());
    if (::unlinkat(parent->folder.get(), parent->name.c_str(), AT_REMOVEDIR) != 0)
        return std::unexpected(last_error());
    return {};
}

void prune_tree(TreePath const& folder, RemoveIf const& remove)
{
    auto opened = open_folder(folder, Create::No);
    if (opened)
        prune_open(opened->get(), {}, remove, 0);
}

// Removes an entry and all it holds. An entry or parent that is already missing counts as success,
// so the call can be repeated.
std::expected<void, std::error_code> remove_tree(TreePath const& folder)
{
    auto parent = open_parent(folder);
    if (!parent)
        return parent.error() == std::errc::no_such_file_or_directory ? std::expected<void, std::error_code> {}
                                                                      : std::unexpected(parent.error());
    int const at = parent->folder.get();
    char const* name = parent->name.c_str();
    struct stat facts {};
    // Looks at the entry without following it: a link to a folder is not S_ISDIR, so it is
    // unlinked below and the folder it points to is left alone.
    if (::fstatat(at, name, &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::expected<void, std::error_code> {} : std::unexpected(last_error());
    if (S_ISDIR(facts.st_mode)) {
        Descriptor inner(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.get() >= 0)
            prune_open(inner.get(), {}, [](auto const&, EntryKind) { return true; }, 0);
    }
    // prune_open reports no failures, so this is where they surface: anything left inside makes
    // the folder's removal fail. ENOENT means somebody else removed it first, which is the wanted
    // result.
    if (::unlinkat(at, name, S_ISDIR(facts.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
        return std::unexpected(last_error());
    return {};
}

// Removes direct children of one kind whose name is picked and whose owner is the effective user.
// Entries that fail a check or cannot be removed are passed over.
void remove_own_entries(TreePath const& folder, EntryKind kind, NamePicker const& picked)
{
    auto opened = open_folder(folder, Create::No);
    if (!opened)
        return;
    auto entries = list_open_folder(opened->get());
    if (!entries)
        return;
    uid_t const self = ::geteuid();
    for (auto const& entry : *entries) {
        if (entry.kind != kind || !picked(entry.name))
            continue;
        // The listing may be out of date by now, so the kind is checked again along with the
        // owner, on the entry itself and not on a link's target.
        struct stat facts {};
        if (::fstatat(opened->get(), entry.name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0 || facts.st_uid != self
            || entry_kind_of(facts.st_mode) != kind)
            continue;
        if (kind == EntryKind::Folder)
            (void)remove_tree(folder.child(entry.name));
        else
            ::unlinkat(opened->get(), entry.name.c_str(), 0);
    }
}

std::expected<std::vector<FolderEntry>, std::error_code> list_tree_folder(TreePath const& folder)
{
    auto opened = open_folder(folder, Create::No);
    if (!opened)
        return std::unexpected(opened.error());
    return list_open_folder(opened->get());
}

// Gives nullopt for a missing entry as well as for a refused place or a failed lookup, so it
// cannot tell these apart. An empty relative place has no parent and gives nullopt too.
std::optional<EntryKind> entry_kind(TreePath const& place)
{
    auto parent = open_parent(place);
    if (!parent)
        return std::nullopt;
    struct stat facts {};
    if (::fstatat(parent->folder.get(), parent->name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return entry_kind_of(facts.st_mode);
}

} // namespace platform
