#include "manifest/font_stacks.h"
#include "platform/font_families.h"
#include "shell/shell_state.h"
#include "shell/window_icon.h"
#include "shell/window_size.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>

// One window of the description: a GTK window holding one web view, its own content manager
// with the bridge, and the guards on navigation and pop-ups.
namespace shell::detail {

namespace {

// The shell state a window of it was made with.
ShellState* state_of(GtkWidget* window)
{
    return static_cast<ShellState*>(g_object_get_data(G_OBJECT(window), "vask-state"));
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* window = static_cast<WebWindow*>(data);
    auto* state = state_of(window->window);
    state->close_requested(*window);
    // The window stays; the application decides whether the process ends.
    return TRUE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* window = static_cast<WebWindow*>(data);
    if (event->type == GDK_BUTTON_PRESS)
        window->last_press
            = { event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time };
    return FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        auto* request = webkit_navigation_action_get_request(action);
        char const* uri = webkit_uri_request_get_uri(request);
        std::string_view address = uri ? uri : "";
        // Our own pages only; "about:blank" is where a view starts before its first load.
        if (!is_own_origin(address) && address != "about:blank") {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

GtkWidget* refuse_popup(WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr;
}

gboolean on_focus(GtkWidget*, GdkEvent* event, gpointer data)
{
    auto* window = static_cast<WebWindow*>(data);
    auto* state = state_of(window->window);
    if (state->hooks.on_window_event)
        state->hooks.on_window_event(
            state->shared_from_this(), window->spec.label, event->focus_change.in ? WindowEvent::Focused : WindowEvent::Unfocused);
    return FALSE;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* window = static_cast<WebWindow*>(data);
    auto* state = state_of(window->window);
    handle_message(*state, *window, message, reply);
    return TRUE;
}

// The work area of the monitor a new window is centred on: as GTK centres it, the monitor under
// the pointer, else the primary one, else the first. Empty when the display names no monitor.
PixelSize work_area_for_new_window(GtkWidget* window)
{
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkMonitor* monitor = nullptr;
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
        if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
            gint x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            monitor = gdk_display_get_monitor_at_point(display, x, y);
        }
    }
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return {};
    GdkRectangle area {};
    gdk_monitor_get_workarea(monitor, &area);
    return { area.width, area.height };
}

// What waits for the first frame of a view: `then` runs once, with whether the frame was seen.
struct FirstFrameWait {
    std::function<void(bool drawn)> then;
    guint fallback = 0;

    void finish(bool drawn)
    {
        if (!then)
            return;
        if (fallback)
            g_source_remove(fallback);
        fallback = 0;
        auto run = std::move(then);
        then = nullptr;
        run(drawn);
    }
};

using SharedWait = std::shared_ptr<FirstFrameWait>;

void free_wait(gpointer data, GClosure* = nullptr)
{
    delete static_cast<SharedWait*>(data);
}

// A page whose view is not shown (a window minimised at once, on another workspace) draws no
// animation frame; what waits for its first frame goes ahead after this long.
constexpr guint FIRST_FRAME_FALLBACK_MS = 2000;

gboolean give_up_on_frame(gpointer data)
{
    auto const& wait = *static_cast<SharedWait*>(data);
    wait->fallback = 0;
    wait->finish(false);
    return G_SOURCE_REMOVE;
}

void frame_drawn(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<SharedWait> const wait(static_cast<SharedWait*>(data));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error))
        g_object_unref(value);
    bool const drawn = !error;
    g_clear_error(&error);
    (*wait)->finish(drawn);
}

void wait_for_frames(WebKitWebView* view, SharedWait const& wait)
{
    wait->fallback = g_timeout_add_full(G_PRIORITY_DEFAULT, FIRST_FRAME_FALLBACK_MS, give_up_on_frame,
        new SharedWait(wait), [](gpointer gone) { free_wait(gone); });
    webkit_web_view_call_async_javascript_function(view,
        "return await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));", -1,
        nullptr, nullptr, nullptr, nullptr, frame_drawn, new SharedWait(wait));
}

void wait_for_frame_after_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    wait_for_frames(view, *static_cast<SharedWait*>(data));
    // Frees `data`: this view's first load is the only one waited for.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(wait_for_frame_after_load), data);
}

} // namespace

void when_first_drawn(WebKitWebView* view, std::function<void(bool drawn)> then)
{
    auto wait = std::make_shared<FirstFrameWait>();
    wait->then = std::move(then);
    g_signal_connect_data(view, "load-changed", G_CALLBACK(wait_for_frame_after_load), new SharedWait(std::move(wait)),
        free_wait, GConnectFlags {});
}

