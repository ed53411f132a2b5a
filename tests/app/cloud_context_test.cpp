#include "app/command_context.h"
#include "core/build_config.h"

#include "support/fake_environment.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Automation builds take the end-to-end tests' service and certificate from the environment.
TEST(SystemCloudContext, AutomationBuildTakesTheTestServiceFromTheEnvironment)
{
    if (!VASK_AUTOMATION_BUILD)
        GTEST_SKIP() << "a build without automation does not read the test service";
    test::FakeEnvironment environment;
    auto const built_in = app::system_cloud_context(environment);
    EXPECT_EQ(built_in.built_in_origin, core::SERVICE_ORIGIN);
    EXPECT_EQ(built_in.ca_file, "");
    EXPECT_EQ(built_in.request_limit, std::chrono::seconds(60));

    environment.variables["VASK_TEST_SERVICE_ORIGIN"] = "https://127.0.0.1:4443";
    environment.variables["VASK_TEST_CA_FILE"] = "/tmp/test-ca.pem";
    auto const overridden = app::system_cloud_context(environment);
    EXPECT_EQ(overridden.built_in_origin, "https://127.0.0.1:4443");
    EXPECT_EQ(overridden.ca_file, "/tmp/test-ca.pem");
}

// A release build compiles the reading out and keeps the built-in service.
TEST(SystemCloudContext, BuildWithoutAutomationKeepsTheBuiltInService)
{
    if (VASK_AUTOMATION_BUILD)
        GTEST_SKIP() << "an automation build reads the test service";
    test::FakeEnvironment environment;
    environment.variables["VASK_TEST_SERVICE_ORIGIN"] = "https://127.0.0.1:4443";
    environment.variables["VASK_TEST_CA_FILE"] = "/tmp/test-ca.pem";
    auto const context = app::system_cloud_context(environment);
    EXPECT_EQ(context.built_in_origin, core::SERVICE_ORIGIN);
    EXPECT_EQ(context.ca_file, "");
}

} // namespace
