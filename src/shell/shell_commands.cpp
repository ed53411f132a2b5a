/*
 * Answers a page's "plugin:" commands. run_shell_command splits the command text at its bar and
 * hands the rest to the function for that plug-in, which reads its arguments with string_arg and
 * replies through the Answer it was given. A successful reply carries JSON text, a failed one
 * carries a plain message. Window, event and app commands reply before they return, while opening
 * an address replies later from another thread.
 */
#include "manifest/capability.h"
#include "platform/link_opener.h"
#include "shell/shell_state.h"

#include <nlohmann/json.hpp>

#include <system_error>
#include <thread>

// The shell's own commands that the pages use, and the cheap queries of the grant. A command of
// the grant that the shell does not have is answered like an unknown command.
namespace shell::detail {

namespace {

// Gives compact JSON with non-ASCII text left as it is. Bytes that are not valid UTF-8 are
// replaced rather than making dump throw, so an odd window title still gets an answer.
std::string json_text(nlohmann::json const& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A missing argument, one of another type and an argument value that is not an object all come
// back as an empty text, so callers can't tell these apart from an empty text that was sent.
std::string string_arg(core::json::Value const& args, std::string_view name)
{
    if (!args.is_object())
        return {};
    auto const* value = args.find(name);
    return value && value->is_string() ? value->as_string() : std::string {};
}

// Queries answer with their value and return inside their branch. Actions fall through to the
// "null" answer at the end, so a new query must return or it would answer twice.
void window_command(
    ShellState& state, WebWindow& window, std::string_view name, core::json::Value const& args, Answer const& answer)
{
    // A page controls its own window only, whatever label it names.
    auto label = string_arg(args, "label");
    if (!label.empty() && label != window.spec.label) {
        answer(false, "The window " + label + " is not the calling window.");
        return;
    }
    auto* gtk_window = GTK_WINDOW(window.window);
    // There is no GDK window until the widget is realized. The flags are then empty, and
    // is_minimized answers false.
    auto* gdk_window = gtk_widget_get_window(window.window);
    auto state_flags = gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState {};
    bool maximized = gtk_window_is_maximized(gtk_window);
    if (name == "minimize") {
        gtk_window_iconify(gtk_window);
    } else if (name == "toggle_maximize" || name == "internal_toggle_maximize") {
        // A maximized window can be restored whatever its description says. Maximizing needs both
        // maximizable and resizable, and is otherwise skipped while the page still gets a
        // successful answer.
        if (maximized)
            gtk_window_unmaximize(gtk_window);
        else if (window.spec.maximizable && window.spec.resizable)
            gtk_window_maximize(gtk_window);
    } else if (name == "close") {
        // The same path as the window manager's close button.
        state.close_requested(window);
    } else if (name == "start_dragging") {
        // Button 0 is the default of ButtonPress and means that no press is recorded.
        auto const& press = window.last_press;
        if (press.button == 0) {
            answer(false, "The window can only be dragged while a mouse button is pressed.");
            return;
        }
        // The window manager takes over the drag from here, and needs the button, root position
        // and time of the press that began it.
        gtk_window_begin_move_drag(gtk_window, static_cast<gint>(press.button), press.x_root, press.y_root, press.time);
    } else if (name == "title") {
        // GTK gives null for a window without a title, which is answered as an empty JSON string.
        answer(true, json_text(gtk_window_get_title(gtk_window) ? gtk_window_get_title(gtk_window) : ""));
        return;
    } else if (name == "is_maximized") {
        answer(true, maximized ? "true" : "false");
        return;
    } else if (name == "is_minimized") {
        answer(true, (state_flags & GDK_WINDOW_STATE_ICONIFIED) ? "true" : "false");
        return;
    } else if (name == "is_visible") {
        answer(true, gtk_widget_get_visible(window.window) ? "true" : "false");
        return;
    } else if (name == "is_focused") {
        answer(true, gtk_window_is_active(gtk_window) ? "true" : "false");
        return;
    } else if (name == "is_decorated") {
        answer(true, gtk_window_get_decorated(gtk_window) ? "true" : "false");
        return;
    } else if (name == "is_resizable") {
        answer(true, gtk_window_get_resizable(gtk_window) ? "true" : "false");
        return;
    } else if (name == "scale_factor") {
        answer(true, std::to_string(gtk_widget_get_scale_factor(window.window)));
        return;
    } else if (name == "inner_size" || name == "outer_size") {
        int width = 0, height = 0;
        gtk_window_get_size(gtk_window, &width, &height);
        // GTK measures in logical pixels and the page is given device pixels: 1280 by 720 at scale
        // 2 is answered as 2560 by 1440. Positions below are converted in the same way.
        int scale = gtk_widget_get_scale_factor(window.window);
        answer(true, json_text({ { "width", width * scale }, { "height", height * scale } }));
        return;
    } else if (name == "inner_position" || name == "outer_position") {
        int x = 0, y = 0;
        gtk_window_get_position(gtk_window, &x, &y);
        int scale = gtk_widget_get_scale_factor(window.window);
        answer(true, json_text({ { "x", x * scale }, { "y", y * scale } }));
        return;
    } else {
        answer(false, "Command plugin:window|" + std::string(name) + " not found");
        return;
    }
    // Success means that the request was made. The window manager may carry out a minimize or
    // maximize later, so a state query right after it can still give the old state.
    answer(true, "null");
}

void event_command(
    ShellState& state, WebWindow& window, std::string_view name, core::json::Value const& args, Answer const& answer)
{
    if (name == "listen") {
        // Events go to every page, which keeps its own listeners; the subscription is the page's.
        // The shell only notes the name, for events held until a page listens.
        auto const* handler = args.is_object() ? args.find("handler") : nullptr;
        // The page's own handler number goes back as the result, or 0 when it sent no unsigned
        // number. This answer is given before page_listens sends out the held events.
        answer(true, handler && handler->is_unsigned() ? std::to_string(handler->as_unsigned()) : "0");
        if (auto event = string_arg(args, "event"); !event.empty())
            state.page_listens(window, event);
    } else if (name == "unlisten") {
        // The name stays in the window's listened set, so later emit_when_listened calls still
        // deliver at once instead of holding the event.
        answer(true, "null");
    } else if (name == "emit" || name == "emit_to") {
        auto event = string_arg(args, "event");
        if (event.empty()) {
            answer(false, "invalid args `event` for command `" + std::string(name) + "`: a text is required");
            return;
        }
        // The payload is turned back into JSON text, and a missing one becomes "null".
        auto const* payload = args.is_object() ? args.find("payload") : nullptr;
        auto text = payload ? json_text(core::json::to_nlohmann(*payload)) : std::string("null");
        WebWindow const* only = nullptr;
        if (name == "emit_to") {
            // An unknown target must return here: a null window passed to deliver_event means
            // every page, so going on would broadcast an event meant for one.
            only = state.find(string_arg(args, "target"));
            if (!only) {
                answer(true, "null");
                return;
            }
        }
        state.deliver_event(event, text, only);
        answer(true, "null");
    } else {
        answer(false, "Command plugin:event|" + std::string(name) + " not found");
    }
}

void opener_command(ShellState& state, std::string_view name, core::json::Value const& args, Answer const& answer)
{
    if (name != "open_url") {
        answer(false, "Command plugin:opener|" + std::string(name) + " not found");
        return;
    }
    auto url = string_arg(args, "url");
    auto with = string_arg(args, "with");
    // Opening with a program the page names is not offered: only the system's default opener.
    if (!with.empty() || !manifest::opener_allows(state.config.capability, url)) {
        answer(false, manifest::opener_refusal(url, with));
        return;
    }
    // The opener is given a moment to say that it couldn't open the address, so that the page can
    // tell the player; the window goes on meanwhile.
    try {
        // The thread owns copies of the address and the answer, because the arguments may be gone
        // once this function returns. It is detached and touches neither the state nor the window,
        // so it doesn't depend on how long they live.
        std::thread([url, answer] {
            auto opened = platform::open_url(url);
            answer(opened.has_value(), opened ? std::string("null") : opened.error());
        }).detach();
    } catch (std::system_error const& error) {
        // A thread that can't be started never runs its closure, so the answer given here is the
        // only one.
        answer(false, "Vask couldn't open the address: " + std::string(error.what()) + ".");
    }
}

// Identity values come from the configuration. The shell version is asked of the WebKitGTK library
// loaded at run time, not taken from the headers used for the build.
void app_command(ShellState& state, std::string_view name, Answer const& answer)
{
    auto const& identity = state.config.identity;
    if (name == "version")
        answer(true, json_text(identity.version.text()));
    else if (name == "name")
        answer(true, json_text(identity.product_name));
    else if (name == "identifier")
        answer(true, json_text(identity.identifier));
    else if (name == "shell_version")
        answer(true,
            json_text(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version())
                + "." + std::to_string(webkit_get_micro_version())));
    else if (name == "supports_multiple_windows")
        answer(true, "true");
    else
        answer(false, "Command plugin:app|" + std::string(name) + " not found");
}

} // namespace

// The command must begin with "plugin:", as those seven characters are skipped without a check.
void run_shell_command(
    ShellState& state, WebWindow& window, std::string const& command, core::json::Value const& args, Answer answer)
{
    // "plugin:<plug-in>|<command>"
    auto bar = command.find('|');
    if (bar == std::string::npos) {
        answer(false, "Command " + command + " not found");
        return;
    }
    // For "plugin:window|minimize" the bar is at 13, so the plug-in is the 6 characters from 7,
    // "window", and the name starts at 14. Both are views into the command and must not outlive
    // it.
    auto plugin = std::string_view(command).substr(7, bar - 7);
    auto name = std::string_view(command).substr(bar + 1);
    // A dialog's options may be nested under "options" or be the argument object itself.
    if (plugin == "window")
        window_command(state, window, name, args, answer);
    else if (plugin == "event")
        event_command(state, window, name, args, answer);
    else if (plugin == "opener")
        opener_command(state, name, args, answer);
    else if (plugin == "app")
        app_command(state, name, answer);
    else if (plugin == "dialog" && (name == "open" || name == "save"))
        open_file_dialog(state, window, args.is_object() && args.find("options") ? *args.find("options") : args,
            name == "save", answer);
    else
        answer(false, "Command " + command + " not found");
}

} // namespace shell::detail
