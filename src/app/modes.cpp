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

// The outcome of one cleanup step; a step this build lacks has not done its work.
template<class Step> bool step_succeeded(Step const& step)
{
    if (!step)
        return false;
    return step().has_value();
}

int prepare_uninstall(ModeSteps const& steps)
{
    if (steps.roblox_running && steps.roblox_running())
        return CLIENT_RUNNING;
    bool failed = false;

    // Putting a leftover session back does not count for the exit code; not being able to, where
    // a session is recorded, does.
    if (steps.recover_leftover_session)
        steps.recover_leftover_session();
    else if (!steps.session_recorded || steps.session_recorded())
        failed = true;

    if (!steps.client_installed || steps.client_installed()) {
        failed = !step_succeeded(steps.perf_revert) || failed;
        if (!steps.disable_all_mods) {
            failed = true;
        } else {
            auto disabled = steps.disable_all_mods();
            failed = !disabled || *disabled > 0 || failed;
        }
    }

    failed = !step_succeeded(steps.unregister_protocol) || failed;
    return failed ? FAILED : 0;
}

// The same, telling why a step failed (after `what`, when given) where the steps can tell.
template<class Step> bool step_succeeded(Step const& step, ModeSteps const& steps, std::string const& what)
{
    if (!step)
        return false;
    auto const result = step();
    if (!result && steps.tell_failure)
        steps.tell_failure(what + result.error());
    return result.has_value();
}

int restore_stock(ModeSteps const& steps)
{
    bool const reverted
        = step_succeeded(steps.perf_revert, steps, "Vask couldn't put back Roblox's flags and frame-rate cap: ");
    if (reverted && steps.tell_flags_left)
        steps.tell_flags_left();
    // Files the apply engine could not put back do not fail this mode; only a failed step does. Its
    // message is the one the Mods page shows, which says what stands and what to do.
    bool const disabled = step_succeeded(steps.disable_all_mods, steps, "");
    return reverted && disabled ? 0 : FAILED;
}

int launch_from_uri(ModeChoice const& choice, ModeSteps const& steps)
{
    if (!steps.launch_player)
        return FAILED;
    // The mode runs from a link the player clicked in a browser: a start that fails is told in the
    // desktop's notifications, else in the main window, with the words the window would use.
    if (auto started = steps.launch_player(choice.uri); !started) {
        if (!(steps.tell_player && steps.tell_player(started.error())) && steps.show_in_window)
            steps.show_in_window(started.error());
        return 0;
    }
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
