#pragma once

#include "core/clock.h"
#include "core/records.h"
#include "shell/invoke.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

// The overlay settings as the front end reads and changes them. Each command body runs on the
// thread that delivers the request.
namespace overlay {

// The stored overlay settings. Never fails.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> overlay_get();

// Stores `record` as the overlay settings and replies it as stored. A hotkey of white space only
// keeps the stored one. More saved crosshairs, longer notes or a longer hotkey than a setup keeps
// (core/record_rules.h) are refused with what to change, touching nothing. A changed hotkey is
// registered first; when the system refuses it, the old one is registered again and nothing is
// written or sent. After the write, the crosshair follows `enabled` and every web view hears
// "overlay-config".
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> overlay_set(shell::AppHandle&, core::Overlay record);

// Shows the crosshair centred on the screen for the next six seconds, whatever the game does.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> overlay_test(
    core::Clock const& = core::system_clock());

// Sends "overlay-config" with the record to every web view.
void emit_overlay_config(shell::AppHandle&, core::Overlay const&);

} // namespace overlay
