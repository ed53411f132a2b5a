#pragma once

#include "platform/advanced_colour.h"
#include "platform/colour_driver.h"
#include "platform/display_modes.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

// A display of one output whose modes the test lists; a switch is recorded and changes the
// current mode. Its modes name whole hertz, so a mode's exact rate is its refresh times 1000.
struct FakeDisplayModes final : platform::DisplayModes {
    std::string output = "DP-1";
    mutable std::optional<platform::DisplayMode> now;
    std::vector<platform::DisplayMode> modes;
    // The mode the display prefers, where `restore_stored` goes.
    std::optional<platform::DisplayMode> stored;
    mutable std::vector<platform::DisplayMode> switches;
    mutable std::vector<std::vector<platform::OutputMode>> restores;

    platform::OutputMode exact(platform::DisplayMode const& mode) const
    {
        return { output, mode.width, mode.height, mode.refresh * 1000, false };
    }

    std::optional<platform::DisplayMode> current() const override { return now; }
    std::vector<platform::DisplayMode> offered() const override { return modes; }
    std::optional<platform::OutputMode> switch_to(platform::DisplayMode const& mode) const override
    {
        if (!now || *now == mode || std::find(modes.begin(), modes.end(), mode) == modes.end())
            return std::nullopt;
        auto const before = exact(*now);
        switches.push_back(mode);
        now = mode;
        return before;
    }
    void restore(std::vector<platform::OutputMode> const& recorded) const override
    {
        restores.push_back(recorded);
        for (auto const& wanted : recorded) {
            if (wanted.output != output || modes.empty())
                continue;
            // The colour depth is the screen's, the same for every mode of an output.
            auto const depth = now ? now->bits_per_pixel : 32;
            auto const at = std::find_if(modes.begin(), modes.end(),
                [&](auto const& m) { return exact(m) == wanted && m.bits_per_pixel == depth; });
            now = at == modes.end() ? modes.front() : *at;
        }
    }
    void restore_stored() const override
    {
        if (stored)
            now = stored;
    }
};

struct FakeAdvancedColour final : platform::AdvancedColour {
    mutable platform::AdvancedColourState now;
    bool refuses = false;
    // What the display makes of a request: a display without support stays off.
    platform::AdvancedColourState state() const override { return now; }
    bool set_enabled(bool on) const override
    {
        if (refuses)
            return false;
        now.on = on && now.supported;
        return true;
    }
};

// Displays with colour controls the test sets up; every value set is recorded, and the driver
// counts how many sessions are open at once.
struct FakeColourDriver final : platform::ColourDriver {
    struct Control {
        platform::ColourRange range;
        bool answers = true;
    };
    struct Display {
        platform::ColourDisplay id;
        std::map<platform::ColourType, Control> controls;
    };
    struct Set {
        platform::ColourType type;
        platform::ColourDisplay display;
        std::int32_t value;
        bool operator==(Set const&) const = default;
    };

    bool present = true;
    mutable std::vector<Display> displays;
    mutable std::vector<Set> sets;
    mutable int open_sessions = 0;

    std::unique_ptr<platform::ColourSession> open() const override
    {
        if (!present)
            return nullptr;
        return std::make_unique<Session>(*this);
    }

    // The current value of a control of the display at `index`.
    [[nodiscard]] std::int32_t current(std::size_t index, platform::ColourType type) const
    {
        return displays.at(index).controls.at(type).range.current;
    }

private:
    struct Session final : platform::ColourSession {
        explicit Session(FakeColourDriver const& driver)
            : driver(driver)
        {
            ++driver.open_sessions;
            for (auto const& display : driver.displays)
                ids.push_back(display.id);
        }
        ~Session() override { --driver.open_sessions; }
        std::vector<platform::ColourDisplay> const& displays() const override { return ids; }
        Display* find(platform::ColourDisplay id) const
        {
            for (auto& display : driver.displays)
                if (display.id == id)
                    return &display;
            return nullptr;
        }
        std::optional<platform::ColourRange> get(platform::ColourType type, platform::ColourDisplay id) override
        {
            auto* display = find(id);
            if (!display || !display->controls.contains(type) || !display->controls[type].answers)
                return std::nullopt;
            return display->controls[type].range;
        }
        void set(platform::ColourType type, platform::ColourDisplay id, std::int32_t value) override
        {
            driver.sets.push_back({ type, id, value });
            if (auto* display = find(id); display && display->controls.contains(type))
                display->controls[type].range.current = value;
        }
        FakeColourDriver const& driver;
        std::vector<platform::ColourDisplay> ids;
    };
};

} // namespace test
