/*
 * Starts the client in a fixed order: find the install, run the preparing steps, build the
 * request, hand it to the starter. A missing install ends the attempt before a step has run, while
 * a step that throws doesn't. The command form turns the target into a URI first, so a refused
 * target never reaches the search.
 */
#include "client/launch.h"

#include "client/launch_target.h"
#include "client/player_install.h"
#include "core/error_text.h"
#include "core/records.h"

namespace client {

namespace {

// A step that throws is a failed step like any other: it must not stop the start.
template<typename Step, typename... Arguments> void run_step(Step const& step, Arguments... arguments)
{
    if (!step)
        return;
    try {
        step(arguments...);
    } catch (std::exception const&) { }
}

platform::PriorityClass priority_class(std::string_view priority)
{
    if (priority == "above")
        return platform::PriorityClass::AboveNormal;
    if (priority == "high")
        return platform::PriorityClass::High;
    // Any other text, an empty one included, means normal priority; the match is exact, so "High"
    // ends here too.
    return platform::PriorityClass::Normal;
}

} // namespace

std::expected<void, std::string> launch_player(
    std::optional<std::string> const& uri, LaunchSteps const& steps, Platform const& system)
{
    auto const install = find_player_install(system.environment);
    if (!install)
        return std::unexpected(not_installed_message(client_search(system.environment)));
    run_step(steps.apply_mod_state);
    run_step(steps.write_client_app_settings);
    // Without a cap in the settings the step isn't called at all, rather than called with zero.
    if (auto const cap = core::load_perf().fpsCap)
        run_step(steps.write_framerate_cap, *cap);
    platform::StartRequest request {
        install->exe,
        install->folder,
        uri,
        priority_class(core::load_perf().priority),
    };
    if (auto started = system.starter.start(request); !started)
        return std::unexpected("Couldn't start Roblox: " + core::io_error_text(started.error()));
    return {};
}

std::expected<nlohmann::ordered_json, std::string> launch(
    std::optional<std::string> const& target, LaunchSteps const& steps, Platform const& system)
{
    // Two layers: an error is a refused target, while a value that holds none starts the client
    // without a URI.
    auto uri = launch_uri_for(target ? std::optional<std::string_view>(*target) : std::nullopt);
    if (!uri)
        return std::unexpected(uri.error());
    if (auto started = launch_player(*uri, steps, system); !started)
        return std::unexpected(started.error());
    return nlohmann::ordered_json(nullptr);
}

} // namespace client
