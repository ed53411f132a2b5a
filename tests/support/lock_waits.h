#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>

namespace test {

// How many requests of process `pid` for a file lock wait for it now: a blocked request is listed
// in /proc/locks with "->" and the id of its process, which the threads of one process share.
inline int lock_waits_of(pid_t pid)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    int waits = 0;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, arrow, type, mode, access, holder;
        fields >> number >> arrow >> type >> mode >> access >> holder;
        if (arrow == "->" && type == "FLOCK" && holder == std::to_string(pid))
            ++waits;
    }
    return waits;
}

} // namespace test