void when_next_drawn(WebKitWebView* view, std::function<void(bool drawn)> then)
{
    if (webkit_web_view_is_loading(view)) {
        when_first_drawn(view, std::move(then));
        return;
    }
    auto wait = std::make_shared<FirstFrameWait>();
    wait->then = std::move(then);
    wait_for_frames(view, wait);
}

namespace {

void load_page(WebWindow& window)
{
    std::string const address = "vask://localhost/" + window.spec.url;
    webkit_web_view_load_uri(window.view, address.c_str());
}

WebKitHardwareAccelerationPolicy policy_for(bool composed)
{
    return composed ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

void set_composed(WebWindow const& window, bool composed)
{
    if (window.view)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(window.view), policy_for(composed));
}

// The first time a page gets its compositor, the compositor's start takes the better part of a
// second (about 0.9 s on a busy machine, bench/panel_first_show.py), and the window shows nothing
// meanwhile: an overlay window's first show came that late after the game or the hotkey asked for
// it. That first picture is drawn without it (about 0.1 s), and the compositor takes over once it
// is on the screen; the window keeps showing it until the compositor's own is ready.
void compose_after_first_picture(WebWindow& window)
{
    if (!window.view)
        return;
    when_next_drawn(window.view, [&window](bool) {
        if (!window.view || !window.window || !gtk_widget_get_visible(window.window))
            return;
        set_composed(window, true);
        window.composed_once = true;
    });
}

// A transparent window's compositor (a GL context, its thread and buffers: about 6 MB of the web
// process each) is made when the window is about to show and let go once it is hidden: the
// overlay windows stay hidden while no game is in front, most of the program's life. Switched on
// "show", before the window is mapped, the page's picture there is already composed, once the
// page has had a compositor before (see compose_after_first_picture).
void compose_while_shown(WebWindow& window)
{
    g_signal_connect(window.window, "show", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto& shown = *static_cast<WebWindow*>(data);
        if (shown.composed_once)
            set_composed(shown, true);
        else
            compose_after_first_picture(shown);
    }),
        &window);
    g_signal_connect(window.window, "hide", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        set_composed(*static_cast<WebWindow*>(data), false);
    }),
        &window);
}

// A window made without a view is one that stays hidden until something shows it: the overlay's,
// until a game is in front, which on most runs never happens. Its page (a whole page of the web
// process, about 6 MB each) is made when it first shows, or earlier when asked for
// (prepare_window); one wanted before the first window has drawn waits for that (see run_shell),
// since the web process builds one page at a time.
void view_at_first_show(WebWindow& window)
{
    g_signal_connect(window.window, "show", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
        auto* state = state_of(widget);
        if (state && state->first_frame_done)
            add_view_if_wanted(*state, *static_cast<WebWindow*>(data));
    }),
        &window);
}

constexpr std::chrono::milliseconds FONT_CHECK_WAIT { 100 };

// The pages the user script and the font stacks sheet are for.
constexpr char const* OWN_PAGES[] = { "vask://localhost/*", nullptr };

// The window's web view, with its own content manager and the bridge; `related` is the first
// window's view, whose web process the others share (null for the first).
GdkRGBA gdk_colour(manifest::Rgba const& colour)
{
    return { colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0 };
}

WebKitWebView* make_view(ShellState& state, WebWindow& window, WebKitWebView* related)
{
    auto const& spec = window.spec;
    // One content manager per view: the bridge learns which view (and so which window) sent a
    // message from the manager that received it, never from the page.
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    std::string script(state.config.assets ? state.config.assets->injected_script : std::string_view {});
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, OWN_PAGES, nullptr);
    webkit_user_content_manager_add_script(manager, user_script);
    webkit_user_script_unref(user_script);
    g_signal_connect(manager, "script-message-with-reply-received::vask", G_CALLBACK(on_script_message), &window);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "vask", nullptr);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, state.options.developer_tools);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_html5_local_storage(settings, FALSE);
    webkit_settings_set_enable_html5_database(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // The pages are light; a GL compositor for each of the three views cost about 180 MB of the
    // program's memory (PSS) and start-up time, measured by bench/startup_memory.py. A transparent
    // view needs it all the same: painted without it, WebKit lays each update over the view's last
    // picture, so a part that turns transparent (a crosshair's old arms) or translucent (the panel's
    // card behind new text) keeps showing what was there before. It has one only while its window
    // shows, from its first picture on (see compose_while_shown).
    webkit_settings_set_hardware_acceleration_policy(settings, policy_for(false));

    // "related-view" puts all three pages into one web process.
    gboolean automated = state.options.automation ? TRUE : FALSE;
    auto* view = related
        // A related view takes the context and the automation flag of the first view.
        ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", manager,
            "settings", settings, nullptr))
        : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.context, "user-content-manager",
            manager, "settings", settings, "is-controlled-by-automation", automated, nullptr));
    g_object_unref(manager);
    g_object_unref(settings);

    if (spec.transparent) {
        GdkRGBA clear { 0, 0, 0, 0 };
        webkit_web_view_set_background_color(view, &clear);
    } else if (spec.background_color) {
        auto const rgba = gdk_colour(*spec.background_color);
        webkit_web_view_set_background_color(view, &rgba);
    }
    // A new page has heard of no event yet.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_STARTED)
            static_cast<WebWindow*>(data)->listened.clear();
    }),
        &window);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &window);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
    g_signal_connect(view, "create", G_CALLBACK(refuse_popup), &window);
    return view;
}

