#pragma once

#include "platform/process_start.h"

#include <vector>

namespace test {

// Records every start; refuses them all with `refusal` when it is set, which it also gives as
// what stands in the way of a start.
struct FakeProcessStarter final : platform::ProcessStarter {
    std::vector<platform::StartRequest> started;
    std::optional<std::error_code> refusal;
    std::optional<std::error_code> start_obstacle(std::filesystem::path const&) const override { return refusal; }
    std::expected<void, std::error_code> start(platform::StartRequest const& request) override
    {
        if (refusal)
            return std::unexpected(*refusal);
        started.push_back(request);
        return {};
    }
};

} // namespace test
