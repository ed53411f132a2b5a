#pragma once

#include "platform/app_closer.h"
#include "platform/power_overlay.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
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

// Records the processes it asked to close, in order. No request reaches those in `gone` (ended
// already, or without a window that takes one); a process asked has ended once `ends` says so,
// by default at once.
struct FakeAppCloser final : platform::AppCloser {
    mutable std::vector<std::uint32_t> asked;
    std::set<std::uint32_t> gone;
    std::function<bool(std::uint32_t pid)> ends = [](std::uint32_t) { return true; };

    bool ask_to_close(std::uint32_t pid) const override
    {
        if (gone.contains(pid))
            return false;
        asked.push_back(pid);
        return true;
    }
    bool has_ended(std::uint32_t pid) const override
    {
        return gone.contains(pid) || (std::ranges::find(asked, pid) != asked.end() && ends(pid));
    }
};

} // namespace test
