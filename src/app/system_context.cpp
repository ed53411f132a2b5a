#include "app/command_context.h"

#include "client/uri_handler.h"
#include "mods/apply_engine.h"
#include "perf/flag_file.h"
#include "perf/framerate_cap.h"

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
    client::LaunchSteps steps;
    steps.apply_mod_state = [] { (void)mods::apply_mod_state(); };
    steps.write_client_app_settings = [] { (void)perf::write_client_app_settings(); };
    steps.write_framerate_cap = [](std::uint32_t cap) { (void)perf::write_framerate_cap(cap); };
    return steps;
}

} // namespace app
