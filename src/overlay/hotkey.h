#pragma once

#include "platform/hotkey_service.h"

#include <expected>
#include <string>
#include <string_view>

namespace overlay {

// Makes `text` the program's one system-wide hotkey: every hotkey held so far is given up first,
// so after a failure none is registered. Fails with "{} refused \"{}\" as a hotkey: {}", the
// first {} naming the system (platform::words::HOTKEY_REFUSER).
[[nodiscard]] std::expected<void, std::string> register_overlay_hotkey(platform::HotkeyService*, std::string_view text);

} // namespace overlay
