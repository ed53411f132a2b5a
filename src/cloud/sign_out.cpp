#include "cloud/sign_out.h"

#include "cloud/cloud_client.h"
#include "cloud/pending_sign_in.h"
#include "cloud/session_file.h"

namespace cloud {

std::expected<nlohmann::ordered_json, std::string> cloud_logout(CloudContext const& context)
{
    cancel_pending_sign_in();
    // The token is kept in memory only for the revocation below.
    auto const session = load_session(context);
    if (auto removed = remove_session(); !removed)
        return std::unexpected(removed.error());
    if (!session)
        return nullptr;

    auto request = cloud_request(context, "POST", session->endpoint, "/logout", session->token);
    set_json_body(request, nlohmann::ordered_json::object());
    auto answer = read_capped_body(std::move(request), REPLY_CAP);
    if (!answer) {
        if (answer.error().failure == net::Failure::NoClient)
            return std::unexpected(std::string(NO_CLIENT_MESSAGE));
        return std::unexpected(std::string(NOT_REVOKED_MESSAGE));
    }
    // Whatever the service says on success is of no use; only that it took the revocation.
    if (!read_cloud_value(*answer))
        return std::unexpected(std::string(NOT_REVOKED_MESSAGE));
    return nullptr;
}

} // namespace cloud
