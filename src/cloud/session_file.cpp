#include "cloud/session_file.h"

#include "core/data_folder.h"

#include <cerrno>
#include <unistd.h>

namespace cloud {

std::expected<void, std::string> remove_session()
{
    auto const path = core::data_dir() / SESSION_FILE;
    // unlink, not std::filesystem::remove: a folder in the file's place is a failure to report,
    // never something to delete.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return {};
    return std::unexpected(REMOVE_SESSION_MESSAGE);
}

} // namespace cloud
