#include "app/run.h"

#include "app/second_instance.h"

#include "app/command_context.h"
#include "app/command_table.h"
#include "app/modes.h"
#include "app/session_watcher.h"
#include "app/windowed.h"
#include "client/uri_handler.h"
#include "core/file_change.h"
#include "core/records.h"
#include "platform/display_threads.h"
#include "platform/update_installer.h"
#include "platform/web_process_settings.h"

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace app {

int run(int argc, char** argv)
{
    // Every thread that allocates would otherwise get a malloc arena of its own (up to eight per
    // processor), each keeping its freed pages and a spare top. The program's threads mostly wait
    // on the network or the disk, so two arenas serve them without contention worth the memory.
    mallopt(M_ARENA_MAX, 2);
    // Left to itself, the C library raises the size from which a block gets a mapping of its own
    // to that of every larger block freed (a decoded picture, a reply), and keeps a free heap top
    // of up to twice that: after a burst of pictures, megabytes stayed with the process unused.
    // Fixed, such blocks go back to the system when freed; none is made often enough here for the
    // mapping to cost. (In the web process, which draws into fresh buffers at every repaint, the
    // same setting cost CPU at rest; WebKit's processes get settings of their own, below.)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    auto const args = collect_args(argc, argv);
    // A change of several files that a killed run had committed is finished before anything reads
    // them, whichever way the program starts. What could not be finished is said here for the
    // command-line modes, and in the window (the `status` reply) for a windowed start.
    for (auto const& problem : core::finish_cut_off_changes())
        std::fprintf(stderr, "%s\n", problem.c_str());
    auto const choice = choose_mode(args);
    if (choice.mode != Mode::WatchSession && choice.mode != Mode::Uri)
        client::adopt_registry_file();
    if (choice.mode == Mode::Windowed)
        return run_windowed_start(args);
    auto steps = system_mode_steps();
    steps.show_in_window = [program = args.empty() ? std::string("vask") : args.front()](std::string const& message) {
        (void)run_windowed_start({ program, std::string(LAUNCH_FAILED_ARGUMENT), message });
    };
    return run_mode(choice, steps);
}

int run_windowed_start(std::vector<std::string> const& args)
{
    platform::tune_web_processes();
    platform::prepare_display_threads();

    // Another program may have taken the game's links since the last run; the user asked for them.
    if (core::load_settings().handlerWanted && !client::protocol_registered())
        (void)client::register_protocol();

    // Detached for the life of the process; when another copy already watches, it ends at once.
    std::thread([deps = system_watcher_deps()] { session::watch_session_in_background(deps); }).detach();

    install_command_context(std::make_shared<CommandContext const>(system_command_context(args)));
    return run_windowed(args, handle_invoke);
}

} // namespace app
