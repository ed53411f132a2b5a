#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace perf {

// What a command body of this module answers: its reply value, or one message fit to show.
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

// The reply of a command that answers null once its work is done.
[[nodiscard]] inline CommandResult null_reply(std::expected<void, std::string> const& done)
{
    if (!done)
        return std::unexpected(done.error());
    return nullptr;
}

} // namespace perf
