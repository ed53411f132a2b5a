/*
 * Takes a lock file in the data folder and turns a failure into a message for the player. Both
 * overloads find the file through data_file, which also tries to create the folder, and hand what
 * the acquire returned to in_words. That passes a lock on to the caller, or joins the file's path,
 * the guarded action and the reason from lock_words.
 */
#include "core/data_folder_lock.h"

#include "core/data_folder.h"
#include "core/failure_words.h"
#include "platform/regular_file.h"

#include <system_error>

namespace core {

namespace {

std::string lock_words(std::error_code error)
{
    // Tested before failure_words, which has words of its own for a link (ELOOP) that speak of a
    // folder to put in its place.
    if (error == platform::not_a_regular_file() || error == std::errc::too_many_symbolic_link_levels
        || error == std::errc::is_a_directory)
        return "something else stands at that name. Move it out of the data folder and try again.";
    if (error == std::errc::timed_out)
        return "another copy of Vask is still at it. Try again once it is done.";
    return failure_words(error);
}

std::expected<platform::LockFile, std::string> in_words(
    std::expected<platform::LockFile, std::error_code> lock, platform::TreePath const& file, std::string_view guarded)
{
    if (lock)
        return std::move(*lock);
    return std::unexpected("Vask couldn't use its lock file " + file.full().string()
        + ", which keeps two copies of Vask from " + std::string(guarded) + " at once: " + lock_words(lock.error()));
}

} // namespace

std::expected<platform::LockFile, std::string> lock_data_folder(std::string_view file_name, std::string_view guarded)
{
    auto const file = data_file(file_name);
    return in_words(platform::LockFile::acquire(file), file, guarded);
}

std::expected<platform::LockFile, std::string> lock_data_folder(
    std::string_view file_name, std::string_view guarded, std::chrono::milliseconds timeout)
{
    auto const file = data_file(file_name);
    return in_words(platform::LockFile::acquire(file, timeout), file, guarded);
}

} // namespace core
