#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh = 0; // whole hertz, rounded
    std::uint32_t bits_per_pixel = 0;
    bool operator==(DisplayMode const&) const = default;
};

// The mode one output shows, told precisely enough to find that very mode again among the
// output's modes: two modes of one size may differ only in a fraction of a hertz or in being
// interlaced.
struct OutputMode {
    std::string output; // the output's own name, such as "HDMI-1"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t millihertz = 0; // the refresh rate in thousandths of a hertz
    bool interlaced = false;
    bool operator==(OutputMode const&) const = default;
};

// One connection to the display server, for the steps of one change of the main display (the
// primary output, else the first connected output that is switched on): what the output shows and
// offers is read when the session opens, and a switch goes through the same connection.
class DisplaySession {
public:
    virtual ~DisplaySession() = default;
    [[nodiscard]] virtual std::optional<DisplayMode> current() const = 0;
    // The mode in force told exactly, for putting it back; none when it cannot be told.
    [[nodiscard]] virtual std::optional<OutputMode> current_exact() const = 0;
    // Every mode the display offers, in the system's order; a size may come more than once.
    [[nodiscard]] virtual std::vector<DisplayMode> offered() const = 0;
    // A temporary switch to the first offered mode equal to `mode`, not stored as the display's
    // setting. False when it changed nothing: that mode is in force already, is not offered, the
    // mode in force cannot be told, or the system refuses the switch.
    [[nodiscard]] virtual bool switch_to(DisplayMode const& mode) = 0;
};

// The modes of the main display. Any thread; every call asks the display server anew. Without a
// display server there is no session, no current mode, no mode at all, and a restore changes
// nothing.
class DisplayModes {
public:
    virtual ~DisplayModes() = default;
    [[nodiscard]] virtual std::unique_ptr<DisplaySession> open() const = 0;
    // Puts each named output back into its recorded mode, on one connection. An output that is gone
    // or switched off is left as it is; one that no longer offers its mode gets its preferred
    // mode. Failures are not reported.
    virtual void restore(std::vector<OutputMode> const& modes) const = 0;
    // Back to the mode the main display prefers; a failure is not reported.
    virtual void restore_stored() const = 0;

    // A session's reading, for a caller that changes nothing.
    [[nodiscard]] std::optional<DisplayMode> current() const
    {
        auto session = open();
        return session ? session->current() : std::nullopt;
    }
    [[nodiscard]] std::vector<DisplayMode> offered() const
    {
        auto session = open();
        return session ? session->offered() : std::vector<DisplayMode> {};
    }
};

DisplayModes const& system_display_modes();

} // namespace platform
