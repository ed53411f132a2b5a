#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace test {

// How far this process's peak resident size grows from the moment it is made: the peak is reset
// to the current size, which is then the base.
class PeakMemory {
public:
    PeakMemory()
    {
        // Writing 5 resets the peak resident size to the current one.
        std::ofstream("/proc/self/clear_refs") << "5";
        m_base_kib = status_kib("VmRSS:");
    }

    [[nodiscard]] long grown_mib() const { return (status_kib("VmHWM:") - m_base_kib) / 1024; }

private:
    long m_base_kib = 0;

    static long status_kib(std::string_view field)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with(field))
                return std::atol(line.c_str() + field.size());
        }
        return -1;
    }
};

} // namespace test
