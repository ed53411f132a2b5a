#pragma once

#include "platform/app_closer.h"
#include "platform/power_overlay.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test {

// A power service whose mode the test sets; every mode put in force is recorded. `on_set`, when
// set, runs as a mode is asked for, before it changes.
struct FakePowerOverlay final : platform::PowerOverlay {
    mutable std::optional<platform::PowerScheme> now = platform::BALANCED_SCHEME;
    bool refuses = false;
    mutable std::vector<platform::PowerScheme> sets;
    std::function<void()> on_set;

    std::optional<platform::PowerScheme> effective() const override { return now; }
    bool set_active(platform::PowerScheme const& scheme) const override
    {
        if (refuses || !now)
            return false;
        if (on_set)
            on_set();
        sets.push_back(scheme);
        now = scheme;
        return true;
    }
};

// Records the names it was asked to close, in order.
struct FakeAppCloser final : platform::AppCloser {
    mutable std::vector<std::string> closed;
    void close_named(std::string_view name) const override { closed.emplace_back(name); }
};

} // namespace test
