#include "app/run.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    int const code = app::run(argc, argv);
    // Command tasks and the program's threads may still be running; ending here without
    // destroying static objects keeps them from touching what is being torn down.
    std::fflush(nullptr);
    std::_Exit(code);
}
