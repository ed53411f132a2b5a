#include "core/chosen_file.h"

#include "core/error_text.h"
#include "core/state_files.h"
#include "platform/files.h"
#include "platform/folder_tree.h"

#include <cerrno>

namespace core {

namespace {

std::expected<void, std::string> failed_with(std::error_code error)
{
    return std::unexpected(io_error_text(error));
}

// In place, into an existing regular file of one name only; anything else is refused with the
// error of the write that could not be made beside it.
std::expected<void, std::string> write_in_place(
    std::filesystem::path const& path, std::string_view bytes, std::error_code refusal)
{
    auto written = platform::overwrite_sole_file(path, bytes);
    if (!written)
        return failed_with(written.error());
    if (!*written)
        return failed_with(refusal);
    return {};
}

} // namespace

std::expected<void, std::string> write_chosen_file(std::filesystem::path const& path, std::string_view bytes)
{
    auto const target = platform::tree_path_of(path);
    if (target.relative.empty())
        return failed_with(std::error_code(EISDIR, std::system_category()));
    // The chosen folder itself is the user's to name, links included.
    auto written = replace_file(target, bytes, unchecked_file(), {});
    if (written)
        return written;
    // A folder the user may not add files to, holding a file the user may write.
    auto const writable = platform::check_writable(target.root.empty() ? "." : target.root);
    if (writable)
        return written;
    auto const refusal = writable.error();
    if (refusal != std::errc::permission_denied && refusal != std::errc::operation_not_permitted
        && refusal != std::errc::read_only_file_system)
        return written;
    return write_in_place(path, bytes, refusal);
}

} // namespace core
