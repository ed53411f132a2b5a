#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct GpuReading {
    // Percent of the time the GPU was busy.
    std::uint32_t load = 0;
    // Degrees Celsius of the GPU die; 0 when the sensor gave nothing.
    std::uint32_t temperature = 0;
};

// Load and temperature of the first GPU through its vendor's management library, loaded once when
// the monitor is made. Used by one thread.
class GpuMonitor {
public:
    virtual ~GpuMonitor() = default;
    // None without the library or when its reading fails.
    [[nodiscard]] virtual std::optional<GpuReading> read() = 0;
};

// The NVIDIA management library of the system, or the library at `library` (a file name searched
// as the system searches libraries, or a path). Without it every reading is none.
[[nodiscard]] std::unique_ptr<GpuMonitor> open_gpu_monitor(std::string const& library = "libnvidia-ml.so.1");

} // namespace platform
