// The floor of this stack for the start-up benchmark: one GTK window with one WebKitGTK view that
// loads a small static page from memory, and reports its first frame the way the program does.
// With "--sandbox" its web process runs in WebKit's bubblewrap sandbox, as the program's does, to
// tell what of the program's start is the sandbox's.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr char const* PAGE = R"(<!doctype html><html lang="en"><head><meta charset="UTF-8"><title>Floor</title>
<style>body{background:#09090c;color:#ededf2;font-family:system-ui,sans-serif}</style></head>
<body><div id="root"><h1>Vask</h1><p>A static page loaded from memory.</p></div></body></html>)";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    webkit_web_view_call_async_javascript_function(
        view, "return await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));",
        -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject*, GAsyncResult*, gpointer) {
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
        },
        nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc > 1 && std::strcmp(argv[1], "--sandbox") == 0)
        webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(view, PAGE, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
