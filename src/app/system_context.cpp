#include "app/command_context.h"

#include "client/uri_handler.h"

namespace app {

CommandContext system_command_context(std::vector<std::string> arguments)
{
    CommandContext context;
    context.arguments = std::move(arguments);
    context.protocol.register_protocol = [] { return client::register_protocol(); };
    context.protocol.unregister_protocol = [] { return client::unregister_protocol(); };
    context.protocol.protocol_registered = [] { return client::protocol_registered(); };
    context.launch_steps = system_launch_steps();
    return context;
}

client::LaunchSteps system_launch_steps()
{
    // FIXME: the mod apply engine, the client flag file and the frame-rate cap join here once
    // those modules exist; until then a launch starts the client with its files as they are.
    return {};
}

} // namespace app
