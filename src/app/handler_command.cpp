/*
 * Turns the URI-scheme registration on or off through the given callbacks.
 */
#include "app/general_commands.h"

namespace app {

CommandResult set_handler(ProtocolRegistration const& protocol, bool enabled)
{
    auto const& change = enabled ? protocol.register_protocol : protocol.unregister_protocol;
    // Both are checked before the change, so none is made whose outcome couldn't be read back.
    if (!change || !protocol.protocol_registered)
        return std::unexpected("The URI-scheme handler cannot be changed in this build.");
    if (auto changed = change(); !changed)
        return std::unexpected(changed.error());
    return protocol.protocol_registered();
}

} // namespace app
