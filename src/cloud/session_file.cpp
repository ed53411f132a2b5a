#include "cloud/session_file.h"

#include "cloud/cloud_config.h"
#include "core/data_folder.h"
#include "core/json_read.h"
#include "core/state_files.h"
#include "platform/system_words.h"

#include <array>
#include <cerrno>
#include <unistd.h>

namespace cloud {

namespace {

// The sealed sign-in is a few hundred bytes; its reader is the protected storage, not this rule.
core::RecordRule const& session_file_rule()
{
    static core::RecordRule const rule { "The saved sign-in", core::MAX_STATE_FILE_BYTES, {} };
    return rule;
}

// Every field of these records is required: a field that stayed unset refuses the record.
template<class T> std::optional<std::string> missing(std::optional<T> const& field, std::string_view key)
{
    if (field)
        return std::nullopt;
    return "missing field `" + std::string(key) + "`";
}

} // namespace

std::expected<User, std::string> read_user(core::json::Value const& value)
{
    using namespace core::json;
    std::optional<std::string> id, email;
    std::optional<bool> verified;
    std::array<Field, 3> const fields { {
        { "id", [&](Value const& v) { return store(id, read_string(v)); } },
        { "email", [&](Value const& v) { return store(email, read_string(v)); } },
        { "verified", [&](Value const& v) { return store(verified, read_bool(v)); } },
    } };
    if (auto error = read_fields(value, "struct User", fields))
        return std::unexpected(*error);
    for (auto error : { missing(id, "id"), missing(email, "email"), missing(verified, "verified") }) {
        if (error)
            return std::unexpected(*error);
    }
    return User { std::move(*id), std::move(*email), *verified };
}

std::expected<Session, std::string> read_session(core::json::Value const& value)
{
    using namespace core::json;
    std::optional<std::string> endpoint, token;
    std::optional<User> user;
    std::array<Field, 3> const fields { {
        { "endpoint", [&](Value const& v) { return store(endpoint, read_string(v)); } },
        { "token", [&](Value const& v) { return store(token, read_string(v)); } },
        { "user", [&](Value const& v) { return store(user, read_user(v)); } },
    } };
    if (auto error = read_fields(value, "struct Session", fields))
        return std::unexpected(*error);
    for (auto error : { missing(endpoint, "endpoint"), missing(token, "token"), missing(user, "user") }) {
        if (error)
            return std::unexpected(*error);
    }
    return Session { std::move(*endpoint), std::move(*token), std::move(*user) };
}

nlohmann::ordered_json user_json(User const& user)
{
    return nlohmann::ordered_json { { "id", user.id }, { "email", user.email }, { "verified", user.verified } };
}

std::string session_plain_text(Session const& session)
{
    nlohmann::ordered_json plain
        = { { "endpoint", session.endpoint }, { "token", session.token }, { "user", user_json(session.user) } };
    return plain.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

SavedSignIn read_saved_sign_in(CloudContext const& context)
{
    // Every way to fail here means "signed out".
    auto read = core::read_record_file(core::data_file(SESSION_FILE), session_file_rule());
    if (!read || !*read)
        return {};
    auto& sealed = *read;
    auto plain = context.storage->unprotect(*sealed);
    if (!plain) {
        if (!plain.error().lasting)
            return {};
        return SavedSignIn { std::nullopt, std::move(*sealed), plain.error().reason };
    }
    auto value = core::json::parse_strict(*plain);
    if (!value)
        return {};
    auto session = read_session(*value);
    if (!session)
        return {};
    // A sign-in belongs to the one service origin it was made with.
    if (session->endpoint != load_cloud_config(context.built_in_origin))
        return {};
    return SavedSignIn { std::move(*session), std::nullopt, {} };
}

std::optional<Session> load_session(CloudContext const& context)
{
    return read_saved_sign_in(context).session;
}

std::string unopenable_sign_in_message(std::string_view reason)
{
    return "Your saved sign-in can't be opened any more (" + std::string(reason)
        + "), so you've been signed out. Sign in again when you're ready.";
}

std::expected<void, std::string> save_session(CloudContext const& context, Session const& session)
{
    auto sealed = context.storage->protect(session_plain_text(session));
    if (!sealed)
        return std::unexpected(platform::protection_failure_message(sealed.error()));
    // Readable by its owner alone, though what it holds is sealed; made exclusively, so a link or
    // a second name left under the temporary's name is never written through.
    return core::replace_file(core::data_file(SESSION_FILE), *sealed, session_file_rule(),
        { .mode = 0600, .durability = platform::Durability::Synced });
}

std::expected<void, std::string> remove_session()
{
    // A file or a link only: a folder in the file's place is a failure to report, never something
    // to delete.
    auto const removed = platform::remove_file(core::data_file(SESSION_FILE));
    if (removed || removed.error() == std::errc::no_such_file_or_directory)
        return {};
    return std::unexpected(platform::words::SIGN_IN_NOT_REMOVED);
}

void remove_session_if(std::string_view sealed)
{
    auto const file = core::data_file(SESSION_FILE);
    auto const read = core::read_record_file(file, session_file_rule());
    if (read && *read == sealed)
        (void)platform::remove_file(file);
}

} // namespace cloud
