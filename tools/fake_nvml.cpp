// A stand-in for the GPU vendor's management library, for tests of the GPU monitor: the same
// entry points, answering what the test set through fake_nvml_set.

namespace {

int init_result = 0;
int utilization_result = 0;
unsigned int load = 0;
unsigned int temperature = 0;
int device_marker = 0;

struct Utilization {
    unsigned int gpu;
    unsigned int memory;
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) void fake_nvml_set(
    int init, int utilization, unsigned int gpu_load, unsigned int gpu_temperature)
{
    init_result = init;
    utilization_result = utilization;
    load = gpu_load;
    temperature = gpu_temperature;
}

__attribute__((visibility("default"))) int nvmlInit_v2()
{
    return init_result;
}

__attribute__((visibility("default"))) int nvmlDeviceGetHandleByIndex_v2(unsigned int index, void** device)
{
    if (index != 0)
        return 2;
    *device = &device_marker;
    return 0;
}

__attribute__((visibility("default"))) int nvmlDeviceGetUtilizationRates(void* device, Utilization* rates)
{
    if (device != &device_marker || utilization_result != 0)
        return utilization_result == 0 ? 1 : utilization_result;
    rates->gpu = load;
    rates->memory = 99;
    return 0;
}

__attribute__((visibility("default"))) int nvmlDeviceGetTemperature(void* device, int sensor, unsigned int* value)
{
    if (device != &device_marker || sensor != 0)
        return 1;
    *value = temperature;
    return 0;
}

} // extern "C"
