#pragma once

#include "platform/advanced_colour.h"
#include "platform/colour_driver.h"
#include "platform/display_modes.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

// A display of one output whose modes the test lists; a switch is recorded and changes the
// current mode. Its modes name whole hertz, so a mode's exact rate is its refresh times 1000. Every
// session opened (a connection to the display server) is counted; `on_switch`, when set, runs as
// a switch is asked for, before the mode changes.
struct FakeDisplayModes final : platform::DisplayModes {
    std::string output = "DP-1";
    mutable std::optional<platform::DisplayMode> now;
    std::vector<platform::DisplayMode> modes;
    // The mode the display prefers, where `restore_stored` goes.
    std::optional<platform::DisplayMode> stored;
    mutable std::vector<platform::DisplayMode> switches;
    mutable std::vector<std::vector<platform::OutputMode>> restores;
    mutable int sessions = 0;
    std::function<void()> on_switch;

    platform::OutputMode exact(platform::DisplayMode const& mode) const
    {
        return { output, mode.width, mode.height, mode.refresh * 1000, false };
    }

    std::unique_ptr<platform::DisplaySession> open() const override
    {
        ++sessions;
        if (!now)
            return nullptr;
        return std::make_unique<Session>(*this);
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

private:
    struct Session final : platform::DisplaySession {
        explicit Session(FakeDisplayModes const& display)
            : display(display)
        { }
        std::optional<platform::DisplayMode> current() const override { return display.now; }
        std::optional<platform::OutputMode> current_exact() const override
        {
            return display.now ? std::optional(display.exact(*display.now)) : std::nullopt;
        }
        std::vector<platform::DisplayMode> offered() const override { return display.modes; }
        bool switch_to(platform::DisplayMode const& mode) override
        {
            auto const& modes = display.modes;
            if (!display.now || *display.now == mode || std::find(modes.begin(), modes.end(), mode) == modes.end())
                return false;
            if (display.on_switch)
                display.on_switch();
            display.switches.push_back(mode);
            display.now = mode;
            return true;
        }
        FakeDisplayModes const& display;
    };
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
// counts how many sessions of the vendor library are open at once and how many sessions of the
// display server's outputs (connections) were opened. `on_output_change`, when set, runs as a
// matrix or ramp is about to be set.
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

    // The display server's outputs; a control the test names in `refused` is not changed.
    mutable std::vector<platform::OutputColours> server_outputs;
    std::vector<std::string> refused;
    // Every matrix and ramp written, by output name, in order.
    mutable std::vector<std::pair<std::string, platform::ColourMatrix>> matrices_set;
    mutable std::vector<std::pair<std::string, platform::GammaRamp>> ramps_set;
    mutable int output_sessions = 0;
    std::function<void()> on_output_change;

    std::unique_ptr<platform::OutputColourSession> open_outputs() const override
    {
        ++output_sessions;
        return std::make_unique<OutputSession>(*this);
    }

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
    struct OutputSession final : platform::OutputColourSession {
        explicit OutputSession(FakeColourDriver const& driver)
            : driver(driver)
            , listed(driver.server_outputs)
        { }
        std::vector<platform::OutputColours> const& outputs() const override { return listed; }
        bool set_matrix(std::string const& output, platform::ColourMatrix const& matrix) override
        {
            return driver.set_control(output, &platform::OutputColours::matrix, " matrix", matrix, driver.matrices_set);
        }
        bool set_ramp(std::string const& output, platform::GammaRamp const& ramp) override
        {
            return driver.set_control(output, &platform::OutputColours::ramp, " ramp", ramp, driver.ramps_set);
        }
        FakeColourDriver const& driver;
        std::vector<platform::OutputColours> const listed;
    };

    platform::OutputColours* server_output(std::string const& name) const
    {
        for (auto& output : server_outputs)
            if (output.name == name)
                return &output;
        return nullptr;
    }
    // Only a control the output has, and the test does not refuse, takes the value.
    template<class Value>
    bool set_control(std::string const& output, std::optional<Value> platform::OutputColours::*control,
        char const* kind, Value const& value, std::vector<std::pair<std::string, Value>>& written) const
    {
        auto* found = server_output(output);
        if (!found || !(found->*control) || std::find(refused.begin(), refused.end(), output + kind) != refused.end())
            return false;
        if (on_output_change)
            on_output_change();
        written.emplace_back(output, value);
        found->*control = value;
        return true;
    }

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
