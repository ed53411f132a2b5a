#pragma once

#include "cloud/cloud_context.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace cloud {

inline constexpr char const* OFFLINE_MESSAGE = "You're offline. Everything saved on this PC is still available.";
inline constexpr char const* SESSION_EXPIRED_MESSAGE = "Your session expired. Sign in again when you're ready.";

// What the account page shows, gathered afresh: {"configured", "endpoint", "user", "online",
// "remote", "message", "canUndo"}. Asks the service whether the saved token still holds ("/me";
// a 401 signs the user out on this PC) and what cloud copy it keeps ("/sync"). Never fails:
// problems become `message`, `online` and `remote`. Blocks for up to two requests; runs on a
// task worker.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> cloud_status(CloudContext const&);

} // namespace cloud
