#include "perf/client_files.h"

#include "core/error_text.h"
#include "core/file_descriptor.h"
#include "core/leftovers.h"
#include "core/state_files.h"
#include "platform/regular_file.h"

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
    return platform::read_regular_file(path, limit);
}

std::expected<void, std::string> replace_client_file(platform::TreePath const& target, std::string_view bytes)
{
    if (::access(target.full().c_str(), W_OK) != 0 && errno != ENOENT)
        return std::unexpected(core::io_error_text(last_error()));
    core::remove_left_temporaries_of(target);
    return core::replace_file(target, bytes, core::unchecked_file());
}

} // namespace perf
