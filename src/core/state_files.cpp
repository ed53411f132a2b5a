#include "core/state_files.h"

#include "core/data_folder.h"
#include "core/file_descriptor.h"
#include "core/json_value.h"
#include "platform/files.h"
#include "platform/folder_tree.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace core {

std::atomic<std::uint64_t> TEMP_FILE_SEQ { 0 };

namespace {

std::error_code last_error()
{
    return std::error_code(errno, std::system_category());
}

// Links `source` (a path, or an open file's "/proc/self/fd/N") as "<target>.unreadable",
// replacing an older one.
std::expected<void, std::string> set_aside(std::string const& source, std::filesystem::path const& target)
{
    auto aside = target;
    aside += ".unreadable";
    auto const staged = temp_sibling_path(aside, static_cast<std::uint32_t>(::getpid()), TEMP_FILE_SEQ.fetch_add(1));
    auto fail = [&target](std::error_code error) -> std::expected<void, std::string> {
        return std::unexpected(
            "Couldn't keep the unreadable " + target.filename().string() + " beside itself: " + io_error_text(error));
    };
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, staged.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return fail(last_error());
    if (auto moved = rename_file(staged, aside); !moved) {
        ::unlink(staged.c_str());
        return fail(moved.error());
    }
    return {};
}

// A regular file at `target` that its reader would take for the defaults is kept beside it before
// the write replaces it. The file checked is the one kept, even when another writer replaces the
// target meanwhile: it is linked through its open descriptor.
std::expected<void, std::string> keep_if_unreadable(std::filesystem::path const& target, ReadCheck const& readable)
{
    auto file = platform::RegularFile::open(target);
    if (!file) {
        auto const error = file.error();
        // Nothing there, or nothing that holds a user's data (a folder makes the move fail later).
        if (error == std::errc::no_such_file_or_directory || error == std::errc::is_a_directory
            || error == platform::not_a_regular_file())
            return {};
        return set_aside(target.string(), target);
    }
    auto bytes = file->read_all(MAX_STATE_FILE_BYTES);
    if (bytes && readable(*bytes))
        return {};
    return set_aside("/proc/self/fd/" + std::to_string(file->descriptor()), target);
}

} // namespace

std::filesystem::path temp_sibling_path(std::filesystem::path const& target, std::uint32_t process_id, std::uint64_t n)
{
    auto sibling = target;
    sibling.replace_extension(std::to_string(process_id) + "-" + std::to_string(n) + ".tmp");
    return sibling;
}

platform::NameSource temp_sibling_names(std::filesystem::path const& target)
{
    // The first number is taken now, before anything is written, so a write that fails still uses
    // it up; a name that is taken costs one more.
    return [name = target.filename(), pid = static_cast<std::uint32_t>(::getpid()),
               n = std::optional<std::uint64_t>(TEMP_FILE_SEQ.fetch_add(1))]() mutable {
        auto const number = n ? *n : TEMP_FILE_SEQ.fetch_add(1);
        n.reset();
        return temp_sibling_path(name, pid, number).string();
    };
}

std::string io_error_text(std::error_code error)
{
    if (error.category() == std::system_category() || error.category() == std::generic_category())
        return std::string(std::strerror(error.value())) + " (os error " + std::to_string(error.value()) + ")";
    return error.message();
}

std::expected<void, std::error_code> rename_file(std::filesystem::path const& from, std::filesystem::path const& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::string> write_file_atomic(
    std::filesystem::path const& target, std::string_view bytes, ReadCheck const& readable)
{
    return write_file_atomic(platform::tree_path_of(target), bytes, readable);
}

std::expected<void, std::string> write_file_atomic(
    platform::TreePath const& target, std::string_view bytes, ReadCheck const& readable, platform::NewFile options)
{
    // Created exclusively: a name left by another run, or a link put in its place, is passed over
    // for the next number, never written through.
    auto const made = platform::create_beside(target, temp_sibling_names(target.relative),
        [bytes, options](auto const& at) { return platform::write_new_file(at, bytes, options); });
    if (!made)
        return std::unexpected(io_error_text(made.error()));
    auto const sibling = target.relative.parent_path() / *made;
    if (readable) {
        if (auto kept = keep_if_unreadable(target.full(), readable); !kept) {
            (void)platform::remove_file({ target.root, sibling });
            return std::unexpected(kept.error());
        }
    }
    auto const sync = options.durability == platform::Durability::Synced ? platform::SyncFolder::Yes : platform::SyncFolder::No;
    if (auto moved = platform::rename_in_tree(target.root, sibling, target.relative, sync); !moved) {
        (void)platform::remove_file({ target.root, sibling });
        return std::unexpected(io_error_text(moved.error()));
    }
    return {};
}

bool reads_as_json(std::string_view bytes)
{
    return json::parse_strict(bytes).has_value();
}

std::expected<void, std::string> write_data_file(std::string_view name, std::string_view bytes, ReadCheck const& readable)
{
    return write_file_atomic(data_dir() / std::string(name), bytes, readable);
}

std::expected<void, std::string> write_data_json(std::string_view name, std::string_view text)
{
    std::string serialised;
    try {
        serialised = nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (nlohmann::json::exception const& error) {
        // The only way to fail here is text that is not UTF-8.
        TEMP_FILE_SEQ.fetch_add(1);
        return std::unexpected(std::string(error.what()));
    }
    return write_data_file(name, serialised);
}

std::string read_data_string(std::string_view name)
{
    auto bytes = read_file(data_dir() / std::string(name));
    if (!bytes)
        return {};
    auto value = json::parse_strict(*bytes);
    if (!value || !value->is_string())
        return {};
    return value->as_string();
}

std::expected<std::string, std::string> read_state_file(std::filesystem::path const& path)
{
    auto bytes = platform::read_regular_file(path, MAX_STATE_FILE_BYTES);
    if (bytes)
        return std::move(*bytes);
    if (bytes.error() == std::errc::file_too_large)
        return std::unexpected(
            "File too large: a state file holds at most " + std::to_string(MAX_STATE_FILE_BYTES >> 20) + " MB");
    if (bytes.error() == platform::not_a_regular_file())
        return std::unexpected(bytes.error().message());
    return std::unexpected(io_error_text(bytes.error()));
}

std::optional<std::string> read_file(std::filesystem::path const& path)
{
    auto bytes = read_state_file(path);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::expected<std::string, std::error_code> read_file_limited(std::filesystem::path const& path, std::uint64_t max_bytes)
{
    return platform::read_regular_file(
        path, static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, std::numeric_limits<std::size_t>::max())));
}

} // namespace core
