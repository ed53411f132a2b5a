#include "shell/program_mark.h"

#include <cmath>

namespace shell {

// The mark of the front end's sidebar: a white "V" on a rounded tile of the accent colour. The
// "V" is drawn in a 16-unit box that takes 14/26 of the tile, as the sidebar draws it.
cairo_surface_t* draw_program_mark(int size)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    double const s = size;
    double const radius = s * 6.0 / 26.0;
    cairo_new_sub_path(cr);
    cairo_arc(cr, s - radius, radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, s - radius, s - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, radius, s - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0x8B / 255.0, 0x5C / 255.0, 0xF6 / 255.0);
    cairo_fill(cr);

    double const unit = s * 14.0 / 26.0 / 16.0;
    double const offset = s * 6.0 / 26.0;
    cairo_move_to(cr, offset + 3 * unit, offset + 3.5 * unit);
    cairo_line_to(cr, offset + 8 * unit, offset + 12.5 * unit);
    cairo_line_to(cr, offset + 13 * unit, offset + 3.5 * unit);
    cairo_set_line_width(cr, 2.2 * unit);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return surface;
}

} // namespace shell
