#pragma once

#include "core/records.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The window-less modes of the executable, chosen by exact switches before any window exists.
namespace app {

enum class Mode { Windowed, WatchSession, PrepareUninstall, Uri, RegisterProtocol, RestoreStock, UnregisterProtocol };

struct ModeChoice {
    Mode mode = Mode::Windowed;
    std::optional<std::string> uri; // for Mode::Uri: the argument after the first "--uri", if any
};

// The process's arguments, its program path first.
[[nodiscard]] std::vector<std::string> collect_args(int argc, char** argv);

// A switch counts when some argument equals it byte for byte; the first switch of the fixed
// order that is present decides.
[[nodiscard]] ModeChoice choose_mode(std::vector<std::string> const& args);

// The steps the modes are made of, each joining its mode at its place in the mode's order. A
// step this build does not have yet is left empty: a mode still runs every step it has, and a
// missing step counts as done only where it would have had nothing to do (no client installed,
// no recorded game session); elsewhere it makes the mode end with exit code 1.
struct ModeSteps {
    std::function<void()> watch_session_wait;
    std::function<bool()> roblox_running;
    // Whether a game session is recorded ("session.json" in the data folder).
    std::function<bool()> session_recorded;
    std::function<void()> recover_leftover_session;
    std::function<bool()> client_installed;
    std::function<std::expected<void, std::string>()> perf_revert;
    // Tells the player on standard output which lines the revert left in the client's flag file
    // (flags Vask does not keep, so only the player can remove them); silent when there are none.
    std::function<void()> tell_flags_left;
    // Tells the player on standard error why a step of "--restore-stock" failed.
    std::function<void(std::string const& message)> tell_failure;
    // The number of files the apply engine reported as failed, or the message of a failure.
    std::function<std::expected<std::size_t, std::string>()> disable_all_mods;
    std::function<std::expected<void, std::string>(std::optional<std::string> const& uri)> launch_player;
    // Tells the player, outside any window, why a start failed; false when the desktop took no notice.
    std::function<bool(std::string const& message)> tell_player;
    // Runs the windowed application showing the message instead; returns once it has ended.
    std::function<void(std::string const& message)> show_in_window;
    std::function<core::Perf()> load_perf;
    std::function<std::expected<void, std::string>()> register_protocol;
    std::function<std::expected<void, std::string>()> unregister_protocol;
};

// The steps as this build has them.
[[nodiscard]] ModeSteps system_mode_steps();

// Whether "session.json" exists in the data folder. Any thread.
[[nodiscard]] bool session_recorded();

// Whether a game session has options to apply and put back (priority and flags are applied by
// the launch itself).
[[nodiscard]] bool session_options_configured(core::Perf const&);

// Runs a window-less mode and returns its exit code; Mode::Windowed is not handled here.
[[nodiscard]] int run_mode(ModeChoice const&, ModeSteps const&);

} // namespace app
