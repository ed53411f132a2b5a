#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The driver's codes of the colour controls.
enum class ColourType : std::int32_t { Contrast = 2, Saturation = 4 };

// What the driver reports for one control of one display; it is usable only when min < max.
struct ColourRange {
    std::int32_t current = 0;
    std::int32_t standard = 0; // the driver's default value
    std::int32_t min = 0;
    std::int32_t max = 0;
    bool operator==(ColourRange const&) const = default;
};

// One display as the graphics driver addresses it.
struct ColourDisplay {
    std::int32_t adapter = 0;
    std::int32_t display = 0;
    bool operator==(ColourDisplay const&) const = default;
};

// The graphics driver's colour controls, open for one operation; closed when destroyed.
class ColourSession {
public:
    virtual ~ColourSession() = default;
    // The connected and mapped displays, each once, in the driver's order.
    [[nodiscard]] virtual std::vector<ColourDisplay> const& displays() const = 0;
    // None when the driver has no such control or refuses the question.
    [[nodiscard]] virtual std::optional<ColourRange> get(ColourType, ColourDisplay) = 0;
    // A refusal by the driver is not reported.
    virtual void set(ColourType, ColourDisplay, std::int32_t value) = 0;
};

// Opens the graphics vendor's display library at run time. None when it is absent or cannot be
// started. Any thread.
class ColourDriver {
public:
    virtual ~ColourDriver() = default;
    [[nodiscard]] virtual std::unique_ptr<ColourSession> open() const = 0;
};

ColourDriver const& system_colour_driver();

} // namespace platform
