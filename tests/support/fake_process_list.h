#pragma once

#include "platform/process_list.h"

namespace test {

struct FakeProcessList final : platform::ProcessList {
    std::vector<platform::ProcessInfo> processes; // the test fills this
    std::vector<platform::ProcessInfo> running() const override { return processes; }
};

} // namespace test
