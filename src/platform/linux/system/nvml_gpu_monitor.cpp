#include "platform/gpu_monitor.h"

#include <dlfcn.h>

namespace platform {

namespace {

// The management library's C interface as its vendor publishes it; only what is used here.
// Every call returns 0 on success.
using NvmlReturn = int;
struct NvmlDeviceOpaque;
using NvmlDevice = NvmlDeviceOpaque*;
struct NvmlUtilization {
    unsigned int gpu;
    unsigned int memory;
};
constexpr int NVML_TEMPERATURE_GPU = 0;

using InitFunction = NvmlReturn (*)();
using HandleByIndexFunction = NvmlReturn (*)(unsigned int, NvmlDevice*);
using UtilizationFunction = NvmlReturn (*)(NvmlDevice, NvmlUtilization*);
using TemperatureFunction = NvmlReturn (*)(NvmlDevice, int, unsigned int*);

template<class Function> Function symbol(void* library, char const* name)
{
    return reinterpret_cast<Function>(::dlsym(library, name));
}

class NvmlGpuMonitor final : public GpuMonitor {
public:
    explicit NvmlGpuMonitor(std::string const& library)
    {
        // Kept loaded and initialised for the life of the process: the figures are read until
        // the end, and shutting the library down buys nothing then.
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        auto init = symbol<InitFunction>(handle, "nvmlInit_v2");
        auto by_index = symbol<HandleByIndexFunction>(handle, "nvmlDeviceGetHandleByIndex_v2");
        if (!init || !by_index) {
            ::dlclose(handle);
            return;
        }
        if (init() != 0 || by_index(0, &m_device) != 0)
            return;
        m_utilization = symbol<UtilizationFunction>(handle, "nvmlDeviceGetUtilizationRates");
        m_temperature = symbol<TemperatureFunction>(handle, "nvmlDeviceGetTemperature");
    }

    std::optional<GpuReading> read() override
    {
        if (!m_utilization || !m_temperature)
            return std::nullopt;
        NvmlUtilization utilization {};
        if (m_utilization(m_device, &utilization) != 0)
            return std::nullopt;
        // A temperature that cannot be read stays 0, which the reading reports as unknown.
        unsigned int temperature = 0;
        (void)m_temperature(m_device, NVML_TEMPERATURE_GPU, &temperature);
        return GpuReading { utilization.gpu, temperature };
    }

private:
    NvmlDevice m_device = nullptr;
    UtilizationFunction m_utilization = nullptr;
    TemperatureFunction m_temperature = nullptr;
};

} // namespace

std::unique_ptr<GpuMonitor> open_gpu_monitor(std::string const& library)
{
    return std::make_unique<NvmlGpuMonitor>(library);
}

} // namespace platform
