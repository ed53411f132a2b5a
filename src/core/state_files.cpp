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

namespace {

// The atomic write below a root, keeping the file it replaces first when `rule`'s reader cannot
// take it.
std::expected<void, std::string> replace_in_tree(platform::TreePath const& target, ContentWriter const& write,
    RecordRule const* rule, platform::NewFile options)
{
    // Created exclusively: a name left by another run, or a link put in its place, is passed over
    // for the next number, never written through.
    auto const made = platform::create_beside(target, temp_sibling_names(target.relative),
        [&write, options](auto const& at) { return platform::write_new_file_with(at, write, options); });
    if (!made)
        return std::unexpected(io_error_text(made.error()));
    auto const sibling = target.relative.parent_path() / *made;
    if (rule) {
        if (auto kept = keep_unreadable(target.full(), *rule); !kept) {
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

constexpr platform::NewFile SYNCED { .durability = platform::Durability::Synced };

// The atomic write, keeping the file it replaces first when `rule`'s reader cannot take it.
std::expected<void, std::string> replace_whole(
    std::filesystem::path const& target, std::string_view bytes, RecordRule const* rule)
{
    return replace_in_tree(platform::tree_path_of(target),
        [bytes](int descriptor) { return platform::write_all(descriptor, bytes); }, rule, SYNCED);
}

} // namespace

std::expected<void, std::string> write_file_atomic_with(
    std::filesystem::path const& target, ContentWriter const& write, RecordRule const* rule)
{
    return replace_in_tree(platform::tree_path_of(target), write, rule, SYNCED);
}

std::expected<void, std::string> write_file_atomic(platform::TreePath const& target, std::string_view bytes,
    RecordRule const* rule, platform::NewFile options)
{
    return replace_in_tree(target, [bytes](int descriptor) { return platform::write_all(descriptor, bytes); }, rule, options);
}

namespace {

// "4 MB" for a limit, which is always whole; a size is rounded up to a tenth, so that one byte
// too many never reads as the limit itself.
std::string megabytes(std::size_t bytes, bool whole)
{
    constexpr std::size_t MB = 1024 * 1024;
    if (whole)
        return std::to_string((bytes + MB - 1) / MB) + " MB";
    auto const tenths = (static_cast<unsigned long long>(bytes) * 10 + MB - 1) / MB;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

bool reads_as_one_string(std::string_view bytes)
{
    auto value = json::parse_strict(bytes);
    return value && value->is_string();
}

} // namespace

std::expected<void, std::string> write_file_atomic(std::filesystem::path const& target, std::string_view bytes)
{
    return replace_whole(target, bytes, nullptr);
}

bool reads_as_json(std::string_view bytes)
{
    return json::parse_strict(bytes).has_value();
}

std::expected<std::string, std::string> read_record_file(std::filesystem::path const& path, RecordRule const& rule)
{
    auto bytes = platform::read_regular_file(path, rule.max_bytes);
    if (bytes)
        return std::move(*bytes);
    if (bytes.error() == std::errc::file_too_large)
        return std::unexpected("File too large: a state file holds at most " + megabytes(rule.max_bytes, true));
    if (bytes.error() == platform::not_a_regular_file())
        return std::unexpected(bytes.error().message());
    return std::unexpected(io_error_text(bytes.error()));
}

std::expected<void, std::string> record_fits(RecordRule const& rule, std::string_view bytes)
{
    if (bytes.size() <= rule.max_bytes)
        return {};
    return std::unexpected(rule.what + " would take " + megabytes(bytes.size(), false) + ", more than the "
        + megabytes(rule.max_bytes, true) + " Vask can read back, so nothing was saved.");
}

// The file checked is the one kept, even when another writer replaces the target meanwhile: it is
// linked through its open descriptor.
std::expected<void, std::string> keep_unreadable(std::filesystem::path const& path, RecordRule const& rule)
{
    auto file = platform::RegularFile::open(path);
    if (!file) {
        auto const error = file.error();
        // Nothing there, or nothing that holds a user's data (a folder makes the move fail later).
        if (error == std::errc::no_such_file_or_directory || error == std::errc::is_a_directory
            || error == platform::not_a_regular_file())
            return {};
        return set_aside(path.string(), path);
    }
    // A file already past the limit is not read to learn so.
    auto const size = file->size();
    if (size && *size <= rule.max_bytes) {
        auto bytes = file->read_all(rule.max_bytes);
        if (bytes && (!rule.readable || rule.readable(*bytes)))
            return {};
    }
    return set_aside("/proc/self/fd/" + std::to_string(file->descriptor()), path);
}

std::expected<void, std::string> write_record(
    std::filesystem::path const& target, std::string_view bytes, RecordRule const& rule)
{
    if (auto fits = record_fits(rule, bytes); !fits)
        return fits;
    return replace_whole(target, bytes, &rule);
}

std::expected<void, std::string> write_data_file(std::string_view name, std::string_view bytes, RecordRule const& rule)
{
    return write_record(data_dir() / std::string(name), bytes, rule);
}

RecordRule string_record_rule(std::string_view name)
{
    return RecordRule { std::string(name), MAX_STATE_FILE_BYTES, reads_as_one_string };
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
    return write_data_file(name, serialised, string_record_rule(name));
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
    return read_record_file(path, RecordRule {});
}

std::optional<std::string> read_file(std::filesystem::path const& path)
{
    return read_file(path, RecordRule {});
}

std::optional<std::string> read_file(std::filesystem::path const& path, RecordRule const& rule)
{
    auto bytes = read_record_file(path, rule);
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
