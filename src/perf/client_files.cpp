/*
 * Reads outside files under a size limit and replaces client files in three ordered steps: a write
 * check, removal of leftovers, then the replacement.
 */
#include "perf/client_files.h"

#include "core/error_text.h"
#include "core/leftovers.h"
#include "core/state_files.h"
#include "platform/files.h"
#include "platform/regular_file.h"

namespace perf {

std::expected<std::string, std::error_code> read_outside_file(std::filesystem::path const& path, std::size_t limit)
{
    return platform::read_regular_file(path, limit);
}

std::expected<void, std::string> replace_client_file(platform::TreePath const& target, std::string_view bytes)
{
    // A missing target is let through to the replacement; another error returns before leftovers
    // are removed.
    if (auto writable = platform::check_writable(target.full());
        !writable && writable.error() != std::errc::no_such_file_or_directory)
        return std::unexpected(core::io_error_text(writable.error()));
    core::remove_left_temporaries_of(target);
    return core::replace_file(target, bytes, core::unchecked_file());
}

} // namespace perf
