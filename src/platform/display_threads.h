#pragma once

namespace platform {

// Makes the display library safe to use from several threads (the hotkey service has its own
// connection and thread beside GTK's). It must run before anything opens a display, GTK included,
// so the windowed start calls it first. Calling it again does nothing.
void prepare_display_threads();

} // namespace platform
