/*
 * Gathers the system's services by reference into one `Platform`; failing to find the executable
 * leaves its path empty and isn't an error.
 */
#include "client/client_platform.h"

#include "client/unicode_text.h"
#include "platform/own_executable.h"

namespace client {

Platform system_platform()
{
    auto own = platform::own_executable();
    return Platform {
        platform::process_environment(),
        platform::system_process_list(),
        platform::system_process_starter(),
        platform::system_scheme_handlers(),
        own ? path_text(*own) : std::string(),
    };
}

} // namespace client
