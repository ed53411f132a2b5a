#include "platform/link_opener.h"

#include "platform/linux/processes/spawn.h"

namespace platform {

std::expected<void, std::string> open_url(std::string const& url)
{
    auto opener = detail::find_on_path("xdg-open");
    if (!opener)
        return std::unexpected(std::string("Could not start xdg-open: it is not installed"));
    auto started = detail::spawn_detached({ *opener, { "xdg-open", url }, std::nullopt, 0, StandardStreams::Discarded });
    if (!started)
        return std::unexpected("Could not start xdg-open: " + started.error().message());
    return {};
}

} // namespace platform
