/*
 * Hands an address to xdg-open and waits a limited time for its exit status, which becomes either
 * success or a message for the user. A launcher still running when the patience runs out counts as
 * success.
 */
#include "platform/link_opener.h"

#include "platform/linux/processes/spawn.h"

#include <future>
#include <memory>
#include <sys/wait.h>

namespace platform {

namespace {

// xdg-open's exit status 3: no program it knows of could open the address.
constexpr int NO_TOOL_FOUND = 3;

std::expected<void, std::string> verdict_of(int wait_status)
{
    // The exit code means something only after a normal exit, so each test checks `WIFEXITED`
    // first. A process ended by a signal falls through to the general message.
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
        return {};
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == NO_TOOL_FOUND)
        return std::unexpected(std::string("No browser was found to open the address."));
    return std::unexpected(std::string("The desktop's handler for web addresses couldn't open the address."));
}

} // namespace

std::expected<void, std::string> open_url(std::string const& url, std::chrono::milliseconds patience)
{
    auto opener = detail::find_on_path("xdg-open");
    if (!opener)
        return std::unexpected(std::string("Vask opens web addresses with xdg-open, which isn't installed."));
    // The callback shares ownership of the promise because it may run after this function has
    // given up waiting and returned.
    auto verdict = std::make_shared<std::promise<int>>();
    auto ended = verdict->get_future();
    auto started = detail::spawn_detached({ *opener, { "xdg-open", url }, std::nullopt, 0, StandardStreams::Discarded },
        [verdict](int wait_status) { verdict->set_value(wait_status); });
    if (!started)
        return std::unexpected(
            "xdg-open, which opens web addresses, couldn't be started: " + started.error().message() + ".");
    // A future that comes from a promise does not block when destroyed, so returning here leaves
    // xdg-open running.
    if (ended.wait_for(patience) != std::future_status::ready)
        return {};
    return verdict_of(ended.get());
}

} // namespace platform
