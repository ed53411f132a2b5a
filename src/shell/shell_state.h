#pragma once

#include "shell/dialog_folders.h"
#include "shell/drawn_shape.h"
#include "shell/shell.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Internals of the shell shared by its files. Main thread only, unless a member says otherwise.
namespace shell::detail {

struct ButtonPress {
    guint button = 0;
    gint x_root = 0;
    gint y_root = 0;
    guint32 time = 0;
};

struct WebWindow {
    manifest::WindowSpec spec;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    ButtonPress last_press;
    // Set when the window's visible shape follows its drawing (follow_drawing).
    std::optional<DrawnShape> shape;
    std::optional<std::vector<ShapeRect>> applied_shape;
    guint reshape_source = 0;
    // Its view has the font stacks sheet (give_font_stacks).
    bool font_stacks_given = false;
    // The events its page has listened for since it last started to load, and those held for the
    // page until it does (AppHandle::emit_when_listened): event name and payload.
    std::set<std::string, std::less<>> listened;
    std::vector<std::pair<std::string, std::string>> held_events;
    // Its page is wanted before the window first shows (AppHandle::prepare_window).
    bool page_wanted = false;
    // Its page has had a compositor since its view was made (see compose_while_shown).
    bool composed_once = false;
};

// One answer to a page's call, kept until it is given. Its sink may be called from any thread.
using Answer = std::function<void(bool ok, std::string text)>;

class ShellState final : public AppHandle, public std::enable_shared_from_this<ShellState> {
public:
    ShellState(manifest::AppConfig const& config, ShellHooks hooks, ShellOptions options)
        : config(config)
        , hooks(std::move(hooks))
        , options(std::move(options))
    { }

    // AppHandle: safe from any thread.
    std::string version() const override { return config.identity.version.text(); }
    void emit(std::string_view event, std::string payload) override;
    void emit_to(std::string_view label, std::string_view event, std::string payload) override;
    void emit_when_listened(std::string_view label, std::string_view event, std::string payload) override;
    void show_window(std::string_view label) override;
    void hide_window(std::string_view label) override;
    void place_window(std::string_view label, std::int32_t x, std::int32_t y) override;
    void prepare_window(std::string_view label) override;
    void unminimize_window(std::string_view label) override;
    void focus_window(std::string_view label) override;
    void set_ignore_mouse(std::string_view label, bool ignore) override;
    void add_window_hints(std::string_view label, bool no_activate, bool tool_window) override;
    void shape_to_drawing(std::string_view label, DrawnShape) override;
    bool has_window(std::string_view label) const override { return find(label) != nullptr; }
    std::uint64_t native_window(std::string_view label) const override;
    void post_to_main(std::function<void()> work) override;
    void exit(int code) override;
    platform::HotkeyService* hotkeys() override { return hotkey_service.get(); }
    std::shared_ptr<AppHandle> share() override { return shared_from_this(); }

    WebWindow* find(std::string_view label) const;
    WebWindow* find(WebKitWebView* view) const;
    // Runs `work` at once on the main thread, else posts it.
    void on_main(std::function<void()> work);
    // Delivers an event to every window's page (main thread).
    void deliver_event(std::string const& event, std::string const& payload, WebWindow const* only = nullptr);
    // The window's page listens for `event` from now on: what was held for it goes out (main thread).
    void page_listens(WebWindow&, std::string const& event);
    // A close request, from the window manager or from the page: the same path for both.
    void close_requested(WebWindow&);

    manifest::AppConfig config;
    ShellHooks hooks;
    ShellOptions options;
    WebKitWebContext* context = nullptr;
    std::vector<std::unique_ptr<WebWindow>> windows;
    std::unique_ptr<platform::HotkeyService> hotkey_service;
    DialogFolders dialog_folders { g_get_home_dir() };
    std::atomic<bool> running { true };
    // The first window's page has drawn its first frame (or given up on it): other pages may load.
    bool first_frame_done = false;
    // The front end's font stacks declared again without the families this machine lacks ("" when
    // it has them all), given to every view; worked out once the first page is asked for
    // (start_font_stacks_check), from `font_check_started`.
    std::shared_future<std::string> font_stacks_style;
    std::chrono::steady_clock::time_point font_check_started;
    int exit_code = 0;
};

// Starts working out the state's font_stacks_style on a thread of its own.
void start_font_stacks_check(ShellState&);

// Gives the window's view the font stacks sheet, once, as its page is about to be answered, so
// that the page is styled with it from the start.
void give_font_stacks(ShellState&, WebWindow&);

// Serves the embedded front end on the "vask" scheme of the state's web context (secure, CORS).
void register_asset_scheme(ShellState&);

// Creates one window of the description, with its web view and its page loading or (for a window
// that can wait for it) without a view: that window gets its view and page when it is first shown
// or its page is asked for, once the first window's page has drawn (see add_view_if_wanted).
WebWindow* create_window(ShellState&, manifest::WindowSpec const&, bool with_view);

// Gives a window created without one its web view and starts loading its page when the window
// shows, or its page was asked for, and none is there yet; true when it did.
bool add_view_if_wanted(ShellState&, WebWindow&);

// Calls `then` once, after the view's first load has finished: with true once the page has drawn
// its first frame, with false when it draws none within a moment (a view not shown draws none).
void when_first_drawn(WebKitWebView*, std::function<void(bool drawn)> then);

// The same for the page the view holds now (after its load when it is loading): once it has drawn
// its next frame.
void when_next_drawn(WebKitWebView*, std::function<void(bool drawn)> then);

// From now on the window's X bounding shape is what its page draws (see DrawnShape), taken again
// after every redraw and when a compositing manager comes or goes.
void follow_drawing(WebWindow&, DrawnShape);

// The bridge: a page's message with its reply.
void handle_message(ShellState&, WebWindow&, JSCValue* message, WebKitScriptMessageReply* reply);

// The shell's own commands ("plugin:…"), after the capability check. `answer` takes one answer.
void run_shell_command(
    ShellState&, WebWindow&, std::string const& command, core::json::Value const& args, Answer answer);

// The file dialogs, answered when the user has chosen.
void open_file_dialog(ShellState&, WebWindow&, core::json::Value const& options, bool save, Answer answer);

} // namespace shell::detail
