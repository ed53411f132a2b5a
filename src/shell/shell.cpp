#include "shell/shell.h"

#include "platform/single_instance.h"
#include "shell/shell_state.h"

#include <glib-unix.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <memory>
#include <vector>

namespace shell {

namespace detail {

namespace {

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

// SIGTERM and SIGINT (a log-out, `kill`, Ctrl+C in a terminal) end the program as closing its
// main window does, so that file work under way finishes first and the process ends with 0.
gboolean on_stop_signal(gpointer data)
{
    auto& state = *static_cast<ShellState*>(data);
    if (auto* main = state.find("main"))
        state.close_requested(*main);
    else
        state.exit(0);
    return G_SOURCE_CONTINUE;
}

// The signal sources for as long as the shell's state lives.
class StopSignals {
public:
    explicit StopSignals(ShellState& state)
        : m_sources { g_unix_signal_add(SIGTERM, on_stop_signal, &state), g_unix_signal_add(SIGINT, on_stop_signal, &state) }
    { }
    StopSignals(StopSignals const&) = delete;
    StopSignals& operator=(StopSignals const&) = delete;
    ~StopSignals()
    {
        for (guint source : m_sources)
            g_source_remove(source);
    }

private:
    guint m_sources[2];
};

// For the start-up benchmark: a line on the standard output at each step it times or waits for.
void report_start(char const* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

using PagesLeft = std::shared_ptr<std::size_t>;

void count_loaded_page(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    if (--**static_cast<PagesLeft*>(data) == 0)
        report_start("pages-loaded");
    // Frees `data`.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(count_loaded_page), data);
}

// "pages-loaded" once each of these views has finished its next load.
void report_when_loaded(std::vector<WebKitWebView*> const& views)
{
    if (views.empty()) {
        report_start("pages-loaded");
        return;
    }
    auto const left = std::make_shared<std::size_t>(views.size());
    for (auto* view : views) {
        g_signal_connect_data(view, "load-changed", G_CALLBACK(count_loaded_page), new PagesLeft(left),
            [](gpointer data, GClosure*) { delete static_cast<PagesLeft*>(data); }, GConnectFlags {});
    }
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
                if (!self || !self->running)
                    return false;
                // Taken only once the main thread has shown the window: a start that reaches a
                // copy whose loop has just ended would otherwise end in nothing.
                auto handled = std::make_shared<std::promise<bool>>();
                auto answer = handled->get_future();
                self->post_to_main([self, handled, received = std::move(received)] {
                    bool const taken = self->running && self->hooks.on_second_instance;
                    if (taken)
                        self->hooks.on_second_instance(*self, received.args, received.working_folder);
                    handled->set_value(taken);
                });
                while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
                    if (!self->running)
                        return false;
                }
                return answer.get();
            });
        if (!acquired)
            return std::unexpected("single-instance guard: " + acquired.error());
        if (std::holds_alternative<platform::InstanceHandedOver>(*acquired))
            return 0;
        guard = std::move(std::get<std::unique_ptr<platform::InstanceGuard>>(*acquired));
    }

    // The overlay windows are placed over the game by screen position, which only X11 allows; the
    // game itself runs on X11 under Wine (XWayland on a Wayland desktop). Elsewhere GTK's own choice.
    gdk_set_allowed_backends("x11,*");
    // The window class by which desktops match the windows to the installed menu entry
    // (StartupWMClass), whatever the executable is called.
    g_set_prgname(state->config.identity.package_name.c_str());
    gdk_set_program_class(state->config.identity.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(std::string("cannot open a display"));
    // The pages are dark; what GTK draws for them itself (a drop-down's list, the file dialogs)
    // is drawn in its theme's dark variant to match.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    StopSignals const stop_signals(*state);

    // 2. Hotkey service, with no hotkey; its handler is called on the main thread.
    std::weak_ptr<ShellState> weak = state;
    state->hotkey_service
        = platform::make_hotkey_service([weak](platform::Hotkey const& hotkey, platform::HotkeyState s) {
              if (auto self = weak.lock()) {
                  self->post_to_main([self, hotkey, s] {
                      if (self->running && self->hooks.on_hotkey)
                          self->hooks.on_hotkey(*self, hotkey, s);
                  });
              }
          });

    // 3. One web context, ephemeral: the pages keep nothing between runs.
    state->context = webkit_web_context_new_ephemeral();
    // Every page comes from memory and none is ever navigated back to: no resource or page caches.
    webkit_web_context_set_cache_model(state->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The web process shows pictures from any HTTPS address: it runs in WebKit's bubblewrap
    // sandbox wherever the system has bubblewrap (WebKit cannot start its web process without it).
    if (g_file_test("/usr/bin/bwrap", G_FILE_TEST_IS_EXECUTABLE))
        webkit_web_context_set_sandbox_enabled(state->context, TRUE);
    register_asset_scheme(*state);
    if (!state->options.test_certificate.empty()) {
        GError* error = nullptr;
        if (auto* certificate = g_tls_certificate_new_from_file(state->options.test_certificate.c_str(), &error)) {
            webkit_web_context_allow_tls_certificate_for_host(state->context, certificate, "127.0.0.1");
            g_object_unref(certificate);
        } else {
            std::fprintf(stderr, "the test certificate is not used: %s\n", error->message);
            g_error_free(error);
        }
    }
    if (state->options.automation) {
        webkit_web_context_set_automation_allowed(state->context, TRUE);
        g_signal_connect(state->context, "automation-started", G_CALLBACK(on_automation_started), state.get());
    }

    // 4. The windows of the description, before the setup step. They share one web process, which
    // builds one page at a time: the first window's page loads at once. The others (the overlay's,
    // hidden until a game shows) exist from the start, but get their pages only when first shown,
    // and not before the first page has drawn its first frame.
    WebWindow* first = nullptr;
    for (auto const& spec : state->config.windows) {
        if (!spec.create)
            continue;
        auto* window = create_window(*state, spec, first == nullptr);
        if (!window)
            return std::unexpected("cannot create the window " + spec.label);
        if (first)
            continue;
        first = window;
        // Worked out while the first page's web process starts, and given to each view with its
        // page (give_font_stacks): begun beside GTK's start, the two threads slowed each other
        // down, and the web process started later by as much.
        start_font_stacks_check(*state);
        when_first_drawn(first->view, [weak = std::weak_ptr<ShellState>(state), first](bool drawn) {
            auto self = weak.lock();
            if (!self || !self->running || !first->view)
                return;
            bool const report = g_getenv("VASK_REPORT_FIRST_FRAME") != nullptr;
            if (drawn && report)
                report_start("first-frame");
            self->first_frame_done = true;
            // Those shown or asked for while the first page was drawing (a game already running at
            // start).
            std::vector<WebKitWebView*> others;
            for (auto& other : self->windows) {
                if (other.get() != first && add_view_if_wanted(*self, *other))
                    others.push_back(other->view);
            }
            // Their loads finish later, on the main loop: counted from here, none is missed.
            if (report)
                report_when_loaded(others);
        });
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
