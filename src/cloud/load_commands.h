#pragma once

#include "cloud/cloud_context.h"
#include "cloud/sync_steps.h"
#include "shell/invoke.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>

// The account page's download and undo: each replaces the live setup on a blocking worker, then
// puts the new overlay settings in force and answers {"backup", "warning"}.
namespace cloud {

inline constexpr char const* DOWNLOAD_SIGNED_OUT_MESSAGE = "Sign in first.";
inline constexpr char const* DOWNLOAD_UNREACHABLE_MESSAGE = "Can't reach Vask Cloud.";
inline constexpr char const* DOWNLOAD_REFUSED_MESSAGE = "Couldn't download the cloud copy. Refresh and try again.";

// Fetches the account's cloud copy ("GET /sync/archive" with the saved sign-in) and loads it.
// The reply's `backup` is the folder that keeps the replaced setup. Blocks for the request and
// the load; runs on a task worker.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> cloud_download(
    CloudContext const&, shell::AppHandle&, SyncSteps const& = system_sync_steps());

// Brings back the setup that the last load replaced; the reply's `backup` is the folder that now
// keeps the setup the load had brought. Blocks; runs on a task worker.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> cloud_undo(
    shell::AppHandle&, SyncSteps const& = system_sync_steps());

// Puts the live overlay settings in force after a load or undo: the crosshair follows them,
// every web view hears "overlay-config" and their hotkey is registered. A hotkey the system
// refuses is not a failure: its message comes back as the warning.
[[nodiscard]] std::optional<std::string> reapply_overlay(shell::AppHandle&);

// {"backup": folder, "warning": text or null}.
[[nodiscard]] nlohmann::ordered_json write_load_result(std::string const& folder, std::optional<std::string> const& warning);

} // namespace cloud
