#include "app/run.h"

#include "app/windowed.h"

#include <string>
#include <vector>

namespace app {

int run(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    // FIXME: the command-line modes come before the windowed start, and the dispatcher replaces
    // the handler that answers every command as unknown.
    return run_windowed(args, unknown_command_handler());
}

} // namespace app
