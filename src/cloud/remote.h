#pragma once

#include "core/json_value.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace cloud {

// The cloud copy stored at the service, as the service describes it.
struct Remote {
    // 0 while the account holds no copy yet.
    std::uint64_t revision = 0;
    std::uint64_t bytes = 0;
    // Unix seconds of the last store, when the service gives them.
    std::optional<std::int64_t> updated;
    bool operator==(Remote const&) const = default;
};

// An object with `revision` and `bytes` (non-negative JSON integers) and an optional `updated`
// (a signed 64-bit JSON integer or null; other keys ignored, a repeated key refused), or an
// array of exactly the three values in that order.
[[nodiscard]] std::expected<Remote, std::string> parse_remote(core::json::Value const&);

// {"revision","bytes","updated"}, `updated` null when absent.
[[nodiscard]] nlohmann::ordered_json write_remote(Remote const&);

} // namespace cloud
