/*
 * Checks that addresses from the environment count only in an automation build, which the first
 * argument of each builder tells. The same variables go through a release build, which must keep
 * the built-in addresses and no certificate file, and through an automation build, which must take
 * them over. An automation build with an empty environment has to fall back to the built-in
 * addresses.
 */
#include "app/command_context.h"

#include "core/build_config.h"
#include "support/fake_environment.h"

#include <gtest/gtest.h>

TEST(SystemContext, OnlyAutomationBuildsTakeTheWebApiFromTheEnvironment)
{
    test::FakeEnvironment environment;
    environment.variables["VASK_TEST_WEB_API_ORIGIN"] = "http://127.0.0.1:4000";
    environment.variables["VASK_TEST_CA_FILE"] = "/tmp/fake-ca.pem";
    std::string const games = "https://games." + std::string(core::GAME_WEB_DOMAIN);

    // The variables are set here too; a release build has to act as if they were not.
    auto const release = app::build_web_api(false, environment);
    EXPECT_EQ(release.games, games);
    EXPECT_EQ(release.apis, "https://apis." + std::string(core::GAME_WEB_DOMAIN));
    EXPECT_EQ(release.fetch.ca_file, "");

    auto const automation = app::build_web_api(true, environment);
    // One origin stands in for all five hosts, so a host left out would still send its requests to
    // the public service.
    for (auto const* host : { &automation.games, &automation.thumbnails, &automation.users, &automation.friends, &automation.apis })
        EXPECT_EQ(*host, "http://127.0.0.1:4000");
    EXPECT_EQ(automation.fetch.ca_file, "/tmp/fake-ca.pem");

    EXPECT_EQ(app::build_web_api(true, test::FakeEnvironment {}).games, games);
}

TEST(SystemContext, OnlyAutomationBuildsTakeTheIpLocationFromTheEnvironment)
{
    test::FakeEnvironment environment;
    environment.variables["VASK_TEST_IP_LOCATION_ORIGIN"] = "http://127.0.0.1:4001";
    environment.variables["VASK_TEST_CA_FILE"] = "/tmp/fake-ca.pem";

    auto const release = app::build_ip_location(false, environment);
    EXPECT_EQ(release.origin, core::IP_LOCATION_ORIGIN);
    EXPECT_EQ(release.fetch.ca_file, "");

    // The location service has an origin variable of its own but shares the certificate file
    // variable with the web API.
    auto const automation = app::build_ip_location(true, environment);
    EXPECT_EQ(automation.origin, "http://127.0.0.1:4001");
    EXPECT_EQ(automation.fetch.ca_file, "/tmp/fake-ca.pem");

    EXPECT_EQ(app::build_ip_location(true, test::FakeEnvironment {}).origin, core::IP_LOCATION_ORIGIN);
}
