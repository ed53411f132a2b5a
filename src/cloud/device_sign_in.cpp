/*
 * Signs a machine in through a code confirmed in the browser. `cloud_begin` asks the configured
 * service for the codes, checks them and leaves the device code, the origin and the expiry time in
 * the shared pending slot. `cloud_poll` copies that slot, asks the same origin for the token, and
 * saves the session only if the slot and the configured origin still match. The slot's lock is
 * held around the slot's use but never during a request, which is why the poll checks twice.
 */
#include "cloud/device_sign_in.h"

#include "cloud/cloud_client.h"
#include "cloud/cloud_config.h"
#include "cloud/pending_sign_in.h"
#include "cloud/service_origin.h"
#include "cloud/session_file.h"
#include "cloud/url.h"
#include "core/json_read.h"

#include <algorithm>
#include <array>

namespace cloud {

namespace {

// The size test also refuses an empty token, for which `all_of` alone would be true. Both letter
// cases pass.
bool is_hex_token(std::string_view token)
{
    return token.size() == TOKEN_BYTES && std::ranges::all_of(token, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// The account page must lie on the service's own origin: it is opened in the user's browser,
// where the user signs in and confirms the code.
bool is_account_page_of(Url const& page, Url const& service)
{
    return page.scheme == service.scheme && page.host == service.host
        && page.effective_port() == service.effective_port() && page.path == "/account";
}

} // namespace

std::expected<DeviceReply, std::string> read_device_reply(core::json::Value const& value)
{
    using namespace core::json;
    if (value.is_array() && value.as_array().size() != 4)
        return std::unexpected(invalid_length(value.as_array().size(), "struct DeviceReply with 4 elements"));
    // Optionals tell a field that was not sent from one sent as zero or as an empty string: an
    // `expiresIn` of 0 counts as present.
    std::optional<std::string> device_code, user_code, url;
    std::optional<std::uint64_t> expires_in;
    std::array<Field, 4> const fields { {
        { "deviceCode", [&](Value const& v) { return store(device_code, read_string(v)); } },
        { "userCode", [&](Value const& v) { return store(user_code, read_string(v)); } },
        { "url", [&](Value const& v) { return store(url, read_string(v)); } },
        { "expiresIn", [&](Value const& v) { return store(expires_in, read_u64(v)); } },
    } };
    if (auto error = read_fields(value, "struct DeviceReply", fields))
        return std::unexpected(*error);
    if (!device_code || !user_code || !url || !expires_in)
        return std::unexpected("a field of struct DeviceReply is missing");
    return DeviceReply { std::move(*device_code), std::move(*user_code), std::move(*url), *expires_in };
}

std::expected<nlohmann::ordered_json, std::string> cloud_begin(CloudContext const& context)
{
    auto const configured = load_cloud_config(context.built_in_origin);
    if (configured.empty())
        return std::unexpected(NOT_CONNECTED_MESSAGE);
    auto origin = check_service_origin(configured);
    if (!origin)
        return std::unexpected(origin.error());

    auto request = cloud_request(context, "POST", *origin, "/auth/device/start");
    set_json_body(request, nlohmann::ordered_json::object());
    auto value = read_cloud_reply(std::move(request));
    if (!value)
        return std::unexpected(value.error());
    auto reply = read_device_reply(*value);
    if (!reply)
        return std::unexpected(UNEXPECTED_SIGN_IN_MESSAGE);

    // The address is parsed before the slot is touched, so a refused answer leaves an earlier
    // sign-in in progress as it was.
    auto page = parse_url(reply->url);
    if (!page)
        return std::unexpected(INVALID_SIGN_IN_ADDRESS_MESSAGE);
    auto service = parse_url(*origin);
    if (!service || !is_account_page_of(*page, *service) || reply->deviceCode.size() != DEVICE_CODE_BYTES
        || reply->userCode.size() != USER_CODE_BYTES || reply->expiresIn > LONGEST_SIGN_IN_SECONDS)
        return std::unexpected(INVALID_SIGN_IN_MESSAGE);

    // The bound tested above keeps this sum small. A reply read at second 1,000 with 600 seconds
    // to run gives 1,600: a poll at 1,600 still asks the service, one at 1,601 is refused as
    // expired.
    std::uint64_t const expires_at = context.clock->unix_now() + reply->expiresIn;
    {
        auto lock = lock_pending_sign_in();
        if (lock.broken())
            return std::unexpected(SIGN_IN_BUSY_MESSAGE);
        // Overwriting the slot also ends a poll still running for the earlier sign-in: its device
        // code no longer matches when it looks again.
        lock.slot() = PendingSignIn { *origin, reply->deviceCode, expires_at };
    }
    return nlohmann::ordered_json {
        { "url", reply->url },
        { "userCode", reply->userCode },
        { "expiresIn", reply->expiresIn },
    };
}

std::expected<nlohmann::ordered_json, std::string> cloud_poll(CloudContext const& context)
{
    PendingSignIn sign_in;
    {
        auto lock = lock_pending_sign_in();
        if (lock.broken())
            return std::unexpected(SIGN_IN_BUSY_MESSAGE);
        if (!lock.slot())
            return std::unexpected(START_AGAIN_MESSAGE);
        // Still valid during the very second it expires; the slot keeps an expired sign-in.
        if (lock.slot()->expiresAt < context.clock->unix_now())
            return std::unexpected(SIGN_IN_EXPIRED_MESSAGE);
        // A copy, so that the lock is released before the request and a cancel or a new sign-in
        // need not wait for the network.
        sign_in = *lock.slot();
    }

    auto request = cloud_request(context, "POST", sign_in.endpoint, "/auth/device/poll");
    set_json_body(request, nlohmann::ordered_json { { "deviceCode", sign_in.deviceCode } });
    auto value = read_cloud_reply(std::move(request));
    if (!value)
        return std::unexpected(value.error());
    if (value->is_object()) {
        // Only a literal true means that the user has yet to confirm. Without it the answer must
        // carry a token, or the poll fails.
        if (auto const* pending = value->find("pending"); pending && pending->is_bool() && pending->as_bool())
            return false;
    }
    auto const* token = value->is_object() ? value->find("token") : nullptr;
    // Past this test `value` is known to be an object, since `token` is null for anything else;
    // the lookup of "user" relies on that.
    if (!token || !token->is_string() || !is_hex_token(token->as_string()))
        return std::unexpected(INVALID_SIGN_IN_MESSAGE);
    auto const* user_value = value->find("user");
    if (!user_value)
        return std::unexpected(INVALID_ACCOUNT_MESSAGE);
    auto user = read_user(*user_value);
    if (!user)
        return std::unexpected(INVALID_ACCOUNT_MESSAGE);

    auto lock = lock_pending_sign_in();
    if (lock.broken())
        return std::unexpected(SIGN_IN_BUSY_MESSAGE);
    // A cancel, a newer sign-in or another service origin set while the request ran: the token
    // is dropped unsaved.
    bool const still_wanted = lock.slot() && lock.slot()->deviceCode == sign_in.deviceCode
        && load_cloud_config(context.built_in_origin) == sign_in.endpoint;
    // The slot is left alone here, as it may already hold a newer sign-in.
    if (!still_wanted)
        return std::unexpected(SIGN_IN_CANCELLED_MESSAGE);
    // Saved under the lock, so that no cancel comes between the check and the save.
    if (auto saved = save_session(context, Session { sign_in.endpoint, token->as_string(), std::move(*user) }); !saved)
        return std::unexpected(saved.error());
    // Emptied only after the save succeeded; when saving fails the sign-in stays in the slot.
    lock.slot().reset();
    return true;
}

} // namespace cloud
