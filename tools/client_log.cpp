/*
 * Builds log text from plain numbers, with no clock or random source, so the same arguments give
 * the same bytes. Each log line goes through line(), which puts stamp() and made-up columns before
 * the channel and message. session_log() strings the pieces together: chatter, the join, more
 * chatter up to the wanted size, then the leave.
 */
#include "client_log.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string_view>

namespace client_log {

namespace {

std::string line(std::int64_t time, std::size_t n, std::string_view channel, std::string_view message)
{
    // The client's own columns after the stamp: seconds since start, thread tag, level.
    char columns[64];
    // All columns derive from n, not from the time: n = 3 gives ",3.023757,6f3f,6 [" and the
    // stamp's milliseconds 003.
    std::snprintf(columns, sizeof columns, ",%zu.%06zu,%04zx,6 [", n % 4000, (n * 7919) % 1000000, 0x6f3c + n % 5);
    return stamp(time, static_cast<int>(n % 1000)) + columns + std::string(channel) + "] " + std::string(message) + "\n";
}

// The count is written out, so it must change with the list: with an entry too few, the array
// would end in an empty pair that chatter() still picks.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> CHATTER { {
    { "FLog::Output", "Settings Date header was Mon, 15 Jan 2024 10:30:45 GMT" },
    { "FLog::Graphics", "FrameRateManager::configureFrameRateManager: refresh rate 60, frame rate cap 0" },
    { "DFLog::HttpTraceLight", "HttpResponse(#4172 0x2b6c1d0) time:48.2ms (net 46.9ms callback 0.1ms timeInRetryQueue 0.0ms) status:200 OK bodySize:1843" },
    { "FLog::ClientRunInfo", "The memory usage is 1532 MB, the frame time is 16.6 ms" },
    { "FLog::Network", "Replicator: received 412 packets, 38211 bytes, 0 resent" },
    { "FLog::AudioFocusService", "AudioFocusService::onFocusChanged focus=1" },
    { "FLog::Graphics", "TextureManager: 1024 textures streamed, 314 MB resident" },
    { "DFLog::DataModelPatchConfigurer", "DataModel Loading https://assetdelivery.example/v1/asset/?id=95206881" },
    { "FLog::CharacterAppearance", "Avatar appearance loaded for player in 212 ms" },
    { "FLog::SurfaceController", "[_:1]::replaceDataModel: (stage:0, window = 0x3f0a12) [tid:0x1234]" },
    { "FLog::Physics", "Physics step 240 Hz, 1534 bodies awake, 0 throttled" },
    { "FLog::Output", "Script context: 187 scripts running, 3 waiting" },
} };

} // namespace

std::string stamp(std::int64_t unix_seconds, int millis)
{
    using namespace std::chrono;
    sys_seconds const moment { seconds(unix_seconds) };
    // Rounds down rather than towards zero, so a time before 1970 still gets a positive clock: -1
    // becomes 1969-12-31T23:59:59.
    auto const day = floor<days>(moment);
    year_month_day const date(day);
    hh_mm_ss const clock(moment - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()), millis);
    return text;
}

std::string file_name(std::int64_t unix_seconds, std::uint32_t tag)
{
    std::string compact;
    // The first 19 characters end at the seconds, which cuts off ".000Z"; the name gets its "Z"
    // back below.
    for (char const c : stamp(unix_seconds).substr(0, 19)) {
        if (c != '-' && c != ':')
            compact += c;
    }
    char hex[16];
    // The mask keeps the low 20 bits, always five hex digits, so tags that differ only above them
    // share a name.
    std::snprintf(hex, sizeof hex, "%05X", tag & 0xFFFFF);
    return "0.600.1.6000717_" + compact + "Z_Player_" + hex + "_last.log";
}

std::string joined(Session const& session, std::int64_t time)
{
    auto const place = std::to_string(session.placeId);
    // The rising n gives the three lines the milliseconds 001 to 003, which keeps their stamps in
    // order within one second.
    return line(time, 1, "FLog::Output",
               "! Joining game '" + session.jobId + "' place " + place + " at " + session.serverIp)
        + line(time, 2, "FLog::Network",
            "UDMUX Address = " + session.serverIp + ", Port = 53782 | RCC Server Address = 10.0.4.17, Port = 59210")
        + line(time, 3, "FLog::GameJoinLoadTime",
            "Report game_join_loadtime: placeid:" + place + ", visitid:0, publicip:" + session.serverIp
                + ", universeid:" + std::to_string(session.universeId) + ", userid:" + std::to_string(session.userId)
                + ", joinTime:1.84");
}

std::string left(std::int64_t time)
{
    return line(time, 4, "FLog::Network", "Time to disconnect replication data: 0.0011 seconds")
        + line(time, 5, "FLog::SingleSurfaceApp", "leaveUGCGameInternal");
}

std::string chatter(std::int64_t time, std::size_t n)
{
    // Wraps round the list, so n = 12 repeats the first message, though with other columns, as
    // line() gets the full n.
    auto const& [channel, message] = CHATTER[n % CHATTER.size()];
    return line(time, n, channel, message);
}

std::string session_log(Session const& session, std::int64_t start, std::int64_t end, std::size_t size)
{
    std::string log;
    for (std::size_t n = 0; n < 3; ++n)
        log += chatter(start - 2, n);
    log += joined(session, start);
    // Built ahead of the chatter because the loop counts its length towards the size.
    std::string const ending = left(end);
    // Chatter in between at times spread evenly over the session, as much as it takes.
    std::size_t const typical_line = 130;
    // An estimate that only spaces the times; the loop below decides how many lines are written.
    auto const lines = static_cast<std::int64_t>(size / typical_line + 2);
    log.reserve(size + 256);
    // Size 0 means exactly two lines; otherwise lines are added until the log and its ending reach
    // the size. With size 0, lines is 2, so a 90-second session gets chatter at 0 and 30 seconds.
    // Capping n at lines keeps the time before the end even when the estimate was too low. The + 3
    // carries on after the three messages before the join.
    for (std::int64_t n = 0; size == 0 ? n < 2 : log.size() + ending.size() < size; ++n)
        log += chatter(start + (end - start) * std::min(n, lines) / (lines + 1), static_cast<std::size_t>(n) + 3);
    log += ending;
    return log;
}

} // namespace client_log
