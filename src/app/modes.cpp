#include "app/modes.h"

#include <algorithm>

namespace app {

namespace {

constexpr int FAILED = 1;
constexpr int CLIENT_RUNNING = 2;

bool has(std::vector<std::string> const& args, std::string_view switch_text)
{
    return std::ranges::find(args, switch_text) != args.end();
}

int prepare_uninstall(ModeSteps const& steps)
{
    if (!steps.roblox_running)
        return FAILED;
    if (steps.roblox_running())
        return CLIENT_RUNNING;
    if (!steps.recover_leftover_session || !steps.client_installed || !steps.perf_revert || !steps.disable_all_mods
        || !steps.unregister_protocol)
        return FAILED;
    steps.recover_leftover_session();
    bool cleanup_failed = false;
    if (steps.client_installed()) {
        bool const reverted = steps.perf_revert().has_value();
        auto disabled = steps.disable_all_mods();
        cleanup_failed = !reverted || !disabled || *disabled > 0;
    }
    bool const unregistered = steps.unregister_protocol().has_value();
    return (!unregistered || cleanup_failed) ? FAILED : 0;
}

int restore_stock(ModeSteps const& steps)
{
    if (!steps.perf_revert || !steps.disable_all_mods)
        return FAILED;
    bool const reverted = steps.perf_revert().has_value();
    // Files the apply engine could not put back do not fail this mode; only a failed step does.
    bool const disabled = steps.disable_all_mods().has_value();
    return reverted && disabled ? 0 : FAILED;
}

int launch_from_uri(ModeChoice const& choice, ModeSteps const& steps)
{
    if (!steps.launch_player)
        return FAILED;
    // A failed start is not reported: the mode runs from a link the user clicked and has no window.
    if (!steps.launch_player(choice.uri))
        return 0;
    if (steps.load_perf && steps.watch_session_wait && session_options_configured(steps.load_perf()))
        steps.watch_session_wait();
    return 0;
}

int exit_code(std::expected<void, std::string> const& result)
{
    return result ? 0 : FAILED;
}

} // namespace

std::vector<std::string> collect_args(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

ModeChoice choose_mode(std::vector<std::string> const& args)
{
    if (has(args, "--watch-session"))
        return { Mode::WatchSession, std::nullopt };
    if (has(args, "--prepare-uninstall"))
        return { Mode::PrepareUninstall, std::nullopt };
    if (auto uri = std::ranges::find(args, "--uri"); uri != args.end()) {
        auto next = std::next(uri);
        return { Mode::Uri, next == args.end() ? std::nullopt : std::optional<std::string>(*next) };
    }
    if (has(args, "--register-protocol"))
        return { Mode::RegisterProtocol, std::nullopt };
    if (has(args, "--restore-stock"))
        return { Mode::RestoreStock, std::nullopt };
    if (has(args, "--unregister-protocol"))
        return { Mode::UnregisterProtocol, std::nullopt };
    return { Mode::Windowed, std::nullopt };
}

bool session_options_configured(core::Perf const& perf)
{
    return perf.powerBoost || !perf.closeApps.empty() || perf.resolution.has_value() || !perf.colour.empty();
}

int run_mode(ModeChoice const& choice, ModeSteps const& steps)
{
    switch (choice.mode) {
    case Mode::WatchSession:
        if (!steps.watch_session_wait)
            return FAILED;
        steps.watch_session_wait();
        return 0;
    case Mode::PrepareUninstall:
        return prepare_uninstall(steps);
    case Mode::Uri:
        return launch_from_uri(choice, steps);
    case Mode::RegisterProtocol:
        return steps.register_protocol ? exit_code(steps.register_protocol()) : FAILED;
    case Mode::RestoreStock:
        return restore_stock(steps);
    case Mode::UnregisterProtocol:
        return steps.unregister_protocol ? exit_code(steps.unregister_protocol()) : FAILED;
    case Mode::Windowed:
        break;
    }
    return 0;
}

} // namespace app
