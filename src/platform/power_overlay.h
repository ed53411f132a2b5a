#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace platform {

// A power mode as the system names it: a GUID in its four parts.
struct PowerScheme {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4 {};
    bool operator==(PowerScheme const&) const = default;
};

// The system's best-performance power mode (ded574b5-45a0-4f42-8737-46345c09c238).
inline constexpr PowerScheme BEST_PERFORMANCE_SCHEME { 0xded574b5, 0x45a0, 0x4f42,
    { 0x87, 0x37, 0x46, 0x34, 0x5c, 0x09, 0xc2, 0x38 } };
// The balanced mode: the system's own plan, no overlay (all zero).
inline constexpr PowerScheme BALANCED_SCHEME {};
// The best power-efficiency mode (961cc777-2547-4f9d-8174-7d86181b8a7a).
inline constexpr PowerScheme POWER_SAVER_SCHEME { 0x961cc777, 0x2547, 0x4f9d,
    { 0x81, 0x74, 0x7d, 0x86, 0x18, 0x1b, 0x8a, 0x7a } };

// The power mode the system runs in. Without a power service nothing is effective and nothing
// can be set. Any thread; each call asks the system anew.
class PowerOverlay {
public:
    virtual ~PowerOverlay() = default;
    // The mode in force, or none when it cannot be read (or is none of the known modes).
    [[nodiscard]] virtual std::optional<PowerScheme> effective() const = 0;
    // Puts a mode in force; false when the system has no such mode or refuses it.
    [[nodiscard]] virtual bool set_active(PowerScheme const&) const = 0;
};

PowerOverlay const& system_power_overlay();

// The power service behind the command-line tool at `program`, for tests with a stand-in.
[[nodiscard]] std::unique_ptr<PowerOverlay> power_overlay_at(
    std::filesystem::path program, std::chrono::milliseconds run_limit = std::chrono::seconds(5));

} // namespace platform
