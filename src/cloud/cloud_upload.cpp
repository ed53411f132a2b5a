/*
 * Sends the local setup to the signed-in account with one PUT. The saved session gives the
 * endpoint and token, a blocking worker builds the archive, and the service's reply is parsed into
 * a remote record and written back out as JSON. The first step that fails ends the upload with its
 * message.
 */
#include "cloud/cloud_upload.h"

#include "cloud/cloud_client.h"
#include "cloud/cloud_copy_build.h"
#include "cloud/remote.h"
#include "cloud/session_file.h"
#include "core/task_runtime.h"

namespace cloud {

std::expected<nlohmann::ordered_json, std::string> cloud_upload(CloudContext const& context, std::uint64_t revision)
{
    auto const session = load_session(context);
    if (!session)
        return std::unexpected(std::string(SIGN_IN_FIRST_MESSAGE));

    // The build holds the cloud copy lock only while it reads and packs; the transfer runs
    // outside it.
    auto built = core::run_blocking([] { return build_cloud_copy(); });
    if (!built)
        return std::unexpected(built.error());
    // Two results are nested: the outer one fails when the blocking run does, the inner one when
    // the build does. Past both tests `**built` is the archive itself.
    if (!*built)
        return std::unexpected(built->error());

    auto request = cloud_request(context, "PUT", session->endpoint, "/sync/archive", session->token);
    request.headers.emplace_back("X-Base-Revision", std::to_string(revision));
    request.headers.emplace_back("Content-Type", "application/zip");
    request.body = std::move(**built);
    auto reply = read_cloud_reply(std::move(request));
    if (!reply)
        return std::unexpected(reply.error());
    auto remote = parse_remote(*reply);
    if (!remote)
        return std::unexpected(std::string(UNEXPECTED_CLOUD_MESSAGE));
    return write_remote(*remote);
}

} // namespace cloud
