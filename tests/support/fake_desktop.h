#pragma once

#include "platform/desktop_entries.h"
#include "platform/window_owners.h"

namespace test {

// A desktop whose windows the test names by their processes.
struct FakeWindowOwners final : platform::WindowOwnerList {
    platform::WindowOwners owning;
    platform::WindowOwners owners() const override { return owning; }
};

// An application menu of the programs the test lists (lower-cased, as the menu gives them).
struct FakeDesktopEntries final : platform::DesktopEntries {
    std::set<std::string> names;
    std::set<std::string> program_names() const override { return names; }
};

} // namespace test
