#include "app/command_context.h"

#include "app/callbacks.h"

#include "client/uri_handler.h"
#include "manifest/app_config.h"
#include "perf/flag_file.h"
#include "perf/framerate_cap.h"

namespace app {

namespace {

// Test builds may point the program at fake services; release builds never read these variables.
constexpr bool AUTOMATION_BUILD = VASK_AUTOMATION_BUILD;

} // namespace

CommandContext system_command_context(std::vector<std::string> arguments)
{
    CommandContext context;
    context.arguments = std::move(arguments);
    context.protocol.register_protocol = [] { return client::register_protocol(); };
    context.protocol.unregister_protocol = [] { return client::unregister_protocol(); };
    context.protocol.protocol_registered = [] { return client::protocol_registered(); };
    context.launch_steps = system_launch_steps();
    context.update = system_update_context(platform::process_environment());
    return context;
}

update::UpdateContext system_update_context([[maybe_unused]] platform::Environment const& environment)
{
    auto context = update::system_update_context();
    // An installed update ends the program as closing the main window does: not in the middle of
    // a mod apply or a cloud copy.
    context.finish_file_work = [] {
        system_close_steps().wait_for_file_work(std::chrono::duration_cast<std::chrono::milliseconds>(CLOSE_WAIT_LIMIT));
    };
    if constexpr (AUTOMATION_BUILD) {
        // The end-to-end tests serve a feed of their own, signed with a test key, from a separate
        // fake service (the cloud's fake has another origin and certificate).
        if (auto origin = environment.get("VASK_TEST_UPDATE_ORIGIN"); origin && !origin->empty())
            context.updater.settings.endpoints = { *origin + manifest::UPDATE_FEED_PATH };
        if (auto ca_file = environment.get("VASK_TEST_UPDATE_CA_FILE"); ca_file && !ca_file->empty())
            context.updater.ca_file = *ca_file;
        if (auto key = environment.get("VASK_TEST_UPDATER_PUBKEY"); key && !key->empty())
            context.updater.settings.pubkey = *key;
    }
    return context;
}

client::LaunchSteps system_launch_steps()
{
    client::LaunchSteps steps;
    // FIXME: the mod apply engine's `apply_mod_state` joins here, before the flag file, once the
    // mods module has it.
    steps.write_client_app_settings = [] { (void)perf::write_client_app_settings(); };
    steps.write_framerate_cap = [](std::uint32_t cap) { (void)perf::write_framerate_cap(cap); };
    return steps;
}

} // namespace app
