#pragma once

#include "manifest/app_config.h"
#include "platform/hotkey_service.h"
#include "shell/invoke.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The window shell on WebKitGTK: the windows of the application description, the embedded pages
// on the "vask" scheme, the bridge between pages and the command handler, events, and the shell's
// own commands. Everything here runs on the main thread.
namespace shell {

enum class WindowEvent { CloseRequested, Focused, Unfocused, Moved, Resized };

// A picture for a page: its bytes and media type, or why there is none.
struct ServedPicture {
    std::shared_ptr<std::string const> bytes;
    std::string type;
};
using PictureReply = std::function<void(std::expected<ServedPicture, std::string>)>;

// The program's callbacks, installed before the shell runs. Any may be empty.
struct ShellHooks {
    // Every command whose name does not begin with "plugin:".
    CommandHandler command_handler;
    // A second windowed start: its argument list (program path first) and working folder.
    std::function<void(AppHandle&, std::vector<std::string> const& args, std::string const& working_folder)>
        on_second_instance;
    // Every press and release of a registered hotkey.
    std::function<void(AppHandle&, platform::Hotkey const&, platform::HotkeyState)> on_hotkey;
    // Once, after the windows exist and before anything else is delivered.
    std::function<void(AppHandle&)> setup;
    // Window events by label. Without a handler, a close request of "main" ends with code 0.
    // SIGTERM and SIGINT arrive here as a close request of "main". The handle is shared so that
    // work the handler leaves running can keep (a weak reference to) it.
    std::function<void(std::shared_ptr<AppHandle> const&, std::string const& label, WindowEvent)> on_window_event;
    // A page's picture from elsewhere, asked for on the own origin as "/picture?address=" and the
    // address (percent-encoded), and "&size=" and the pixels of the shorter side it need not go
    // beyond (0, and no size, for the picture as served). The reply may come from any thread.
    // Without a source every such request fails, as a picture that cannot be loaded does.
    std::function<void(std::string address, std::uint32_t size, PictureReply)> picture_source;
};

struct ShellOptions {
    std::vector<std::string> args; // the process's argument list, program path first
    std::string working_folder;
    // The single-instance guard's key; empty runs without a guard.
    std::string instance_key;
    // WebDriver may drive the program (only in builds that allow automation, and only when the
    // driver started it).
    bool automation = false;
    // A PEM certificate the web views accept for 127.0.0.1 (automation builds, where the pages'
    // pictures come from a fake service with a test certificate); empty in every other build.
    std::string test_certificate;
    // The web inspector (debug builds).
    bool developer_tools = false;
};

// Builds the shell, runs its event loop and returns the exit code the application was told to exit
// with; 0 at once when a running copy took over this start. Fails with the shell's error text when
// it cannot be built (no display, a window that cannot be created).
[[nodiscard]] std::expected<int, std::string> run_shell(manifest::AppConfig const&, ShellHooks, ShellOptions);

// Whether an address is on the program's own origin, "vask://localhost".
[[nodiscard]] bool is_own_origin(std::string_view address);

// The reply envelope the injected script reads: {"ok":true,"value":<json>} or {"ok":false,"error":"…"}.
[[nodiscard]] std::string reply_envelope(bool ok, std::string const& text);

} // namespace shell
