#pragma once

#include "client/client_platform.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace client {

// The steps that bring the client's files in line with the program's settings before every
// start. Each finds the client itself; what it reports, and any failure, is ignored, so that
// the client still starts. An empty step is skipped.
struct LaunchSteps {
    std::function<void()> apply_mod_state;
    std::function<void()> write_client_app_settings;
    std::function<void(std::uint32_t cap)> write_framerate_cap;
};

// Starts the newest installed client with `uri` (unchanged) as its only argument, from its
// version folder, at the priority of "perf.json", without waiting for it. Fails with the
// not-installed message, touching nothing, or with "Couldn't start Roblox: {}". Main thread.
[[nodiscard]] std::expected<void, std::string> launch_player(
    std::optional<std::string> const& uri, LaunchSteps const& = {}, Platform const& = system_platform());

// The command `launch`: null once the client was started; the refusal message for a target
// that cannot be read, before anything is touched; else the failure of `launch_player`.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> launch(
    std::optional<std::string> const& target, LaunchSteps const& = {}, Platform const& = system_platform());

} // namespace client
