#include "perf/client_files.h"

#include "core/file_descriptor.h"
#include "core/state_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace perf {

namespace {

std::error_code last_error()
{
    return std::error_code(errno, std::system_category());
}

} // namespace

std::expected<std::string, std::error_code> read_outside_file(std::filesystem::path const& path, std::size_t limit)
{
    core::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return std::unexpected(last_error());
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return std::unexpected(last_error());
    if (S_ISDIR(info.st_mode))
        return std::unexpected(std::error_code(EISDIR, std::system_category()));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(std::error_code(EINVAL, std::system_category()));
    std::string content;
    char buffer[65536];
    while (true) {
        auto const got = file.read_some(buffer, sizeof buffer);
        if (!got)
            return std::unexpected(last_error());
        if (*got == 0)
            return content;
        // The size is checked as the bytes arrive: the file may grow after fstat.
        if (content.size() + *got > limit)
            return std::unexpected(std::error_code(EFBIG, std::system_category()));
        content.append(buffer, *got);
    }
}

std::expected<void, std::string> replace_client_file(std::filesystem::path const& path, std::string_view bytes)
{
    if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT)
        return std::unexpected(core::io_error_text(last_error()));
    return core::write_file_atomic(path, bytes);
}

std::expected<void, std::string> write_file_in_place(std::filesystem::path const& path, std::string_view bytes)
{
    core::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return std::unexpected(core::io_error_text(last_error()));
    while (!bytes.empty()) {
        ssize_t const written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(core::io_error_text(last_error()));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(file.release()) != 0)
        return std::unexpected(core::io_error_text(last_error()));
    return {};
}

} // namespace perf
