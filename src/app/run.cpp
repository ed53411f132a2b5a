#include "app/run.h"

#include "app/command_context.h"
#include "app/command_table.h"
#include "app/windowed.h"

#include <memory>
#include <string>
#include <vector>

namespace app {

int run(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    // FIXME: the command-line modes come before the windowed start.
    install_command_context(std::make_shared<CommandContext const>(system_command_context(args)));
    return run_windowed(args, handle_invoke);
}

} // namespace app
