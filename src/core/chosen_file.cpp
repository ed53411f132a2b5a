#include "core/chosen_file.h"

#include "core/error_text.h"
#include "core/file_descriptor.h"
#include "core/state_files.h"
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

std::expected<void, std::string> failed_with(int error)
{
    return std::unexpected(io_error_text({ error, std::system_category() }));
}

// In place, into an existing regular file of one name only; anything else is refused with the
// error of the write that could not be made beside it.
std::expected<void, std::string> write_in_place(std::filesystem::path const& path, std::string_view bytes, int refusal)
{
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return failed_with(errno == ENOENT || errno == ELOOP ? refusal : errno);
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0)
        return failed_with(errno);
    if (!S_ISREG(facts.st_mode) || facts.st_nlink != 1)
        return failed_with(refusal);
    if (::ftruncate(file.get(), 0) != 0)
        return failed_with(errno);
    if (auto written = platform::write_all(file.get(), bytes); !written)
        return std::unexpected(io_error_text(written.error()));
    if (::close(file.release()) != 0)
        return failed_with(errno);
    return {};
}

} // namespace

std::expected<void, std::string> write_chosen_file(std::filesystem::path const& path, std::string_view bytes)
{
    auto const target = platform::tree_path_of(path);
    if (target.relative.empty())
        return failed_with(EISDIR);
    // The chosen folder itself is the user's to name, links included.
    auto written = replace_file(target, bytes, unchecked_file(), {});
    if (written)
        return written;
    // A folder the user may not add files to, holding a file the user may write.
    if (::faccessat(AT_FDCWD, target.root.empty() ? "." : target.root.c_str(), W_OK, AT_EACCESS) == 0)
        return written;
    int const refusal = errno;
    if (refusal != EACCES && refusal != EPERM && refusal != EROFS)
        return written;
    return write_in_place(path, bytes, refusal);
}

} // namespace core
