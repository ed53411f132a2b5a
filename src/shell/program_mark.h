#pragma once

#include <cairo.h>

namespace shell {

// The program's mark, `size` pixels square: the window icon, and the icons an install puts in the
// desktop's icon theme. The caller owns the surface. Any thread.
[[nodiscard]] cairo_surface_t* draw_program_mark(int size);

} // namespace shell
