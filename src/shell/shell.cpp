#include "shell/shell.h"

#include "manifest/assets.h"
#include "platform/single_instance.h"
#include "shell/shell_state.h"

#include <gdk/gdkx.h>
#include <libsoup/soup.h>

#include <cstdio>

namespace shell {

namespace detail {

namespace {

struct Posted {
    std::function<void()> work;
};

gboolean run_posted(gpointer data)
{
    static_cast<Posted*>(data)->work();
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<Posted*>(data); }

} // namespace

void ShellState::post_to_main(std::function<void()> work)
{
    // The idle source owns the closure and frees it even when it never runs.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new Posted { std::move(work) }, free_posted);
}

void ShellState::on_main(std::function<void()> work)
{
    if (g_main_context_is_owner(g_main_context_default()))
        work();
    else
        post_to_main(std::move(work));
}

WebWindow* ShellState::find(std::string_view label) const
{
    for (auto const& window : windows) {
        if (window->window && window->spec.label == label)
            return window.get();
    }
    return nullptr;
}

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
    on_main([self = shared_from_this(), event = std::string(event), payload = std::move(payload)] {
        self->deliver_event(event, payload);
    });
}

void ShellState::deliver_event(std::string const& event, std::string const& payload, WebWindow const* only)
{
    if (!running)
        return;
    // The event and its payload travel as arguments; the function text never changes.
    static constexpr char const* BODY
        = "return window.__VASK_DISPATCH__ ? window.__VASK_DISPATCH__(event, payload) : false;";
    for (auto const& window : windows) {
        if ((only && window.get() != only) || !window->window)
            continue;
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert(&arguments, "event", "s", event.c_str());
        g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
        webkit_web_view_call_async_javascript_function(window->view, BODY, -1, g_variant_dict_end(&arguments),
            nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

#define VASK_WINDOW_ACTION(name, body)                                                                     \
    void ShellState::name(std::string_view label)                                                          \
    {                                                                                                      \
        on_main([self = shared_from_this(), label = std::string(label)] {                                  \
            if (auto* window = self->find(label))                                                          \
                body;                                                                                      \
        });                                                                                                \
    }

VASK_WINDOW_ACTION(show_window, gtk_widget_show_all(window->window))
VASK_WINDOW_ACTION(hide_window, gtk_widget_hide(window->window))
VASK_WINDOW_ACTION(unminimize_window, gtk_window_deiconify(GTK_WINDOW(window->window)))
VASK_WINDOW_ACTION(focus_window, gtk_window_present(GTK_WINDOW(window->window)))
#undef VASK_WINDOW_ACTION

void ShellState::set_ignore_mouse(std::string_view label, bool ignore)
{
    on_main([self = shared_from_this(), label = std::string(label), ignore] {
        auto* window = self->find(label);
        if (!window)
            return;
        if (!ignore) {
            gtk_widget_input_shape_combine_region(window->window, nullptr);
            return;
        }
        // An empty input shape: every click and movement goes to the window below.
        auto* empty = cairo_region_create();
        gtk_widget_input_shape_combine_region(window->window, empty);
        cairo_region_destroy(empty);
    });
}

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
        if (!self->running.exchange(false))
            return;
        self->exit_code = code;
        if (gtk_main_level() > 0)
            gtk_main_quit();
    });
}

void ShellState::close_requested(WebWindow& window)
{
    if (hooks.on_window_event) {
        hooks.on_window_event(*this, window.spec.label, WindowEvent::CloseRequested);
        return;
    }
    if (window.spec.label == "main")
        exit(0);
}

namespace {

// ---- the "vask" scheme ------------------------------------------------------------------------

void finish_with_error(WebKitURISchemeRequest* request, int code, char const* message)
{
    GError* error = g_error_new_literal(g_quark_from_static_string("vask-scheme"), code, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data)
{
    auto& state = *static_cast<ShellState*>(data);
    std::string address = webkit_uri_scheme_request_get_uri(request);
    if (!is_own_origin(address) || !state.config.assets) {
        finish_with_error(request, 404, "Not found");
        return;
    }
    auto const& table = *state.config.assets;
    auto path = manifest::request_path(address);
    auto const* file = manifest::resolve_asset(table, path);
    if (!file) {
        finish_with_error(request, 404, "Not found");
        return;
    }
    auto bytes = manifest::decompress(*file);
    if (!bytes) {
        finish_with_error(request, 500, bytes.error().c_str());
        return;
    }
    auto size = bytes->size();
    auto* held = new std::string(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    g_bytes_unref(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    auto type = std::string(manifest::content_type(file->path));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    if (type == "text/html") {
        auto policy = manifest::page_policy(state.config.content_security_policy, table, file->path);
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// ---- windows and their web views --------------------------------------------------------------

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* window = static_cast<WebWindow*>(data);
    auto* state = static_cast<ShellState*>(g_object_get_data(G_OBJECT(window->window), "vask-state"));
    state->close_requested(*window);
    // The window stays; the application decides whether the process ends.
    return TRUE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* window = static_cast<WebWindow*>(data);
    if (event->type == GDK_BUTTON_PRESS)
        window->last_press = { event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
            event->time };
    return FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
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

GtkWidget* refuse_popup(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_focus(GtkWidget*, GdkEvent* event, gpointer data)
{
    auto* window = static_cast<WebWindow*>(data);
    auto* state = static_cast<ShellState*>(g_object_get_data(G_OBJECT(window->window), "vask-state"));
    if (state->hooks.on_window_event)
        state->hooks.on_window_event(*state, window->spec.label,
            event->focus_change.in ? WindowEvent::Focused : WindowEvent::Unfocused);
    return FALSE;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* window = static_cast<WebWindow*>(data);
    auto* state = static_cast<ShellState*>(g_object_get_data(G_OBJECT(window->window), "vask-state"));
    handle_message(*state, *window, message, reply);
    return TRUE;
}

// For the start-up benchmark: with VASK_REPORT_FIRST_FRAME set, "first-frame" is written to the
// standard output once the main view has loaded and painted two animation frames.
void report_first_frame(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(report_first_frame), nullptr);
    webkit_web_view_call_async_javascript_function(view,
        "return await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));", -1,
        nullptr, nullptr, nullptr, nullptr,
        [](GObject*, GAsyncResult*, gpointer) {
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
        },
        nullptr);
}

WebWindow* create_window(ShellState& state, manifest::WindowSpec const& spec, WebKitWebView* related)
{
    auto owned = std::make_unique<WebWindow>();
    auto* window = owned.get();
    window->spec = spec;

    // One content manager per view: the bridge learns which view (and so which window) sent a
    // message from the manager that received it, never from the page.
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    char const* allow[] = { "vask://localhost/*", nullptr };
    std::string script(state.config.assets ? state.config.assets->injected_script : std::string_view {});
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, user_script);
    webkit_user_script_unref(user_script);
    g_signal_connect(manager, "script-message-with-reply-received::vask", G_CALLBACK(on_script_message), window);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "vask", nullptr);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, state.options.developer_tools);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_html5_local_storage(settings, FALSE);
    webkit_settings_set_enable_html5_database(settings, FALSE);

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
    window->view = view;

    GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window->window = gtk_window;
    g_object_set_data(G_OBJECT(gtk_window), "vask-state", &state);
    auto* as_window = GTK_WINDOW(gtk_window);
    gtk_window_set_title(as_window, spec.title.c_str());
    gtk_window_set_default_size(as_window, static_cast<int>(spec.width), static_cast<int>(spec.height));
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
    if (spec.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(gtk_window);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(gtk_window, visual);
        gtk_widget_set_app_paintable(gtk_window, TRUE);
        GdkRGBA clear { 0, 0, 0, 0 };
        webkit_web_view_set_background_color(view, &clear);
    } else if (spec.background_color) {
        auto const& colour = *spec.background_color;
        GdkRGBA rgba { colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0 };
        webkit_web_view_set_background_color(view, &rgba);
    }

    gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(view));
    g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete_event), window);
    g_signal_connect(gtk_window, "focus-in-event", G_CALLBACK(on_focus), window);
    g_signal_connect(gtk_window, "focus-out-event", G_CALLBACK(on_focus), window);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), window);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), window);
    g_signal_connect(view, "create", G_CALLBACK(refuse_popup), window);
    // WebDriver closes a browsing context through the view; the window goes with it.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), gtk_window);
    g_signal_connect(gtk_window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
        auto* gone = static_cast<WebWindow*>(data);
        auto* owner = static_cast<ShellState*>(g_object_get_data(G_OBJECT(widget), "vask-state"));
        gone->window = nullptr;
        gone->view = nullptr;
        // Without its main window the application has nothing left to show.
        if (gone->spec.label == "main")
            owner->exit(0);
    }), window);

    if (spec.label == "main" && g_getenv("VASK_REPORT_FIRST_FRAME"))
        g_signal_connect(view, "load-changed", G_CALLBACK(report_first_frame), nullptr);

    std::string address = "vask://localhost/" + spec.url;
    webkit_web_view_load_uri(view, address.c_str());
    if (spec.visible) {
        gtk_widget_show_all(gtk_window);
    } else {
        // Hidden windows still exist (with a native window) for the overlay logic to place and show.
        gtk_widget_show(GTK_WIDGET(view));
        gtk_widget_realize(gtk_window);
    }
    state.windows.push_back(std::move(owned));
    return window;
}

