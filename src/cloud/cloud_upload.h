#pragma once

#include "cloud/cloud_context.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>

namespace cloud {

inline constexpr char const* UNEXPECTED_CLOUD_MESSAGE = "Unexpected cloud response.";

// Saves the whole local setup to the signed-in account: builds the cloud copy on a blocking
// worker and sends it in place of the stored copy of `revision`, which the service checks so that
// a copy saved meanwhile from another PC is never overwritten (its refusal is passed on as it
// reads). Replies the `Remote` now stored; fails with "Sign in first." before building anything
// when signed out, with the build's message, or with the service's. No local file changes either
// way. Runs on a task worker, never on a blocking one.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> cloud_upload(CloudContext const&, std::uint64_t revision);

} // namespace cloud
