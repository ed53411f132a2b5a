#pragma once

namespace app {

// The whole program: chooses the mode from the arguments and returns the process's exit code.
int run(int argc, char** argv);

} // namespace app