// A window with a colour of its own is that colour from the moment it maps: GTK would paint its
// theme's window background (light by default) there until the page's first picture comes, 0.2 to
// 0.5 s of every start, and before GTK draws at all the X server shows whatever lay beneath. The
// colour is both GTK's background of the window and the X window's own, which the server fills
// in as it maps.
void paint_background(GtkWidget* window, manifest::Rgba const& colour)
{
    auto* rgba = new GdkRGBA(gdk_colour(colour));
    g_signal_connect_data(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
        // Deprecated for drawing, which GTK does itself from the style below; it still sets the X
        // window's background, which nothing else here does.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_set_background_rgba(gtk_widget_get_window(widget), static_cast<GdkRGBA const*>(data));
        G_GNUC_END_IGNORE_DEPRECATIONS
    }),
        rgba, [](gpointer data, GClosure*) { delete static_cast<GdkRGBA*>(data); }, GConnectFlags {});

    // The alpha in thousandths, written out by hand: a printed fraction would follow the locale's
    // decimal sign, which GTK's style parser does not read.
    unsigned const alpha = (colour.alpha * 1000u + 127u) / 255u;
    char css[96];
    std::snprintf(css, sizeof css, "window { background-color: rgba(%u, %u, %u, %u.%03u); }", unsigned(colour.red),
        unsigned(colour.green), unsigned(colour.blue), alpha / 1000u, alpha % 1000u);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(
        gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

void put_view_in_window(WebWindow& window)
{
    gtk_container_add(GTK_CONTAINER(window.window), GTK_WIDGET(window.view));
    // WebDriver closes a browsing context through the view; the window goes with it.
    g_signal_connect_swapped(window.view, "close", G_CALLBACK(gtk_widget_destroy), window.window);
}

} // namespace

