#include "app/command_table.h"

#include "app/general_commands.h"
#include "client/launch.h"
#include "client/status.h"
#include "core/build_config.h"

#include <array>
#include <mutex>

namespace app {

namespace {

using Result = std::expected<nlohmann::ordered_json, std::string>;

std::string app_version(Call const& call)
{
    return call.app ? call.app->version() : std::string(core::APP_VERSION);
}

// Rows read their arguments in the order of the command's contract; the first that cannot be
// read refuses the command before its body runs. Rows of the feature modules' commands join as
// their bodies are built; until then their names are unknown.
constexpr std::array COMMANDS {
    Command { "status", Runs::WithinCall, [](Call const&) -> Result { return client::status(); } },
    Command { "launch", Runs::WithinCall,
        [](Call const& call) -> Result {
            auto target = read_text_or_null_arg(call.command, "target", call.payload);
            if (!target)
                return std::unexpected(target.error());
            return client::launch(*target, call.context.launch_steps);
        } },
    Command { "initial_page", Runs::WithinCall,
        [](Call const& call) -> Result { return initial_page(call.context.arguments); } },
    Command { "get_settings", Runs::WithinCall, [](Call const&) -> Result { return get_settings(); } },
    Command { "set_accent", Runs::WithinCall,
        [](Call const& call) -> Result {
            auto accent = read_text_arg(call.command, "accent", call.payload);
            if (!accent)
                return std::unexpected(accent.error());
            return set_accent(*accent);
        } },
    Command { "toggle_favourite", Runs::WithinCall,
        [](Call const& call) -> Result {
            auto universe_id = read_u64_arg(call.command, "universeId", call.payload);
            if (!universe_id)
                return std::unexpected(universe_id.error());
            return toggle_favourite(*universe_id);
        } },
    Command { "set_handler", Runs::WithinCall,
        [](Call const& call) -> Result {
            auto enabled = read_bool_arg(call.command, "enabled", call.payload);
            if (!enabled)
                return std::unexpected(enabled.error());
            return set_handler(call.context.protocol, *enabled);
        } },
    Command {
        "release_info", Runs::WithinCall, [](Call const& call) -> Result { return release_info(app_version(call)); } },
    Command {
        "release_seen", Runs::WithinCall, [](Call const& call) -> Result { return release_seen(app_version(call)); } },
    Command { "cloud_configure", Runs::WithinCall,
        [](Call const& call) -> Result {
            auto url = read_text_arg(call.command, "url", call.payload);
            if (!url)
                return std::unexpected(url.error());
            return cloud_configure(*url);
        } },
    Command { "cloud_cancel", Runs::WithinCall, [](Call const&) -> Result { return cloud_cancel(); } },
};

} // namespace

std::span<Command const> command_table()
{
    return COMMANDS;
}

namespace {

// Set once by the start-up and read by every request; the lock keeps a late change safe.
struct InstalledContext {
    std::mutex mutex;
    std::shared_ptr<CommandContext const> context = std::make_shared<CommandContext const>(); // guarded by mutex
};

InstalledContext& installed()
{
    static InstalledContext instance;
    return instance;
}

std::shared_ptr<CommandContext const> current_context()
{
    std::lock_guard lock(installed().mutex);
    return installed().context;
}

} // namespace

void install_command_context(std::shared_ptr<CommandContext const> context)
{
    if (!context)
        context = std::make_shared<CommandContext const>();
    std::lock_guard lock(installed().mutex);
    installed().context = std::move(context);
}

bool handle_invoke(shell::InvokeRequest request)
{
    return dispatch(COMMANDS, current_context(), std::move(request));
}

shell::CommandHandler command_handler(std::shared_ptr<CommandContext const> context)
{
    if (!context)
        context = std::make_shared<CommandContext const>();
    return [context = std::move(context)](
               shell::InvokeRequest request) { return dispatch(COMMANDS, context, std::move(request)); };
}

} // namespace app
