#include "shell/shell_state.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

// A see-through window's X bounding shape, kept equal to what its page draws. Without a
// compositing manager an X server shows a transparent pixel of a 32-bit window as black: only the
// shape makes the window's empty parts show what lies beneath. With one, the shape follows every
// pixel drawn, so nothing changes on screen.
namespace shell::detail {

namespace {

constexpr char const* WEB_WINDOW_KEY = "vask-web-window";

WebWindow* web_window_of(GtkWidget* widget)
{
    return static_cast<WebWindow*>(g_object_get_data(G_OBJECT(widget), WEB_WINDOW_KEY));
}

// GDK is kept out of this on purpose: a shape set through GDK also clips GDK's own drawing, and a
// window shaped to nothing would then never draw again to tell us its new content.
void set_bounding_shape(GtkWidget* window, std::vector<ShapeRect> const& rects)
{
    auto* gdk_window = gtk_widget_get_window(window);
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window))
        return;
    std::vector<XRectangle> x_rects;
    x_rects.reserve(rects.size());
    for (auto const& rect : rects)
        x_rects.push_back({ static_cast<short>(rect.x), static_cast<short>(rect.y),
            static_cast<unsigned short>(rect.width), static_cast<unsigned short>(rect.height) });
    auto* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk_window));
    XShapeCombineRectangles(display, GDK_WINDOW_XID(gdk_window), ShapeBounding, 0, 0, x_rects.data(),
        static_cast<int>(x_rects.size()), ShapeSet, YXBanded);
}

void apply_shape(WebWindow& window, std::vector<ShapeRect> rects)
{
    if (window.applied_shape == rects)
        return;
    set_bounding_shape(window.window, rects);
    window.applied_shape = std::move(rects);
}

// What the page shows now, drawn by the web view into an image of the window's device pixels.
std::vector<ShapeRect> drawn_rects(WebWindow const& window)
{
    GtkAllocation allocation {};
    gtk_widget_get_allocation(GTK_WIDGET(window.view), &allocation);
    int const scale = gtk_widget_get_scale_factor(window.window);
    int const width = allocation.width * scale;
    int const height = allocation.height * scale;
    if (width <= 0 || height <= 0)
        return {};
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_set_device_scale(surface, scale, scale);
    auto* cr = cairo_create(surface);
    gtk_widget_draw(GTK_WIDGET(window.view), cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    bool const composited = gdk_screen_is_composited(gtk_widget_get_screen(window.window));
    // With a compositing manager faint pixels blend as they should, so all of them are kept.
    auto const least = composited ? least_alpha(DrawnShape::Ink) : least_alpha(*window.shape);
    std::vector<ShapeRect> rects;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        auto const* pixels = reinterpret_cast<std::uint32_t const*>(cairo_image_surface_get_data(surface));
        int const stride = cairo_image_surface_get_stride(surface) / 4;
        rects = shape_rects({ pixels, static_cast<std::size_t>(stride) * height }, width, height, stride, least);
    }
    cairo_surface_destroy(surface);
    return rects;
}

gboolean reshape_now(gpointer data)
{
    auto* window = static_cast<WebWindow*>(data);
    window->reshape_source = 0;
    if (window->window && window->view && gtk_widget_get_mapped(window->window))
        apply_shape(*window, drawn_rects(*window));
    return G_SOURCE_REMOVE;
}

// Once per round of redraws, after GTK has finished painting them.
void schedule_reshape(WebWindow& window)
{
    if (window.reshape_source == 0)
        window.reshape_source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, reshape_now, &window, nullptr);
}

gboolean on_drawn(GtkWidget* widget, cairo_t*, gpointer)
{
    if (auto* window = web_window_of(widget))
        schedule_reshape(*window);
    return FALSE;
}

void on_composited_changed(GdkScreen*, gpointer widget)
{
    if (auto* window = web_window_of(static_cast<GtkWidget*>(widget)))
        schedule_reshape(*window);
}

void on_destroyed(GtkWidget* widget, gpointer)
{
    if (auto* window = web_window_of(widget); window && window->reshape_source) {
        g_source_remove(window->reshape_source);
        window->reshape_source = 0;
    }
}

} // namespace

void follow_drawing(WebWindow& window, DrawnShape shape)
{
    bool const first = !window.shape;
    window.shape = shape;
    if (!first) {
        schedule_reshape(window);
        return;
    }
    auto* widget = window.window;
    g_object_set_data(G_OBJECT(widget), WEB_WINDOW_KEY, &window);
    g_signal_connect_after(widget, "draw", G_CALLBACK(on_drawn), nullptr);
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroyed), nullptr);
    // Tied to the window, so the handler goes when the window does.
    g_signal_connect_object(gtk_widget_get_screen(widget), "composited-changed", G_CALLBACK(on_composited_changed),
        widget, G_CONNECT_DEFAULT);
    if (gtk_widget_get_mapped(widget))
        schedule_reshape(window);
    else
        apply_shape(window, {});
}

} // namespace shell::detail
