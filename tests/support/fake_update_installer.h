#pragma once

#include "platform/update_installer.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test {

// Records every package it is asked to start; refuses them all with `refusal` when it is set.
struct FakeUpdateInstaller final : platform::UpdateInstaller {
    std::optional<std::string> refusal;

    std::expected<void, std::string> start(std::string_view package) override
    {
        if (refusal)
            return std::unexpected(*refusal);
        std::lock_guard lock(m_mutex);
        m_started.emplace_back(package);
        return {};
    }

    [[nodiscard]] std::vector<std::string> started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_started;
};

} // namespace test
