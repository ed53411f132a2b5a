#pragma once

#include "app/pictures.h"
#include "client/launch.h"
#include "cloud/cloud_context.h"
#include "library/web_api.h"
#include "net/net_info.h"
#include "net/ping_poller.h"
#include "platform/environment.h"
#include "update/update_commands.h"

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace app {

// The registration of the program as handler of the game's URI schemes, as `set_handler` needs
// it. The start-up fills it with the client module's functions; tests give fakes.
struct ProtocolRegistration {
    std::function<std::expected<void, std::string>()> register_protocol;
    std::function<std::expected<void, std::string>()> unregister_protocol;
    // Whether both schemes are now handled by this program.
    std::function<bool()> protocol_registered;
};

// What command bodies need from the running process beyond their arguments. Built once by the
// start-up and shared by every request; read-only afterwards, so any thread may read it.
struct CommandContext {
    // The process's command-line arguments, program path first, as the start-up read them.
    std::vector<std::string> arguments;
    ProtocolRegistration protocol;
    // What brings the client's files in line before every start (mods, flag file, frame-rate cap).
    client::LaunchSteps launch_steps;
    // How the cloud commands reach the service and keep the sign-in.
    cloud::CloudContext cloud;
    // Where the game platform's web APIs are. Empty until the start-up fills it, so that nothing
    // built without it can reach the real services.
    library::WebApi web_api;
    // Where the update commands find the feed and its key, and how they start an installer.
    update::UpdateContext update;
    // The IP-location service that `net_info` asks. Empty until the start-up fills it.
    net::IpLocation ip_location;
};

// The context of the running program: its arguments, the real client and scheme handlers, and the
// cloud service of the build (in automation builds the end-to-end tests may point it elsewhere).
[[nodiscard]] CommandContext system_command_context(std::vector<std::string> arguments);

// The cloud service of this build; automation builds take VASK_TEST_SERVICE_ORIGIN and
// VASK_TEST_CA_FILE from `environment` when they are set.
[[nodiscard]] cloud::CloudContext system_cloud_context(platform::Environment const&);
// The game platform's web API hosts for this build: those under the platform's web domain. An
// automation build (and only one) takes the origin of a fake service from VASK_TEST_WEB_API_ORIGIN
// and the certificate it should trust from VASK_TEST_CA_FILE when they are set.
[[nodiscard]] library::WebApi build_web_api(bool automation_build, platform::Environment const&);
// Where the pages' pictures may come from: the platform's picture servers and its thumbnails
// host (a fake service's host in an automation build pointed at one), trusting what `web_api` trusts.
[[nodiscard]] PictureSource picture_source(library::WebApi const& web_api);
// The updater of this build. Automation builds take the feed's origin, the certificate to trust
// for it and the signing key from VASK_TEST_UPDATE_ORIGIN, VASK_TEST_UPDATE_CA_FILE and
// VASK_TEST_UPDATER_PUBKEY in `environment` when they are set; release builds never read them.
[[nodiscard]] update::UpdateContext system_update_context(platform::Environment const& environment);

// The IP-location service of this build; an automation build (and only one) takes the origin
// of a fake service from VASK_TEST_IP_LOCATION_ORIGIN and its certificate from VASK_TEST_CA_FILE.
[[nodiscard]] net::IpLocation build_ip_location(bool automation_build, platform::Environment const&);

// What `net_info` and the ping thread read and measure in the running program: the play history
// of the client's logs, the real client's status and the system's ping.
[[nodiscard]] net::NetInfoSources system_net_info_sources(net::IpLocation);
[[nodiscard]] net::PingPollerSteps system_ping_steps();

// The steps that bring the client's files in line before a start, as far as this build has them.
[[nodiscard]] client::LaunchSteps system_launch_steps();

} // namespace app
