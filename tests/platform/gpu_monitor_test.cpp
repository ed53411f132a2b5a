#include "platform/gpu_monitor.h"
#include "support/build_paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The test library of tools/, with a setter for what it answers. Opening it here gives the same
// copy the monitor opens, so the setter reaches the monitor's library.
class FakeNvml : public ::testing::Test {
protected:
    std::string const path = (test::tools_dir() / "libfake_nvml.so").string();
    void* handle = nullptr;
    void (*set)(int, int, unsigned, unsigned) = nullptr;

    void SetUp() override
    {
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        set = reinterpret_cast<void (*)(int, int, unsigned, unsigned)>(::dlsym(handle, "fake_nvml_set"));
        ASSERT_NE(set, nullptr);
    }
    void TearDown() override
    {
        if (set)
            set(0, 0, 0, 0);
        if (handle)
            ::dlclose(handle);
    }
};

TEST_F(FakeNvml, ReadsLoadAndTemperatureOfTheFirstGpu)
{
    set(0, 0, 37, 64);
    auto monitor = platform::open_gpu_monitor(path);
    auto reading = monitor->read();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->load, 37u);
    EXPECT_EQ(reading->temperature, 64u);

    // Each reading asks the library again; a failed utilisation is no reading at all.
    set(0, 0, 90, 0);
    reading = monitor->read();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->load, 90u);
    EXPECT_EQ(reading->temperature, 0u);
    set(0, 3, 90, 70);
    EXPECT_FALSE(monitor->read());
}

TEST_F(FakeNvml, ALibraryThatWillNotStartGivesNothingForGood)
{
    set(9, 0, 37, 64);
    auto monitor = platform::open_gpu_monitor(path);
    EXPECT_FALSE(monitor->read());
    // Not tried again once the library refused to start.
    set(0, 0, 37, 64);
    EXPECT_FALSE(monitor->read());
}

TEST(GpuMonitor, WithoutTheLibraryEveryReadingIsNone)
{
    for (char const* library : { "libvask-no-such-library.so.1", "/nonexistent/libnvidia-ml.so.1", "libc.so.6" }) {
        SCOPED_TRACE(library);
        EXPECT_FALSE(platform::open_gpu_monitor(library)->read());
    }
}

} // namespace
