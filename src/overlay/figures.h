#pragma once

#include "platform/system_load.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

// The figures of the in-game panel, sent once a second as "overlay-stats".
namespace overlay {

struct Figures {
    std::uint32_t cpu = 0;
    std::uint64_t ram_used = 0; // MiB
    std::uint64_t ram_total = 0; // MiB
    std::optional<std::uint32_t> gpu;
    std::optional<std::uint32_t> gpu_temp;
    std::optional<std::uint32_t> ping; // milliseconds
    bool ping_direct = false;
    std::uint64_t session = 0; // seconds since the game client appeared
    std::optional<std::uint32_t> fps_cap;
    bool playing = false;
};

// The processor's load since the previous reading, in whole percent. The first reading gives the
// average since the system started; a reading that did not advance (or none at all) gives 0.
class CpuLoad {
public:
    [[nodiscard]] std::uint32_t next(std::optional<platform::CpuTimes> now);

private:
    platform::CpuTimes m_previous {};
};

// Memory in use and in total, in whole MiB; zeros when the figures could not be read.
void set_memory(Figures&, std::optional<platform::MemoryFigures> const&);

// The panel's ping: none while nothing is known or no game runs.
[[nodiscard]] std::optional<std::uint32_t> ping_for_panel(std::uint32_t latest_ping, bool playing);

// The payload of "overlay-stats", keys in the order the pages know.
[[nodiscard]] nlohmann::ordered_json stats_json(Figures const&);

} // namespace overlay
