#include "app/run.h"

#include <cstdio>

namespace app {

int run(int, char**)
{
    // The windowed application and the command-line modes are not built yet.
    std::fputs("Vask 0.2.0: the window shell is not available in this build.\n", stderr);
    return 1;
}

} // namespace app
