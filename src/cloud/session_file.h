#pragma once

#include "cloud/cloud_context.h"
#include "core/json_value.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>

// The saved sign-in of the cloud account, "cloud-session.bin" in the data folder: the plain form
// of a `Session`, sealed by the user's protected storage so that neither another user nor a copy
// of the file elsewhere can read the token.
namespace cloud {

inline constexpr char const* SESSION_FILE = "cloud-session.bin";

// What a command that needs the saved sign-in answers without one.
inline constexpr char const* SIGN_IN_FIRST_MESSAGE = "Sign in first.";

// The account as the cloud service describes it.
struct User {
    std::string id;
    std::string email;
    bool verified = false;
    bool operator==(User const&) const = default;
};

struct Session {
    // The service origin the sign-in was made with; the sign-in counts only while it is in force.
    std::string endpoint;
    // Sent as the bearer token of every signed-in request; never shown, logged or stored in clear.
    std::string token;
    User user;
    bool operator==(Session const&) const = default;
};

// The records as the service and the file give them: an object with every field present (other
// keys ignored, a repeated key refused) or an array of the field values in field order.
[[nodiscard]] std::expected<User, std::string> read_user(core::json::Value const&);
[[nodiscard]] std::expected<Session, std::string> read_session(core::json::Value const&);

// {"id","email","verified"}, as replies carry the account.
[[nodiscard]] nlohmann::ordered_json user_json(User const&);

// The plain form: compact JSON, keys `endpoint`, `token`, `user` {`id`, `email`, `verified`}.
[[nodiscard]] std::string session_plain_text(Session const&);

// The saved sign-in, or none when there is no file, it does not open with this user's key, it
// does not read as a `Session`, or it was made with another origin than the one in force (as
// `load_cloud_config` gives it). Never fails and reports nothing.
[[nodiscard]] std::optional<Session> load_session(CloudContext const&);

struct SavedSignIn {
    std::optional<Session> session;
    // A saved sign-in that will never open again (the key it was sealed with is gone or not fit
    // to use, or the file was damaged): its bytes, and the storage's reason.
    std::optional<std::string> unopenable;
    std::string reason;
};

// `load_session`, telling a saved sign-in that will never open apart from none at all.
[[nodiscard]] SavedSignIn read_saved_sign_in(CloudContext const&);

// What the account status says after signing out a saved sign-in that no longer opens.
[[nodiscard]] std::string unopenable_sign_in_message(std::string_view reason);

// Seals the plain form and replaces "cloud-session.bin" through "cloud-session.tmp". Fails with
// `protection_failure_message` when sealing fails, or with the system's error text when the
// temporary file cannot be written or moved; the previous saved sign-in then stays as it was.
[[nodiscard]] std::expected<void, std::string> save_session(CloudContext const&, Session const&);

// Deletes the saved sign-in, which signs the user out on this PC. A file that is not there (or
// whose folder is not) is success; any other failure is `platform::words::SIGN_IN_NOT_REMOVED`.
[[nodiscard]] std::expected<void, std::string> remove_session();

// Deletes the saved sign-in only while it still holds `sealed`, so that a sign-in saved meanwhile
// stays. Nothing is reported.
void remove_session_if(std::string_view sealed);

} // namespace cloud
