#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// Processor time since the system started, in the system's own units (only ratios mean anything).
struct CpuTimes {
    std::uint64_t idle = 0;
    // Busy and idle together.
    std::uint64_t total = 0;
    bool operator==(CpuTimes const&) const = default;
};

struct MemoryFigures {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
    bool operator==(MemoryFigures const&) const = default;
};

// System-wide processor and memory figures. Safe from any thread; none when they cannot be read.
class SystemLoad {
public:
    virtual ~SystemLoad() = default;
    [[nodiscard]] virtual std::optional<CpuTimes> cpu_times() const = 0;
    [[nodiscard]] virtual std::optional<MemoryFigures> memory() const = 0;
};

// The figures of the running system; `proc_root` stands for "/proc" (tests give a folder of
// fixtures).
[[nodiscard]] std::unique_ptr<SystemLoad> make_system_load(std::filesystem::path proc_root = "/proc");

} // namespace platform
