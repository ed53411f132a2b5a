#pragma once

#include <string>
#include <vector>

namespace app {

// The whole program: chooses the mode from the arguments and returns the process's exit code.
int run(int argc, char** argv);

// The windowed application, from its start to its end: what `run` does without a mode switch.
int run_windowed_start(std::vector<std::string> const& args);

} // namespace app
