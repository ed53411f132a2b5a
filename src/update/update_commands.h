#pragma once

#include "platform/update_installer.h"
#include "shell/invoke.h"
#include "update/updater.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <expected>
#include <functional>
#include <string>

// The front end's "check for updates" and "install update". Both run as tasks, on the thread
// that runs the command; they block on the network.
namespace update {

// Set while an install attempt runs, so that a second one is refused. An attempt that fails
// clears it; one that started the installer leaves it set, as the program is ending.
inline std::atomic<bool> UPDATE_BUSY { false };

// What the update commands use besides their arguments. The start-up fills it from the
// application description; tests point it at a fake feed and give fakes.
struct UpdateContext {
    UpdaterConfig updater;
    // Whether the game client runs.
    std::function<bool()> roblox_running;
    // Starts a verified package; null for the system's.
    platform::UpdateInstaller* installer = nullptr;
    // Called after the installer has started, before the application is asked to exit: waits
    // (bounded) for file work under way that ending would tear. May be empty.
    std::function<void()> finish_file_work;
};

// The context of the running program: the updater settings of the application description, the
// platform's feed key, the real process list and installer start.
[[nodiscard]] UpdateContext system_update_context();

// {"current", "version", "notes"}: the running version (`app.version()`), and the offered
// release's version and notes, both null when none is offered.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> update_check(
    shell::AppHandle const& app, UpdateContext const&);

// Installs the release `version` that `update_check` offered: checks the feed again, downloads
// the package over https with "update-progress" events, verifies it, starts its installer, lets
// file work under way finish and asks the application to exit with code 0 (replying null, which
// the ending program no longer delivers). Refused while the game client runs, while another install runs, or when the feed
// now offers something else.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> update_install(
    shell::AppHandle& app, UpdateContext const&, std::string const& version);

} // namespace update
