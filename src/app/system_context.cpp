/*
 * Wires the program's modules to the real computer: it builds the addresses, certificate files and
 * callable steps that commands, pictures, pings, updates and launches work with.
 * system_command_context gathers most of them into one context, built from the process
 * environment. In an automation build, non-empty test variables replace individual values; in
 * other builds the defaults stand. The callbacks do their work when called, not while the context
 * is built.
 */
#include "app/command_context.h"

#include "app/callbacks.h"

#include "client/processes.h"
#include "client/uri_handler.h"
#include "cloud/url.h"
#include "core/build_config.h"
#include "core/data_folder.h"
#include "library/history.h"
#include "manifest/app_config.h"
#include "mods/apply_engine.h"
#include "perf/flag_file.h"
#include "perf/framerate_cap.h"
#include "platform/environment.h"

#include <thread>

namespace app {

namespace {

// Test builds may point the program at fake services; release builds never read these variables.
constexpr bool AUTOMATION_BUILD = VASK_AUTOMATION_BUILD;

} // namespace

// The build kind is a parameter here, unlike in the update and cloud contexts below, so one build
// can run both branches.
library::WebApi build_web_api(bool automation_build, platform::Environment const& environment)
{
    auto web_api = library::web_api_for_domain(core::GAME_WEB_DOMAIN);
    if (!automation_build)
        return web_api;
    if (auto origin = environment.get("VASK_TEST_WEB_API_ORIGIN"); origin && !origin->empty())
        web_api = library::web_api_at(*origin);
    // Must follow the origin step: that one assigns a whole new WebApi, which would discard a
    // certificate file set earlier.
    if (auto ca_file = environment.get("VASK_TEST_CA_FILE"); ca_file && !ca_file->empty())
        web_api.fetch.ca_file = *ca_file;
    return web_api;
}

// Derived from the finished WebApi, so a test origin and its certificate file carry over to
// pictures without reading the environment again.
PictureSource picture_source(library::WebApi const& web_api)
{
    PictureSource source { { core::GAME_PICTURE_DOMAIN }, web_api.fetch.ca_file };
    // Thumbnail addresses may lie on another host than the picture domain. When the address does
    // not parse or has no host, the picture domain stays the only one allowed.
    if (auto thumbnails = cloud::parse_url(web_api.thumbnails); thumbnails && thumbnails->host)
        source.hosts.push_back(*thumbnails->host);
    return source;
}

net::IpLocation build_ip_location(bool automation_build, platform::Environment const& environment)
{
    net::IpLocation location { core::IP_LOCATION_ORIGIN, {} };
    if (!automation_build)
        return location;
    // Origin and certificate file are independent: either variable may be set alone, and an empty
    // one counts as unset.
    if (auto origin = environment.get("VASK_TEST_IP_LOCATION_ORIGIN"); origin && !origin->empty())
        location.origin = *origin;
    if (auto ca_file = environment.get("VASK_TEST_CA_FILE"); ca_file && !ca_file->empty())
        location.fetch.ca_file = *ca_file;
    return location;
}

namespace {

// Asks the history anew at each call, so a server joined after the start can be found. Empty when
// the scan found none.
std::optional<std::string> newest_logged_server()
{
    return library::scan_history().newest_server;
}

} // namespace

net::NetInfoSources system_net_info_sources(net::IpLocation location)
{
    net::NetInfoSources sources;
    sources.location = std::move(location);
    sources.newest_server = newest_logged_server;
    sources.client_running = [] { return client::roblox_running(); };
    sources.measure = [](std::string const& address) { return net::server_latency(address); };
    sources.data_folder = core::data_dir;
    return sources;
}

net::PingPollerSteps system_ping_steps()
{
    // Designated initialisers must keep the order in which PingPollerSteps declares its members,
    // or this does not compile.
    return {
        .client_running = [] { return client::roblox_running(); },
        .newest_server = newest_logged_server,
        .measure = [](std::string const& address) { return net::server_latency(address); },
        .sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
        .rest = net::rest_ping,
    };
}

CommandContext system_command_context(std::vector<std::string> arguments)
{
    CommandContext context;
    context.arguments = std::move(arguments);
    context.protocol.register_protocol = [] { return client::register_protocol(); };
    context.protocol.unregister_protocol = [] { return client::unregister_protocol(); };
    context.protocol.protocol_registered = [] { return client::protocol_registered(); };
    context.launch_steps = system_launch_steps();
    context.cloud = system_cloud_context(platform::process_environment());
    // The environment is read once, here: a test variable changed later does not reach a context
    // already built.
    context.web_api = build_web_api(AUTOMATION_BUILD, platform::process_environment());
    context.update = system_update_context(platform::process_environment());
    context.ip_location = build_ip_location(AUTOMATION_BUILD, platform::process_environment());
    return context;
}

update::UpdateContext system_update_context([[maybe_unused]] platform::Environment const& environment)
{
    auto context = update::system_update_context();
    // An installed update ends the program as closing the main window does: not in the middle of
    // a mod apply or a cloud copy.
    context.finish_file_work = [] {
        // The cast turns the limit into the whole milliseconds the wait takes; a fraction of one
        // would be cut off.
        system_close_steps().wait_for_file_work(std::chrono::duration_cast<std::chrono::milliseconds>(CLOSE_WAIT_LIMIT));
    };
    // In other builds this block is discarded and `environment` goes unread, hence its
    // maybe_unused.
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

cloud::CloudContext system_cloud_context([[maybe_unused]] platform::Environment const& environment)
{
    cloud::CloudContext cloud;
    // The end-to-end tests run a fake service on this machine with a certificate of its own.
    // Only automation builds listen to them; the released program knows its service by build.
    if constexpr (AUTOMATION_BUILD) {
        // When unset, built_in_origin keeps the value CloudContext gives it.
        if (auto origin = environment.get("VASK_TEST_SERVICE_ORIGIN"); origin && !origin->empty())
            cloud.built_in_origin = *origin;
        if (auto ca_file = environment.get("VASK_TEST_CA_FILE"); ca_file && !ca_file->empty())
            cloud.ca_file = *ca_file;
    }
    return cloud;
}

client::LaunchSteps system_launch_steps()
{
    client::LaunchSteps steps;
    // These three steps drop their results, so a failure reported by one of them does not reach
    // the launch through its return value.
    steps.apply_mod_state = [] { (void)mods::apply_mod_state(); };
    steps.write_client_app_settings = [] { (void)perf::write_client_app_settings(); };
    steps.write_framerate_cap = [](std::uint32_t cap) { (void)perf::write_framerate_cap(cap); };
    return steps;
}

} // namespace app
