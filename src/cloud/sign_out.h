#pragma once

#include "cloud/cloud_context.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace cloud {

inline constexpr char const* NOT_REVOKED_MESSAGE
    = "Signed out on this PC. The remote session could not be revoked while offline; it will expire automatically.";

// Signs out: drops a device sign-in in progress, removes the saved sign-in, and only then asks
// the service to revoke the token, so a slow or failed revocation never leaves this PC signed
// in. Replies null; fails with `platform::words::SIGN_IN_NOT_REMOVED` when the saved sign-in
// cannot be removed (nothing is sent then, and the user stays signed in) or with
// NOT_REVOKED_MESSAGE when the service did not take the revocation. Blocks for one request; runs
// on a task worker.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> cloud_logout(CloudContext const&);

} // namespace cloud
