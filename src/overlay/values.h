#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Values the overlay thread reads on every tick and the commands, the hotkey handler and the
// setup step write. Each is read and written on its own, so plain atomics suffice; all start at
// zero or false (no preview, the panel hidden, the crosshair off until the settings are read).
namespace overlay {

extern std::atomic<bool> crosshair_enabled;
extern std::atomic<bool> panel_visible;
// Whole Unix seconds: a preview is shown while the current time is below it.
extern std::atomic<std::int64_t> preview_until;
extern std::atomic<bool> preview_panel;

// The game server's round-trip time, written by the ping thread and shown by the panel: 0 while
// none is known, else the milliseconds plus 1 (a reply within 0 ms is stored as 1).
extern std::atomic<std::uint32_t> latest_ping;
// Whether that time was measured to the server itself rather than a neighbour of it.
extern std::atomic<bool> latest_ping_direct;

// The overlay thread rests while nothing it draws can show (no game client, no preview). A writer
// that makes something showable, such as a preview, wakes it at once rather than at its next look.
void wake_overlay();
// Waits until `wake_overlay` is called or `longest` has passed; a wake that came since the last
// rest ends the next one at once, so none is lost between a look and the wait.
void rest_overlay(std::chrono::milliseconds longest);

} // namespace overlay
