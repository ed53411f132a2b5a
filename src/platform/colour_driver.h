#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

// A colour-transformation matrix as the display pipeline takes it: nine entries, row by row,
// each an S31.32 fixed-point number in sign-magnitude form (bit 63 the sign). Kept in this form so
// that a matrix read is written back bit for bit.
struct ColourMatrix {
    std::array<std::uint64_t, 9> entries {};
    bool operator==(ColourMatrix const&) const = default;
};

// A CRTC's gamma ramp: for each channel, the output level (0 to 65535) of each input step.
struct GammaRamp {
    std::vector<std::uint16_t> red;
    std::vector<std::uint16_t> green;
    std::vector<std::uint16_t> blue;
    bool operator==(GammaRamp const&) const = default;
};

// One output of the display server that is switched on, and what it offers of its colour pipeline.
struct OutputColours {
    std::string name; // as the server names it ("HDMI-1")
    std::optional<ColourMatrix> matrix; // none when the output has no colour-transformation matrix
    std::optional<GammaRamp> ramp; // its CRTC's ramp; none when it has none
    bool operator==(OutputColours const&) const = default;
};

// One connection to the display server's colour pipeline, for the steps of one change: the outputs
// are read when the session opens, and their controls set through the same connection.
class OutputColourSession {
public:
    virtual ~OutputColourSession() = default;
    // Every switched-on output, in the server's order; empty without a display server.
    [[nodiscard]] virtual std::vector<OutputColours> const& outputs() const = 0;
    // False when the output is gone, has no such control, or the server refuses the value.
    [[nodiscard]] virtual bool set_matrix(std::string const& output, ColourMatrix const&) = 0;
    [[nodiscard]] virtual bool set_ramp(std::string const& output, GammaRamp const&) = 0;
};

// The display colour controls: the graphics vendor's display library, opened at run time (`open`:
// none when it is absent or cannot be started), and the display server's colour pipeline of each
// output (its colour-transformation matrix and its gamma ramp). Any thread.
class ColourDriver {
public:
    virtual ~ColourDriver() = default;
    [[nodiscard]] virtual std::unique_ptr<ColourSession> open() const = 0;
    [[nodiscard]] virtual std::unique_ptr<OutputColourSession> open_outputs() const = 0;
};

ColourDriver const& system_colour_driver();

} // namespace platform
