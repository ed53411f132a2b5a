/*
 * Draws the program's mark at seven sizes and gives the set to GTK as the default window icon.
 */
#include "shell/window_icon.h"

#include "shell/program_mark.h"

#include <gtk/gtk.h>

#include <initializer_list>

namespace shell {

void set_default_window_icon()
{
    GList* icons = nullptr;
    for (int size : { 16, 24, 32, 48, 64, 128, 256 }) {
        cairo_surface_t* mark = draw_program_mark(size);
        // A size that yields no pixbuf is left out.
        if (GdkPixbuf* icon = gdk_pixbuf_get_from_surface(mark, 0, 0, size, size))
            icons = g_list_append(icons, icon);
        cairo_surface_destroy(mark);
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

} // namespace shell