// ---- WebDriver ------------------------------------------------------------------------------

WebKitWebView* automation_view(WebKitAutomationSession*, gpointer data)
{
    auto& state = *static_cast<ShellState*>(data);
    auto* main = state.find("main");
    return main ? main->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data)
{
    auto& state = *static_cast<ShellState*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, state.config.identity.product_name.c_str());
    auto const& version = state.config.identity.version;
    webkit_application_info_set_version(info, static_cast<guint64>(version.major), static_cast<guint64>(version.minor),
        static_cast<guint64>(version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), data);
}

} // namespace

} // namespace detail

std::expected<int, std::string> run_shell(manifest::AppConfig const& config, ShellHooks hooks, ShellOptions options)
{
    using namespace detail;
    auto state = std::make_shared<ShellState>(config, std::move(hooks), std::move(options));

    // 1. Single-instance guard: before any window, so that a second start shows nothing.
    std::unique_ptr<platform::InstanceGuard> guard;
    if (!state->options.instance_key.empty()) {
        platform::InstanceMessage message { state->options.working_folder, state->options.args };
        std::weak_ptr<ShellState> weak = state;
        auto acquired = platform::acquire_single_instance(
            state->options.instance_key, message, [weak](platform::InstanceMessage received) {
                auto self = weak.lock();
                if (!self)
                    return;
                self->post_to_main([self, received = std::move(received)] {
                    if (self->running && self->hooks.on_second_instance)
                        self->hooks.on_second_instance(*self, received.args, received.working_folder);
                });
            });
        if (!acquired)
            return std::unexpected("single-instance guard: " + acquired.error());
        if (std::holds_alternative<platform::InstanceHandedOver>(*acquired))
            return 0;
        guard = std::move(std::get<std::unique_ptr<platform::InstanceGuard>>(*acquired));
    }

    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(std::string("cannot open a display"));

    // 2. Hotkey service, with no hotkey; its handler is called on the main thread.
    std::weak_ptr<ShellState> weak = state;
    state->hotkey_service = platform::make_hotkey_service([weak](platform::Hotkey const& hotkey, platform::HotkeyState s) {
        if (auto self = weak.lock()) {
            self->post_to_main([self, hotkey, s] {
                if (self->running && self->hooks.on_hotkey)
                    self->hooks.on_hotkey(*self, hotkey, s);
            });
        }
    });

    // 3. One web context, ephemeral: the pages keep nothing between runs.
    state->context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(state->context, "vask", serve_asset, state.get(), nullptr);
    auto* security = webkit_web_context_get_security_manager(state->context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "vask");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vask");
    if (state->options.automation) {
        webkit_web_context_set_automation_allowed(state->context, TRUE);
        g_signal_connect(state->context, "automation-started", G_CALLBACK(on_automation_started), state.get());
    }

    // 4. The windows of the description, before the setup step.
    WebKitWebView* first = nullptr;
    for (auto const& spec : state->config.windows) {
        if (!spec.create)
            continue;
        auto* window = create_window(*state, spec, first);
        if (!window)
            return std::unexpected("cannot create the window " + spec.label);
        if (!first)
            first = window->view;
    }

    // 5. The setup step, once.
    if (state->hooks.setup)
        state->hooks.setup(*state);

    if (state->running)
        gtk_main();
    state->running = false;
    state->hotkey_service.reset();
    for (auto& window : state->windows) {
        if (window->window)
            gtk_widget_destroy(window->window);
    }
    return state->exit_code;
}

} // namespace shell
