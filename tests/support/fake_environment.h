/*
 * Answers environment lookups from a map; its transparent comparator takes the string_view as it
 * is, and a name not held gives nullopt.
 */
#pragma once

#include "platform/environment.h"

#include <map>
#include <string>

namespace test {

// An environment the test fills.
struct FakeEnvironment final : platform::Environment {
    std::map<std::string, std::string, std::less<>> variables;
    std::optional<std::string> get(std::string_view name) const override
    {
        if (auto it = variables.find(name); it != variables.end())
            return it->second;
        return std::nullopt;
    }
};

} // namespace test
