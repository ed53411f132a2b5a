#pragma once

// The program's mark as the icon of its windows (and of the dialogs they open), drawn at the
// sizes desktops ask for. Main thread, after GTK is initialised.
namespace shell {

void set_default_window_icon();

} // namespace shell
