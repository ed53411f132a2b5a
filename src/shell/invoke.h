#pragma once

#include "core/json_value.h"
#include "platform/hotkey_service.h"
#include "shell/drawn_shape.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What the window shell hands to the program's command handler for one request of a web view,
// and how the handler answers it. The shell knows no command; the handler knows no window.
namespace shell {

// The running application as seen from the calling web view. Safe to call from any thread:
// events are posted to the main thread and delivered to every web view there.
class AppHandle {
public:
    virtual ~AppHandle() = default;
    [[nodiscard]] virtual std::string version() const = 0;
    // `payload` is compact JSON text; it reaches the pages as a value, never as script text.
    virtual void emit(std::string_view event, std::string payload) = 0;
    // The same for the page of one window only (by label, as below); nothing when it has none.
    virtual void emit_to(std::string_view /*label*/, std::string_view /*event*/, std::string /*payload*/) { }
    // The same, but held until that page listens for the event (at once when it already does):
    // for what the window must show even when it has only just been opened.
    virtual void emit_when_listened(std::string_view /*label*/, std::string_view /*event*/, std::string /*payload*/) { }

    // Window access by label ("main", "crosshair", "panel"). Safe from any thread: called on the
    // main thread they act at once, elsewhere they are posted to it. An unknown label does nothing.
    // The defaults do nothing, for handles that have no windows (tests, command-line modes).
    virtual void show_window(std::string_view /*label*/) { }
    virtual void hide_window(std::string_view /*label*/) { }
    // Shows the window with its top-left corner at (x, y) of the screen, above other windows,
    // its size unchanged and without taking the focus from the window the user works in.
    virtual void place_window(std::string_view /*label*/, std::int32_t /*x*/, std::int32_t /*y*/) { }
    // A window that gets its page only when first shown (an overlay window) gets it now and keeps
    // it while hidden, so that its first show draws the page at once; nothing for a window that has
    // its page.
    virtual void prepare_window(std::string_view /*label*/) { }
    virtual void unminimize_window(std::string_view /*label*/) { }
    virtual void focus_window(std::string_view /*label*/) { }
    // Clicks and pointer movement pass through the window to whatever lies below.
    virtual void set_ignore_mouse(std::string_view /*label*/, bool /*ignore*/) { }
    // Hints for a window drawn over another program, added to those it has: `no_activate` keeps
    // it from ever taking the focus, `tool_window` keeps it out of the taskbar and pager.
    virtual void add_window_hints(std::string_view /*label*/, bool /*no_activate*/, bool /*tool_window*/) { }
    // The window's visible shape follows what its page draws, so that on an X server without a
    // compositing manager its transparent parts show the windows beneath rather than black.
    virtual void shape_to_drawing(std::string_view /*label*/, DrawnShape) { }
    // Main thread only: whether the window exists, and its native (X11) window id, 0 when none.
    [[nodiscard]] virtual bool has_window(std::string_view /*label*/) const { return false; }
    [[nodiscard]] virtual std::uint64_t native_window(std::string_view /*label*/) const { return 0; }
    // Runs `work` on the main thread later; never runs it at once.
    virtual void post_to_main(std::function<void()> /*work*/) { }
    // Ends the event loop; the process ends with `code`.
    virtual void exit(int /*code*/) { }
    // The system-wide hotkey service, null when the application has none.
    [[nodiscard]] virtual platform::HotkeyService* hotkeys() { return nullptr; }
    // The handle as a shared owner, for work that outlives the call that received it (a thread
    // started by the setup step); null for handles that are not shared.
    [[nodiscard]] virtual std::shared_ptr<AppHandle> share() { return nullptr; }
};

// The reply channel of one request: takes exactly one answer, from any thread. A second answer
// is ignored; the shell is told of a channel dropped without an answer so that no page call
// hangs for ever.
class Reply {
public:
    // `ok` true: `text` is the result as compact JSON text. `ok` false: `text` is the message.
    using Sink = std::function<void(bool ok, std::string text)>;

    explicit Reply(Sink sink);
    Reply(Reply&&) noexcept;
    Reply& operator=(Reply&&) noexcept;
    Reply(Reply const&) = delete;
    Reply& operator=(Reply const&) = delete;
    ~Reply();

    void resolve(std::string json_text);
    void reject(std::string message);
    // Gives the request back unanswered (the command name was not known); the shell answers it.
    void release();
    [[nodiscard]] bool answered() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

using RawBytes = std::vector<std::uint8_t>;

struct InvokeRequest {
    std::string command;
    std::variant<core::json::Value, RawBytes> payload;
    Reply reply;
    std::shared_ptr<AppHandle> app;
};

// Answers or starts the command and returns true, or returns false for a name it does not know
// (the shell then answers "Command {} not found"). Called on the main thread.
using CommandHandler = std::function<bool(InvokeRequest)>;

} // namespace shell
