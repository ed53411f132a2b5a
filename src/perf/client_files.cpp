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
    return core::read_file_limited(path, limit);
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
