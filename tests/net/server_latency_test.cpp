/*
 * Tests whom server_latency pings and in which order: the server first, then, if it is silent, the
 * remembered neighbour of its network, then hosts 3, 1, 2, 4 and 5 there. The first reply ends the
 * search, and the flag in the result tells whether the server itself gave it. NeighbourCache holds
 * a single entry, the first three parts of an address with the neighbour that answered.
 */
#include "net/server_latency.h"

#include "support/fake_ping_program.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

TEST(ServerLatency, AnsweringServerIsDirectAndLeavesTheCache)
{
    test::FakePingProgram program;
    program.answering["10.0.0.7"] = 23;
    net::NeighbourCache cache;
    // The entry fits the server's network, so using it without need would show in the pings seen.
    cache.replace({ "10.0.0", "10.0.0.2" });
    EXPECT_EQ(net::server_latency("10.0.0.7", program, cache), (net::Latency { 23, true }));
    EXPECT_EQ(program.seen(), Strings { "10.0.0.7" });
    EXPECT_EQ(cache.entry(), (net::NeighbourCache::Entry { "10.0.0", "10.0.0.2" }));
}

TEST(ServerLatency, SilentServerFallsBackToNeighboursAndRemembersTheOneThatAnswered)
{
    test::FakePingProgram program;
    program.answering["10.0.0.1"] = 31;
    net::NeighbourCache cache;
    EXPECT_EQ(net::server_latency("10.0.0.7", program, cache), (net::Latency { 31, false }));
    EXPECT_EQ(program.seen(), (Strings { "10.0.0.7", "10.0.0.3", "10.0.0.1" }));
    EXPECT_EQ(cache.entry(), (net::NeighbourCache::Entry { "10.0.0", "10.0.0.1" }));

    // Another server of the same network: the remembered neighbour comes right after it.
    program.runs.clear();
    EXPECT_EQ(net::server_latency("10.0.0.9", program, cache), (net::Latency { 31, false }));
    EXPECT_EQ(program.seen(), (Strings { "10.0.0.9", "10.0.0.1" }));

    // A server of another network does not use it, and its own neighbour replaces it.
    program.runs.clear();
    program.answering["10.0.1.5"] = 40;
    EXPECT_EQ(net::server_latency("10.0.1.9", program, cache), (net::Latency { 40, false }));
    EXPECT_EQ(program.seen(), (Strings { "10.0.1.9", "10.0.1.3", "10.0.1.1", "10.0.1.2", "10.0.1.4", "10.0.1.5" }));
    EXPECT_EQ(cache.entry(), (net::NeighbourCache::Entry { "10.0.1", "10.0.1.5" }));
}

TEST(ServerLatency, NobodyAnsweringGivesNothingAndKeepsTheCache)
{
    test::FakePingProgram program;
    net::NeighbourCache cache;
    cache.replace({ "10.0.0", "10.0.0.4" });
    EXPECT_EQ(net::server_latency("10.0.0.7", program, cache), std::nullopt);
    // The cached neighbour is tried first and again in its place in the list.
    EXPECT_EQ(program.seen(),
        (Strings { "10.0.0.7", "10.0.0.4", "10.0.0.3", "10.0.0.1", "10.0.0.2", "10.0.0.4", "10.0.0.5" }));
    // A round without a reply does not clear the entry.
    EXPECT_EQ(cache.entry(), (net::NeighbourCache::Entry { "10.0.0", "10.0.0.4" }));
}

TEST(ServerLatency, AddressesThatAreNotDottedIpv4PingNothing)
{
    for (std::string address : { "2001:db8::1", "abc", "game.example.com", "10.0.0.x", "", "10.0.0.1/../" }) {
        SCOPED_TRACE(address);
        test::FakePingProgram program;
        // The fake would answer for the very text given, so an empty result means the address was
        // refused before any ping.
        program.answering[address] = 5;
        net::NeighbourCache cache;
        EXPECT_EQ(net::server_latency(address, program, cache), std::nullopt);
        EXPECT_TRUE(program.seen().empty());
        EXPECT_EQ(cache.entry(), std::nullopt);
    }
}

} // namespace
