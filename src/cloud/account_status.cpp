#include "cloud/account_status.h"

#include "cloud/cloud_client.h"
#include "cloud/cloud_config.h"
#include "cloud/remote.h"
#include "cloud/session_file.h"
#include "cloud/undo_record.h"

namespace cloud {

std::expected<nlohmann::ordered_json, std::string> cloud_status(CloudContext const& context)
{
    auto const origin = load_cloud_config(context.built_in_origin);
    auto const saved = read_saved_sign_in(context);
    auto const& session = saved.session;
    nlohmann::ordered_json reply {
        { "configured", !origin.empty() },
        { "endpoint", origin },
        { "user", session ? user_json(session->user) : nlohmann::ordered_json(nullptr) },
        { "online", false },
        { "remote", nullptr },
        { "message", nullptr },
        { "canUndo", read_undo_record().has_value() },
    };
    if (saved.unopenable) {
        // Kept, it would sign the user out silently on every check; gone, the check says so once.
        remove_session_if(*saved.unopenable);
        reply["message"] = unopenable_sign_in_message(saved.reason);
    }
    if (!session)
        return reply;

    // Only the status tells whether the token still holds; the body is never read.
    auto me = cloud_request(context, "GET", origin, "/me", session->token);
    me.read_body = false;
    auto answer = read_capped_body(std::move(me), REPLY_CAP);
    if (!answer) {
        if (answer.error().failure != net::Failure::NoClient)
            reply["message"] = OFFLINE_MESSAGE;
        return reply;
    }
    if (answer->status == 401) {
        // The service ended the sign-in: so does this PC. A file that cannot be removed now
        // will be met again by the next status check.
        (void)remove_session();
        reply["user"] = nullptr;
        reply["message"] = SESSION_EXPIRED_MESSAGE;
        return reply;
    }
    if (answer->status < 200 || answer->status > 299) {
        reply["message"] = OFFLINE_MESSAGE;
        return reply;
    }
    reply["online"] = true;

    auto sync = read_capped_body(cloud_request(context, "GET", origin, "/sync", session->token), REPLY_CAP);
    if (!sync) {
        if (sync.error().failure != net::Failure::NoClient)
            reply["message"] = sync.error().message;
        return reply;
    }
    auto stored = read_cloud_value(*sync);
    if (!stored) {
        reply["message"] = stored.error();
        return reply;
    }
    // A reply that does not describe a copy is left out without a word.
    if (auto remote = parse_remote(*stored))
        reply["remote"] = write_remote(*remote);
    return reply;
}

} // namespace cloud
