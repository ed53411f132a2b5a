#include "core/state_files.h"

#include "core/data_folder.h"
#include "core/file_descriptor.h"
#include "core/json_value.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

std::atomic<std::uint64_t> TEMP_FILE_SEQ { 0 };

namespace {

std::error_code last_error()
{
    return std::error_code(errno, std::system_category());
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t const written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::error_code> write_and_sync(std::filesystem::path const& path, std::string_view bytes)
{
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return std::unexpected(last_error());
    if (auto written = write_all(file.get(), bytes); !written)
        return written;
    // Without this the rename can reach the disk before the data, and a crash would leave an
    // empty target where the old file was.
    if (::fsync(file.get()) != 0)
        return std::unexpected(last_error());
    if (::close(file.release()) != 0)
        return std::unexpected(last_error());
    return {};
}

void sync_folder(std::filesystem::path const& folder)
{
    // Best effort: makes the rename itself durable. A failure changes nothing the caller sees.
    FileDescriptor directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
}

} // namespace

std::filesystem::path temp_sibling_path(std::filesystem::path const& target, std::uint32_t process_id, std::uint64_t n)
{
    auto sibling = target;
    sibling.replace_extension(std::to_string(process_id) + "-" + std::to_string(n) + ".tmp");
    return sibling;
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

std::expected<void, std::string> write_file_atomic(std::filesystem::path const& target, std::string_view bytes)
{
    // The number is taken before anything is written, so a write that fails still uses it up.
    std::uint64_t const n = TEMP_FILE_SEQ.fetch_add(1);
    auto const sibling = temp_sibling_path(target, static_cast<std::uint32_t>(::getpid()), n);
    if (auto written = write_and_sync(sibling, bytes); !written)
        return std::unexpected(io_error_text(written.error()));
    if (auto moved = rename_file(sibling, target); !moved)
        return std::unexpected(io_error_text(moved.error()));
    sync_folder(target.parent_path());
    return {};
}

std::expected<void, std::string> write_data_file(std::string_view name, std::string_view bytes)
{
    return write_file_atomic(data_dir() / std::string(name), bytes);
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

std::optional<std::string> read_file(std::filesystem::path const& path)
{
    auto content = read_file_limited(path, std::numeric_limits<std::uint64_t>::max());
    if (!content)
        return std::nullopt;
    return std::move(*content);
}

std::expected<std::string, std::error_code> read_file_limited(std::filesystem::path const& path, std::uint64_t max_bytes)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return std::unexpected(last_error());
    struct stat status { };
    if (::fstat(file.get(), &status) != 0)
        return std::unexpected(last_error());
    if (static_cast<std::uint64_t>(status.st_size) > max_bytes)
        return std::unexpected(std::make_error_code(std::errc::file_too_large));
    std::string content;
    if (S_ISREG(status.st_mode))
        content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    while (true) {
        auto const got = file.read_some(buffer, sizeof buffer);
        if (!got)
            return std::unexpected(last_error());
        if (*got == 0)
            break;
        // A file that grows while it is read, or a device without a size, still stops at the limit.
        if (content.size() + *got > max_bytes)
            return std::unexpected(std::make_error_code(std::errc::file_too_large));
        content.append(buffer, *got);
    }
    return content;
}

} // namespace core