WebWindow* create_window(ShellState& state, manifest::WindowSpec const& spec, bool with_view)
{
    auto owned = std::make_unique<WebWindow>();
    auto* window = owned.get();
    window->spec = spec;
    // The view is made and its page asked for before the rest of its window: making the first
    // view starts the web process, the longest step of a start, which then runs beside the rest.
    if (with_view) {
        window->view = make_view(state, *window, nullptr);
        load_page(*window);
    }
    // The program's icon, which every window takes from its start: drawn once the first page's
    // web process is on its way, not before.
    if (state.windows.empty())
        set_default_window_icon();

    GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window->window = gtk_window;
    g_object_set_data(G_OBJECT(gtk_window), "vask-state", &state);
    auto* as_window = GTK_WINDOW(gtk_window);
    gtk_window_set_title(as_window, spec.title.c_str());
    // A resizable window starts no larger than the screen it opens on (a 1280 × 800 window has no
    // room on a 1366 × 768 laptop); a fixed one keeps the size its page is drawn for.
    auto const size = spec.resizable ? first_window_size(spec, work_area_for_new_window(gtk_window))
                                     : PixelSize { static_cast<int>(spec.width), static_cast<int>(spec.height) };
    gtk_window_set_default_size(as_window, size.width, size.height);
    gtk_window_set_resizable(as_window, spec.resizable);
    if (!spec.resizable)
        gtk_widget_set_size_request(gtk_window, static_cast<int>(spec.width), static_cast<int>(spec.height));
    if (spec.min_size || spec.max_size) {
        GdkGeometry geometry {};
        int hints = 0;
        if (spec.min_size) {
            geometry.min_width = static_cast<int>(spec.min_size->width);
            geometry.min_height = static_cast<int>(spec.min_size->height);
            hints |= GDK_HINT_MIN_SIZE;
        }
        if (spec.max_size) {
            geometry.max_width = static_cast<int>(spec.max_size->width);
            geometry.max_height = static_cast<int>(spec.max_size->height);
            hints |= GDK_HINT_MAX_SIZE;
        }
        gtk_window_set_geometry_hints(as_window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    }
    if (spec.center)
        gtk_window_set_position(as_window, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(as_window, spec.decorations);
    gtk_window_set_keep_above(as_window, spec.always_on_top);
    gtk_window_set_keep_below(as_window, spec.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(as_window, spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(as_window, spec.skip_taskbar);
    gtk_window_set_focus_on_map(as_window, spec.focus);
    gtk_window_set_accept_focus(as_window, spec.focusable);
    gtk_window_set_deletable(as_window, spec.closable);
    if (spec.visible_on_all_workspaces)
        gtk_window_stick(as_window);
    if (spec.maximized)
        gtk_window_maximize(as_window);
    if (spec.fullscreen)
        gtk_window_fullscreen(as_window);
    if (spec.background_color && !spec.transparent)
        paint_background(gtk_window, *spec.background_color);
    if (spec.transparent) {
        compose_while_shown(*window);
        GdkScreen* screen = gtk_widget_get_screen(gtk_window);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(gtk_window, visual);
        gtk_widget_set_app_paintable(gtk_window, TRUE);
    }
    if (window->view)
        put_view_in_window(*window);
    else
        view_at_first_show(*window);
    g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete_event), window);
    g_signal_connect(gtk_window, "focus-in-event", G_CALLBACK(on_focus), window);
    g_signal_connect(gtk_window, "focus-out-event", G_CALLBACK(on_focus), window);
    g_signal_connect(gtk_window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
        auto* gone = static_cast<WebWindow*>(data);
        auto* owner = state_of(widget);
        gone->window = nullptr;
        gone->view = nullptr;
        // Without its main window the application has nothing left to show.
        if (gone->spec.label == "main")
            owner->exit(0);
    }),
        window);

    if (spec.visible) {
        gtk_widget_show_all(gtk_window);
    } else {
        // Hidden windows still exist (with a native window) for the overlay logic to place and show.
        if (window->view)
            gtk_widget_show(GTK_WIDGET(window->view));
        gtk_widget_realize(gtk_window);
    }
    state.windows.push_back(std::move(owned));
    return window;
}

bool add_view_if_wanted(ShellState& state, WebWindow& window)
{
    if (!window.window || window.view || !(gtk_widget_get_visible(window.window) || window.page_wanted))
        return false;
    // The first window's view, whose web process the others share.
    WebKitWebView* related = nullptr;
    for (auto const& other : state.windows) {
        if (other.get() != &window && other->view) {
            related = other->view;
            break;
        }
    }
    if (!related)
        return false;
    window.view = make_view(state, window, related);
    put_view_in_window(window);
    gtk_widget_show(GTK_WIDGET(window.view));
    load_page(window);
    // Made as its window shows: the window's "show" came before there was a view to compose.
    if (window.spec.transparent && gtk_widget_get_visible(window.window))
        compose_after_first_picture(window);
    return true;
}

// The pages' font stacks name the Windows faces first; here each one missing costs WebKit a failed
// font lookup for every size and weight a page shows (see manifest/font_stacks.h). Reading the
// font configuration takes 5-8 ms; the first page is asked for some 100 ms later.
void start_font_stacks_check(ShellState& state)
{
    state.font_check_started = std::chrono::steady_clock::now();
    state.font_stacks_style = std::async(std::launch::async, [assets = state.config.assets] {
        return assets ? manifest::stacks_without_missing(manifest::font_stacks(*assets), platform::has_font_family)
                      : std::string();
    }).share();
}

void give_font_stacks(ShellState& state, WebWindow& window)
{
    auto const& fonts = state.font_stacks_style;
    if (window.font_stacks_given || !window.view || !fonts.valid())
        return;
    // The sheet only saves time, so a font configuration slow to read (fonts never scanned
    // before) is not waited for: that page keeps the theme's stacks.
    if (fonts.wait_until(state.font_check_started + FONT_CHECK_WAIT) != std::future_status::ready)
        return;
    window.font_stacks_given = true;
    if (fonts.get().empty())
        return;
    // An author sheet outside any layer: it overrides the theme's stacks, which sit in a layer.
    // Added before the page's answer is given, it reaches the web process before the page does.
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        fonts.get().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_AUTHOR, OWN_PAGES, nullptr);
    webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(window.view), sheet);
    webkit_user_style_sheet_unref(sheet);
}

} // namespace shell::detail
