#include "app/windowed.h"

#include "app/callbacks.h"
#include "app/client_return.h"
#include "app/command_context.h"
#include "app/leftovers.h"
#include "app/pictures.h"
#include "app/second_instance.h"
#include "client/player_install.h"
#include "manifest/app_config.h"
#include "core/data_folder.h"
#include "platform/environment.h"
#include "platform/process_list.h"
#include "platform/update_installer.h"
#include "shell/shell.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace app {

namespace {

// Build settings: WebDriver may drive only test builds (VASK_AUTOMATION_BUILD), and the web
// inspector is for debug builds.
constexpr bool DEVELOPER_TOOLS = VASK_DEVELOPER_TOOLS;

std::string current_folder()
{
    std::error_code error;
    auto folder = std::filesystem::current_path(error);
    return error ? std::string {} : folder.string();
}

} // namespace

std::string instance_key(std::string const& identifier, unsigned uid)
{
    // One folder named two ways ("a/../b", a link) is one folder.
    std::error_code error;
    auto folder = std::filesystem::weakly_canonical(std::filesystem::absolute(core::data_dir(), error), error);
    if (error)
        folder = core::data_dir();
    return identifier + '-' + std::to_string(uid) + '-' + std::to_string(std::hash<std::string> {}(folder.string()));
}

shell::CommandHandler unknown_command_handler()
{
    return [](shell::InvokeRequest request) {
        request.reply.release();
        return false;
    };
}

int run_windowed(std::vector<std::string> const& args, shell::CommandHandler handler)
{
    auto config = manifest::build_app_context();

    shell::ShellOptions options;
    options.args = args;
    options.working_folder = current_folder();
    options.instance_key = instance_key(config.identity.identifier, static_cast<unsigned>(platform::current_user_id()));
    // The driver starts the program with "--automation"; no other start is ever driveable.
    options.automation = VASK_AUTOMATION_BUILD && std::find(args.begin(), args.end(), "--automation") != args.end();
    options.developer_tools = DEVELOPER_TOOLS;
    if constexpr (VASK_AUTOMATION_BUILD) {
        if (auto certificate = platform::process_environment().get("VASK_TEST_CA_FILE"))
            options.test_certificate = *certificate;
    }

    shell::ShellHooks hooks;
    hooks.command_handler = std::move(handler);
    auto close_steps = system_close_steps();
    hooks.on_second_instance = [close = close_steps.state](shell::AppHandle& app,
                                   std::vector<std::string> const& second_args, std::string const& working_folder) {
        call_off_close(*close);
        on_second_instance(app, second_args, working_folder);
    };
    hooks.on_hotkey = [](shell::AppHandle&, platform::Hotkey const&, platform::HotkeyState state) {
        toggle_overlay_on_hotkey(state);
    };
    auto pictures = std::make_shared<PictureFetcher>(
        picture_source(build_web_api(VASK_AUTOMATION_BUILD, platform::process_environment())));
    hooks.picture_source = [pictures](std::string address, std::uint32_t size, shell::PictureReply reply) {
        pictures->fetch(
            std::move(address), size, [reply = std::move(reply)](std::expected<Picture, std::string> picture) {
                if (picture)
                    reply(shell::ServedPicture { picture->bytes, std::string(picture->type) });
                else
                    reply(std::unexpected(std::move(picture.error())));
            });
    };
    hooks.setup = [args](shell::AppHandle& app) {
        // Only the copy that holds the single-instance guard gets here; what killed runs left is
        // cleared beside the window, and nothing at start waits for it.
        start_detached_thread([] { remove_earlier_leftovers(platform::system_temp_folder()); });
        // Changes of the mods stored while the client was away reach it now that it is here.
        start_detached_thread([] { client_return().seen(client::find_player_install().has_value()); });
        setup_app(app, args, start_detached_thread);
    };
    hooks.on_window_event
        = [close_steps = std::move(close_steps)](std::shared_ptr<shell::AppHandle> const& app, std::string const& label,
              shell::WindowEvent event) { on_main_window_event(app, label, event, close_steps); };

    auto result = shell::run_shell(config, std::move(hooks), std::move(options));
    if (!result) {
        std::fprintf(stderr, "error while running Vask: %s\n", result.error().c_str());
        return EXIT_SHELL_FAILED;
    }
    return *result;
}

} // namespace app
