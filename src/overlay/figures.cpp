/*
 * Turns raw readings of processor, memory and ping into the panel's figures and writes them as
 * JSON. `CpuLoad` keeps the last counters between calls, because a load is the difference of two
 * readings; the other functions hold no state. A figure that may be unknown stays optional until
 * `stats_json`, which writes it as null so that its key is still present.
 */
#include "overlay/figures.h"

#include <algorithm>
#include <limits>

namespace overlay {

namespace {

constexpr std::uint64_t MIB = 1024 * 1024;

template<class T> nlohmann::ordered_json or_null(std::optional<T> const& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

std::uint32_t CpuLoad::next(std::optional<platform::CpuTimes> now)
{
    if (!now)
        return 0;
    std::uint32_t percent = 0;
    if (now->total > m_previous.total) {
        auto const elapsed = now->total - m_previous.total;
        // Counters that went backwards (a reset, another source) count as no idle time.
        auto const idle = now->idle >= m_previous.idle ? now->idle - m_previous.idle : 0;
        auto const busy = elapsed > idle ? elapsed - idle : 0;
        // Counters of ticks never come near the limit; the second form only keeps the product from
        // overflowing if one ever did.
        constexpr auto limit = std::numeric_limits<std::uint64_t>::max() / 100;
        // 400 ticks elapsed with 300 idle give 100 busy and 25 percent. Neither divisor can be
        // zero: `elapsed` is above 0 here, and in the second form it is at least `busy`, which is
        // past the limit.
        auto const share = busy <= limit ? busy * 100 / elapsed : busy / (elapsed / 100);
        percent = static_cast<std::uint32_t>(std::min<std::uint64_t>(share, 100));
    }
    // Kept even when the total did not advance, so after a reset the next call measures from the
    // new counters. A missing reading has returned earlier and leaves the old ones.
    m_previous = *now;
    return percent;
}

void set_memory(Figures& figures, std::optional<platform::MemoryFigures> const& memory)
{
    if (!memory) {
        figures.ram_used = figures.ram_total = 0;
        return;
    }
    // The values are unsigned: without the comparison, more available than total would wrap to a
    // huge figure.
    auto const used = memory->total_bytes > memory->available_bytes ? memory->total_bytes - memory->available_bytes : 0;
    figures.ram_used = used / MIB;
    figures.ram_total = memory->total_bytes / MIB;
}

std::optional<std::uint32_t> ping_for_panel(std::uint32_t latest_ping, bool playing)
{
    if (latest_ping == 0 || !playing)
        return std::nullopt;
    // Undoes the 1 the ping thread adds: a stored 24 is 23 ms, a stored 1 is 0 ms.
    return latest_ping - 1;
}

nlohmann::ordered_json stats_json(Figures const& figures)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["cpu"] = figures.cpu;
    object["ramUsed"] = figures.ram_used;
    object["ramTotal"] = figures.ram_total;
    object["gpu"] = or_null(figures.gpu);
    object["gpuTemp"] = or_null(figures.gpu_temp);
    object["ping"] = or_null(figures.ping);
    object["pingDirect"] = figures.ping_direct;
    object["session"] = figures.session;
    object["fpsCap"] = or_null(figures.fps_cap);
    object["playing"] = figures.playing;
    return object;
}

} // namespace overlay
