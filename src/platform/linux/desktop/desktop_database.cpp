/*
 * Runs the first update-desktop-database found at three fixed paths, with ten seconds to finish;
 * its outcome is dropped, so a caller never learns whether the cache was rebuilt.
 */
#include "platform/linux/desktop/desktop_database.h"

#include "platform/linux/processes/captured_run.h"

#include <chrono>

namespace platform::detail {

void refresh_desktop_database(std::filesystem::path const& applications_folder)
{
    auto const tool = first_executable(
        { "/usr/bin/update-desktop-database", "/bin/update-desktop-database", "/usr/local/bin/update-desktop-database" });
    if (tool.empty())
        return;
    (void)run_captured(tool, { "--quiet", applications_folder.string() }, std::chrono::seconds(10));
}

} // namespace platform::detail
