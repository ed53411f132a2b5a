/*
 * Gathers the computer's services, the current user and process ids and the mod store's steps into
 * one PerfPlatform. Services are held by reference and must outlive it; the ids are copies.
 */
#include "perf/perf_platform.h"

namespace perf {

PerfPlatform system_perf_platform()
{
    return PerfPlatform {
        .displays = platform::system_display_modes(),
        .advanced_colour = platform::system_advanced_colour(),
        .colour = platform::system_colour_driver(),
        .processes = platform::system_process_list(),
        .user = platform::current_user_id(),
        .self = platform::current_process_id(),
        .windows = platform::system_window_owners(),
        .desktop_entries = platform::system_desktop_entries(),
        .environment = platform::process_environment(),
        .smooth_textures = system_smooth_textures(),
    };
}

} // namespace perf
