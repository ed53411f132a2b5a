#include "app/command_context.h"

#include "client/uri_handler.h"
#include "mods/apply_engine.h"

namespace app {

CommandContext system_command_context(std::vector<std::string> arguments)
{
    CommandContext context;
    context.arguments = std::move(arguments);
    context.protocol.register_protocol = [] { return client::register_protocol(); };
    context.protocol.unregister_protocol = [] { return client::unregister_protocol(); };
    context.protocol.protocol_registered = [] { return client::protocol_registered(); };
    context.launch_steps = system_launch_steps();
    // FIXME: `perf_revert` of the client tuning joins here once that module exists; until then
    // the stock restore switches the mods off only.
    return context;
}

client::LaunchSteps system_launch_steps()
{
    client::LaunchSteps steps;
    steps.apply_mod_state = [] { (void)mods::apply_mod_state(); };
    // FIXME: the client flag file and the frame-rate cap join here once the client tuning module
    // exists; until then a launch leaves those files as they are.
    return steps;
}

} // namespace app
