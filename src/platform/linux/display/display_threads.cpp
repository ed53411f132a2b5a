/*
 * Runs XInitThreads at most once per process, whichever thread calls first.
 */
#include "platform/display_threads.h"

#include <X11/Xlib.h>

namespace platform {

void prepare_display_threads()
{
    static bool const ready = XInitThreads() != 0;
    (void)ready;
}

} // namespace platform
