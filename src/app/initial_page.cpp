#include "app/general_commands.h"

#include <algorithm>

namespace app {

CommandResult initial_page(std::span<std::string const> arguments)
{
    // Only the first "--page" counts, and whatever follows it is the page: the front end
    // decides what to show for a name it does not know.
    auto const page = std::find(arguments.begin(), arguments.end(), "--page");
    if (page == arguments.end() || page + 1 == arguments.end())
        return nullptr;
    return *(page + 1);
}

} // namespace app
