/*
 * Carries out the program's requests on the windows and their pages, whichever thread they come
 * from. Methods that act on a window or send an event copy their arguments into a closure and pass
 * it to on_main, which runs it at once or queues it for the GTK loop. The closure looks the window
 * up by label only when it runs, and does nothing if the window is gone. Each closure also holds a
 * shared pointer to the state, so the state must be owned by one. Once exit has cleared the
 * running flag, events are no longer delivered.
 */
#include "shell/shell_state.h"

#include <algorithm>
#include <iterator>

#include <gdk/gdkx.h>

namespace shell {

namespace detail {

namespace {

// Boxes a closure on the heap, so that it fits the single pointer a GLib callback receives.
struct Posted {
    std::function<void()> work;
};

// Removing the source after one run makes the work happen once. GLib then calls free_posted.
gboolean run_posted(gpointer data)
{
    static_cast<Posted*>(data)->work();
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data)
{
    delete static_cast<Posted*>(data);
}

} // namespace

// Queues the work even when called on the main thread, so it never runs inside the caller. Default
// priority places it level with ordinary events rather than behind them, as an idle source usually
// is.
void ShellState::post_to_main(std::function<void()> work)
{
    // The idle source owns the closure and frees it even when it never runs.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new Posted { std::move(work) }, free_posted);
}

// Work run at once is finished when this returns, and can overtake work that another thread queued
// earlier. The test is for ownership of the main context: before the loop runs, even the main
// thread may not own it, and the work is then queued.
void ShellState::on_main(std::function<void()> work)
{
    if (g_main_context_is_owner(g_main_context_default()))
        work();
    else
        post_to_main(std::move(work));
}

// An entry whose GTK window is null counts as absent. The pointer returned belongs to the windows
// list and must not be kept beyond its entry.
WebWindow* ShellState::find(std::string_view label) const
{
    for (auto const& window : windows) {
        if (window->window && window->spec.label == label)
            return window.get();
    }
    return nullptr;
}

// The view must not be null: a window still waiting for its page has a null view and would match.
WebWindow* ShellState::find(WebKitWebView* view) const
{
    for (auto const& window : windows) {
        if (window->window && window->view == view)
            return window.get();
    }
    return nullptr;
}

void ShellState::emit(std::string_view event, std::string payload)
{
    // The event name is copied because the caller's text may be gone by the time queued work runs.
    on_main([self = shared_from_this(), event = std::string(event), payload = std::move(payload)] {
        self->deliver_event(event, payload);
    });
}

void ShellState::emit_to(std::string_view label, std::string_view event, std::string payload)
{
    on_main([self = shared_from_this(), label = std::string(label), event = std::string(event),
                payload = std::move(payload)] {
        // Without this test a missing window would reach deliver_event as null, which addresses
        // every page.
        if (auto const* window = self->find(label))
            self->deliver_event(event, payload, window);
    });
}

void ShellState::emit_when_listened(std::string_view label, std::string_view event, std::string payload)
{
    on_main([self = shared_from_this(), label = std::string(label), event = std::string(event),
                payload = std::move(payload)] {
        auto* window = self->find(label);
        if (!window)
            return;
        // Events are held in order and without merging, so two of the same name both wait. They
        // are dropped only if the window itself isn't found.
        if (window->listened.contains(event))
            self->deliver_event(event, payload, window);
        else
            window->held_events.emplace_back(event, payload);
    });
}

void ShellState::page_listens(WebWindow& window, std::string const& event)
{
    // Noted first, so an event emitted from now on is delivered directly instead of being held.
    window.listened.insert(event);
    // Both groups keep their order. With A1, B1, A2 held and A now listened for, the list becomes
    // B1, A1, A2 and first_held points at A1.
    auto const first_held = std::stable_partition(window.held_events.begin(), window.held_events.end(),
        [&](auto const& held) { return held.first != event; });
    // The due events leave the window's list before any is delivered, so the loop below doesn't
    // walk a list that could change under it.
    std::vector<std::pair<std::string, std::string>> due(
        std::make_move_iterator(first_held), std::make_move_iterator(window.held_events.end()));
    window.held_events.erase(first_held, window.held_events.end());
    for (auto const& [name, payload] : due)
        deliver_event(name, payload, &window);
}

void ShellState::deliver_event(std::string const& event, std::string const& payload, WebWindow const* only)
{
    if (!running)
        return;
    // The event and its payload travel as arguments; the function text never changes.
    static constexpr char const* BODY
        = "return window.__VASK_DISPATCH__ ? window.__VASK_DISPATCH__(event, payload) : false;";
    for (auto const& window : windows) {
        // A window without a view is skipped and the event is lost to it. Events that must wait
        // for a page go through emit_when_listened.
        if ((only && window.get() != only) || !window->view)
            continue;
        // Built anew for each window, because ending the dictionary uses it up and the call takes
        // over the resulting value. No callback is passed, so a page that has no dispatcher yet
        // goes unnoticed.
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert(&arguments, "event", "s", event.c_str());
        g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
        webkit_web_view_call_async_javascript_function(
            window->view, BODY, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

// Defines a method that runs one GTK call on the labelled window. The body relies on the name
// `window` declared inside the macro.
#define VASK_WINDOW_ACTION(name, body)                                                                                 \
    void ShellState::name(std::string_view label)                                                                      \
    {                                                                                                                  \
        on_main([self = shared_from_this(), label = std::string(label)] {                                              \
            if (auto* window = self->find(label))                                                                      \
                body;                                                                                                  \
        });                                                                                                            \
    }

// Showing includes the widgets inside the window, and hiding keeps the window for a later show.
// Presenting also shows a hidden window and restores a minimized one.
VASK_WINDOW_ACTION(show_window, gtk_widget_show_all(window->window))
VASK_WINDOW_ACTION(hide_window, gtk_widget_hide(window->window))
VASK_WINDOW_ACTION(unminimize_window, gtk_window_deiconify(GTK_WINDOW(window->window)))
VASK_WINDOW_ACTION(focus_window, gtk_window_present(GTK_WINDOW(window->window)))
#undef VASK_WINDOW_ACTION

void ShellState::place_window(std::string_view label, std::int32_t x, std::int32_t y)
{
    on_main([self = shared_from_this(), label = std::string(label), x, y] {
        auto* window = self->find(label);
        if (!window)
            return;
        auto* as_window = GTK_WINDOW(window->window);
        int current_x = 0, current_y = 0;
        gtk_window_get_position(as_window, &current_x, &current_y);
        bool const visible = gtk_widget_get_visible(window->window);
        // A hidden window is moved whatever position it reports, and before it is shown, so that
        // it is asked to appear in the right place. A visible one already there isn't moved again.
        if (!visible || current_x != x || current_y != y)
            gtk_window_move(as_window, x, y);
        // Mapping a window that does not accept the focus leaves the focus where it is.
        if (!visible)
            gtk_widget_show(window->window);
        // Asked again on every placement: a game that goes full screen is raised above it.
        if (auto* gdk_window = gtk_widget_get_window(window->window))
            gdk_window_raise(gdk_window);
    });
}

void ShellState::prepare_window(std::string_view label)
{
    on_main([self = shared_from_this(), label = std::string(label)] {
        auto* window = self->find(label);
        if (!window)
            return;
        // The wish is recorded even when it's too early to act on it, so the view can still be
        // added once the first window's page has drawn.
        window->page_wanted = true;
        if (self->first_frame_done)
            (void)add_view_if_wanted(*self, *window);
    });
}

void ShellState::set_ignore_mouse(std::string_view label, bool ignore)
{
    on_main([self = shared_from_this(), label = std::string(label), ignore] {
        auto* window = self->find(label);
        if (!window)
            return;
        if (!ignore) {
            // A null region removes the input shape, so the whole window takes the mouse again. It
            // is the opposite of the empty region below.
            gtk_widget_input_shape_combine_region(window->window, nullptr);
            return;
        }
        // An empty input shape: every click and movement goes to the window below.
        auto* empty = cairo_region_create();
        gtk_widget_input_shape_combine_region(window->window, empty);
        // GTK keeps its own copy of the region, so this one has to be released here.
        cairo_region_destroy(empty);
    });
}

// Hints are only ever added: passing false leaves an earlier hint in place.
void ShellState::add_window_hints(std::string_view label, bool no_activate, bool tool_window)
{
    on_main([self = shared_from_this(), label = std::string(label), no_activate, tool_window] {
        auto* window = self->find(label);
        if (!window)
            return;
        auto* as_window = GTK_WINDOW(window->window);
        // The first hint asks that the window never be given the focus, the second that showing it
        // doesn't move the focus.
        if (no_activate) {
            gtk_window_set_accept_focus(as_window, FALSE);
            gtk_window_set_focus_on_map(as_window, FALSE);
        }
        if (tool_window) {
            gtk_window_set_skip_taskbar_hint(as_window, TRUE);
            gtk_window_set_skip_pager_hint(as_window, TRUE);
            // The window manager reads the type when the window is first mapped; a utility window
            // floats above the others, also under a tiling window manager.
            if (!gtk_widget_get_mapped(window->window))
                gtk_window_set_type_hint(as_window, GDK_WINDOW_TYPE_HINT_UTILITY);
        }
    });
}

void ShellState::shape_to_drawing(std::string_view label, DrawnShape shape)
{
    on_main([self = shared_from_this(), label = std::string(label), shape] {
        if (auto* window = self->find(label))
            follow_drawing(*window, shape);
    });
}

// Gives 0 when the label is unknown, when the window isn't realized yet and so has no X window,
// and when the display isn't X11, as under Wayland.
std::uint64_t ShellState::native_window(std::string_view label) const
{
    auto* window = find(label);
    if (!window)
        return 0;
    auto* gdk_window = gtk_widget_get_window(window->window);
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window))
        return 0;
    return gdk_x11_window_get_xid(gdk_window);
}

void ShellState::exit(int code)
{
    on_main([self = shared_from_this(), code] {
        // Only the first call counts: exit(0) followed by exit(3) leaves the code at 0.
        if (!self->running.exchange(false))
            return;
        self->exit_code = code;
        // With no main loop running there is nothing to quit, and only the flag and the code
        // record the request.
        if (gtk_main_level() > 0)
            gtk_main_quit();
    });
}

// An installed handler decides alone, and nothing is closed here on its behalf. Without one, a
// request for a window other than "main" has no effect.
void ShellState::close_requested(WebWindow& window)
{
    if (hooks.on_window_event) {
        hooks.on_window_event(shared_from_this(), window.spec.label, WindowEvent::CloseRequested);
        return;
    }
    if (window.spec.label == "main")
        exit(0);
}

} // namespace detail

} // namespace shell
