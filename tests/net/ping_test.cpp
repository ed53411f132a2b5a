/*
 * Tests the way from a ping program's output to a latency in whole milliseconds. Two parsers, one
 * for Windows and one for Linux wording, are fed sample text directly; is_ping_address decides
 * which addresses may be pinged at all. ping_ms joins these steps, and is run against a fake
 * program, paths that lead to no program, a shell script and finally the system's own ping.
 * Whatever goes wrong on the way shows as an empty reading, not as an error.
 */
#include "net/ping.h"

#include "support/fake_ping_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Reading = std::optional<std::uint32_t>;

TEST(PingOutput, WindowsLinesGiveTheDigitsJustBeforeMs)
{
    // The digits must touch "ms": "time<1ms" gives 1, while "time=23 ms" gives nothing. A number
    // must also fit 32 bits, so 4294967295 is read and 99999999999 is not.
    struct Case {
        std::string_view output;
        Reading expected;
    };
    Case const cases[] = {
        { "\r\nPinging 10.0.0.1 with 32 bytes of data:\r\nReply from 10.0.0.1: bytes=32 time<1ms TTL=57\r\n", 1 },
        { "Reply from 10.0.0.1: bytes=32 time=23ms TTL=57\r\n", 23 },
        { "Reply from 10.0.0.1: bytes=32 time=23 ms TTL=57", std::nullopt },
        // The first line with "TTL=" decides, even when a later one would read.
        { "Reply from 10.0.0.1: bytes=32 TTL=57\r\nReply from 10.0.0.1: bytes=32 time=5ms TTL=57\r\n", std::nullopt },
        { "Request timed out.\r\n\r\nPing statistics for 10.0.0.1:\r\n", std::nullopt },
        { "Reply from 10.0.0.9: Destination host unreachable.\r\n", std::nullopt },
        { "Reply from 10.0.0.1: bytes=32 time=99999999999ms TTL=57", std::nullopt },
        { "Reply from 10.0.0.1: bytes=32 time=4294967295ms TTL=57", 4294967295u },
        // The marker is case-sensitive: the iputils output is not read as a Windows one.
        { "64 bytes from 10.0.0.1: icmp_seq=1 ttl=57 time=23ms", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(net::parse_windows_ping(c.output), c.expected);
    }
}

TEST(PingOutput, LinuxLinesGiveTheWholeMillisecondsAndOneBelowOne)
{
    // The fraction is cut, not rounded, so 1.999 gives 1; a result of 0 is raised to 1, as for
    // 0.042. A blank before "ms" is optional, but a point needs digits on both sides and another
    // unit is refused. The "time 0ms" in the closing statistics is not a reading.
    struct Case {
        std::string_view output;
        Reading expected;
    };
    Case const cases[] = {
        { "PING 10.0.0.1 (10.0.0.1) 56(84) bytes of data.\n64 bytes from 10.0.0.1: icmp_seq=1 ttl=57 time=23.4 ms\n\n"
          "--- 10.0.0.1 ping statistics ---\n1 packets transmitted, 1 received, 0% packet loss, time 0ms\n"
          "rtt min/avg/max/mdev = 23.400/23.400/23.400/0.000 ms\n",
            23 },
        { "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.042 ms", 1 },
        { "64 bytes from 10.0.0.1: icmp_seq=1 ttl=57 time=1.999 ms", 1 },
        { "64 bytes from 10.0.0.1: icmp_seq=1 ttl=57 time=123 ms", 123 },
        { "64 bytes from 10.0.0.1: icmp_seq=1 ttl=57 time=7ms", 7 },
        { "PING 10.0.0.9 (10.0.0.9) 56(84) bytes of data.\nFrom 10.0.0.2 icmp_seq=1 Destination Host Unreachable\n\n"
          "--- 10.0.0.9 ping statistics ---\n1 packets transmitted, 0 received, +1 errors, 100% packet loss, time 0ms\n",
            std::nullopt },
        { "PING 10.0.0.9 (10.0.0.9) 56(84) bytes of data.\n\n--- 10.0.0.9 ping statistics ---\n"
          "1 packets transmitted, 0 received, 100% packet loss, time 0ms\n",
            std::nullopt },
        { "64 bytes from 10.0.0.1: icmp_seq=1 ttl=57 time=. ms", std::nullopt },
        { "64 bytes from 10.0.0.1: icmp_seq=1 ttl=57 time=5. ms", std::nullopt },
        { "64 bytes from 10.0.0.1: icmp_seq=1 ttl=57 time=5.2 s", std::nullopt },
        { "64 bytes from 10.0.0.1: icmp_seq=1 ttl=57", std::nullopt },
        { "64 bytes from 10.0.0.1: icmp_seq=1 ttl=57 time=99999999999.1 ms", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(net::parse_linux_ping(c.output), c.expected);
    }
}

TEST(PingAddress, OnlyDottedIpv4AddressesArePinged)
{
    struct Case {
        std::string_view address;
        bool pinged;
    };
    Case const cases[] = {
        { "10.0.0.1", true },
        { "255.255.255.255", true },
        { "0.0.0.0", true },
        { "", false },
        { "10.0.0", false },
        { "10.0.0.1.", false },
        { "10.0.0.256", false },
        { "1.2.3.0004", false },
        { "10..0.1", false },
        { "10.0.0.1.5", false },
        { "-c 9 10.0.0.1", false },
        { "2001:db8::1", false },
        { "::ffff:10.0.0.1", false },
        { "example.com", false },
        { "10.0.0.x", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(net::is_ping_address(c.address), c.pinged);
    }
}

TEST(PingMs, RefusedAddressesStartNothing)
{
    test::FakePingProgram program;
    program.answering["10.0.0.1"] = 5;
    for (std::string address : { "10.0.0.1a", "fe80::1", "10.0.0.1 ", "" })
        EXPECT_EQ(net::ping_ms(address, program), std::nullopt) << address;
    EXPECT_TRUE(program.seen().empty());
    EXPECT_EQ(net::ping_ms("10.0.0.1", program), 5u);
}

TEST(PingMs, MissingOrBrokenProgramGivesNoReading)
{
    test::TempDir dir;
    // A path without a file and an empty path both end in an empty reading.
    EXPECT_EQ(net::ping_ms("127.0.0.1", *platform::ping_program_at(dir / "no-such-ping")), std::nullopt);
    EXPECT_EQ(net::ping_ms("127.0.0.1", *platform::ping_program_at({})), std::nullopt);

    // A program that prints a reply and hangs past the limit is stopped; what it said still counts.
    auto const script = dir / "ping";
    // The script takes its sixth argument as the address, so it depends on the order of the
    // arguments ping_ms passes. Through exec the sleep replaces the shell, so stopping the one
    // process also ends the sleep. The mode set next makes the file executable.
    test::write_file(script, "#!/bin/sh\necho '64 bytes from '\"$6\"': icmp_seq=1 ttl=64 time=3.1 ms'\nexec sleep 60\n");
    ::chmod(script.c_str(), 0755);
    auto const started = std::chrono::steady_clock::now();
    // The 3.1 ms printed before the 300 ms limit reads as 3. The 5 s bound below tells a stopped
    // program from one left to sleep its 60 s.
    EXPECT_EQ(net::ping_ms("127.0.0.9", *platform::ping_program_at(script, std::chrono::milliseconds(300))), 3u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(PingMs, RealPingOfTheLoopbackAnswers)
{
    // Only 127.0.0.x: the loopback network answers for every host in it.
    for (std::string address : { "127.0.0.1", "127.0.0.3" }) {
        auto const ms = net::ping_ms(address);
        // An assertion that ends the test is needed here, because the lines below dereference the
        // reading.
        ASSERT_TRUE(ms.has_value()) << "no reply from " << address << ": is iputils-ping installed?";
        EXPECT_GE(*ms, 1u);
        EXPECT_LT(*ms, 900u);
    }
}

} // namespace
