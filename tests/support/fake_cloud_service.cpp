/*
 * Runs a loopback server that plays the account and cloud copy service, so tests can drive sign-in
 * and sync and then inspect what was sent. A request passes through one wrapper: it is logged,
 * waits while its method and path are held, is answered by a matching script, or else reaches the
 * endpoint's handler. The test and the server's threads share the state under m_mutex, and
 * m_changed announces new requests, releases and shutdown. Sign-in goes from start through pending
 * polls to a bearer token; an upload has to name the revision it replaces.
 */
#include "support/fake_cloud_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <functional>
#include <random>
#include <stdexcept>

namespace test {

namespace {

using Handler = std::function<void(httplib::Request const&, httplib::Response&)>;

// The ordered JSON type keeps members as they were written, so the text of a body is predictable.
void send_json(httplib::Response& res, int status, nlohmann::ordered_json const& value)
{
    res.status = status;
    res.set_content(value.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, std::string const& text)
{
    send_json(res, status, { { "error", text } });
}

nlohmann::ordered_json account_json(CloudAccount const& account)
{
    return { { "id", account.id }, { "email", account.email }, { "verified", account.verified } };
}

nlohmann::ordered_json remote_json(FakeCloudService::Stored const& stored)
{
    nlohmann::ordered_json remote { { "revision", stored.revision }, { "bytes", stored.archive.size() } };
    // The member is present even without a time; it is null then.
    remote["updated"] = stored.updated ? nlohmann::ordered_json(*stored.updated) : nlohmann::ordered_json(nullptr);
    return remote;
}

// `object` with a member "pad" added so that the whole text is `size` bytes long.
std::string padded_json(std::string object, std::size_t size)
{
    bool const empty = object == "{}";
    // The length with an empty pad in place. For "{}" that is 2 + 8 = 10, so a size of 12 leaves
    // two fill bytes: {"pad":"xx"}. Other objects need a comma as well, 9 bytes instead of 8.
    std::size_t const frame = object.size() + (empty ? std::string_view(R"("pad":"")").size()
                                                     : std::string_view(R"(,"pad":"")").size());
    if (size < frame)
        throw std::invalid_argument("the scripted body cannot be that short");
    // Takes off the closing brace, which returns below together with the pad's closing quote.
    object.pop_back();
    object += empty ? R"("pad":")" : R"(,"pad":")";
    object += std::string(size - frame, 'x');
    object += "\"}";
    return object;
}

bool is_pseudo_header(std::string const& name)
{
    // The HTTP library files the connection's addresses among the headers.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

std::string random_text(std::string_view alphabet, std::size_t length)
{
    // One generator serves all threads, so it has its own mutex. Callers may already hold m_mutex;
    // nothing else is locked in here, so the two cannot deadlock.
    static std::mutex mutex;
    static std::mt19937_64 generator { std::random_device {}() };
    std::lock_guard lock(mutex);
    // Both bounds are included, hence the - 1.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += alphabet[pick(generator)];
    return text;
}

TlsCertificate certificate_in(std::filesystem::path const& folder)
{
    std::filesystem::create_directories(folder);
    return make_tls_certificate(folder);
}

std::string new_token()
{
    return random_text("0123456789abcdef", 64);
}

} // namespace

std::optional<std::string> LoggedRequest::header(std::string_view name) const
{
    for (auto const& [key, value] : headers) {
        // Header names ignore case. The casts matter because tolower() is undefined for negative
        // char values. With repeated headers the first one wins.
        if (std::ranges::equal(key, name, [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
            return value;
    }
    return std::nullopt;
}

Scripted Scripted::reply(int status, std::string body, std::string content_type)
{
    Scripted script;
    script.kind = Kind::Reply;
    script.status = status;
    script.body = std::move(body);
    script.content_type = std::move(content_type);
    return script;
}

Scripted Scripted::redirect(std::string location, int status, std::string body)
{
    Scripted script;
    script.kind = Kind::Redirect;
    script.status = status;
    script.location = std::move(location);
    script.body = std::move(body);
    return script;
}

Scripted Scripted::sized(int status, std::size_t size, std::string object)
{
    Scripted script;
    script.kind = Kind::Sized;
    script.status = status;
    script.size = size;
    // Built here rather than when the request is served, so a size that is too small throws in the
    // test that asked for it.
    script.body = padded_json(std::move(object), size);
    return script;
}

Scripted Scripted::drop_mid_body()
{
    Scripted script;
    script.kind = Kind::DropMidBody;
    return script;
}

Scripted Scripted::stall_mid_body()
{
    Scripted script;
    script.kind = Kind::StallMidBody;
    return script;
}

Scripted Scripted::stall()
{
    Scripted script;
    script.kind = Kind::StallBeforeHead;
    return script;
}

// With a certificate choice other than Trusted, the server presents a second certificate made in
// its own folder, while m_trusted stays the one it does not serve.
FakeCloudService::FakeCloudService(std::filesystem::path const& folder, Certificate certificate)
    : m_trusted(certificate_in(folder / "trusted"))
    , m_served(certificate == Certificate::Trusted ? m_trusted : certificate_in(folder / "foreign"))
    , m_server(std::make_unique<LoopbackServer>(m_served))
{
    m_accounts[m_account.id] = m_account;
    // Routes and the first account are in place before the server starts, so no request can come
    // ahead of its handler.
    route();
    m_server->start();
}

FakeCloudService::~FakeCloudService()
{
    {
        std::lock_guard lock(m_mutex);
        // Handlers may be blocked in a hold or a stall. The flag is set under the lock and
        // announced before the server is torn down, so that they wake and finish; the lock is
        // released first because they need it to wake.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_server.reset();
}

std::string FakeCloudService::origin() const
{
    return m_server->origin();
}

void FakeCloudService::set_pending_polls(int polls)
{
    std::lock_guard lock(m_mutex);
    // Copied into a device code when sign-in starts, so codes already handed out keep their own
    // count.
    m_pending_polls = polls;
}

void FakeCloudService::set_expires_in(std::uint64_t seconds)
{
    std::lock_guard lock(m_mutex);
    m_expires_in = seconds;
}

void FakeCloudService::set_account(CloudAccount account)
{
    std::lock_guard lock(m_mutex);
    // Copied before the move below, as both places need the value. Sign-ins started from now on
    // use this account; those already started keep the id they were given.
    m_accounts[account.id] = account;
    m_account = std::move(account);
}

std::string FakeCloudService::issue_token(CloudAccount const& account)
{
    std::lock_guard lock(m_mutex);
    // Registered along with the token, since signed_in() needs to find both. The account that
    // device sign-in uses does not change.
    m_accounts[account.id] = account;
    auto token = new_token();
    m_tokens[token] = account.id;
    return token;
}

void FakeCloudService::revoke_all_tokens()
{
    std::lock_guard lock(m_mutex);
    // Accounts and stored copies stay, so a client gets 401 until it has a new token and then
    // finds its data again.
    m_tokens.clear();
}

bool FakeCloudService::token_valid(std::string const& token) const
{
    std::lock_guard lock(m_mutex);
    return m_tokens.contains(token);
}

std::vector<std::pair<std::string, std::string>> FakeCloudService::device_codes() const
{
    std::lock_guard lock(m_mutex);
    return m_issued_codes;
}

FakeCloudService::Stored FakeCloudService::stored(std::string const& account_id) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_stored.find(account_id);
    // An unknown account gives an empty Stored, and no entry is added for it.
    return found == m_stored.end() ? Stored {} : found->second;
}

void FakeCloudService::set_stored(std::string const& account_id, Stored stored)
{
    std::lock_guard lock(m_mutex);
    m_stored[account_id] = std::move(stored);
}

void FakeCloudService::set_archive_limit(std::size_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_archive_limit = bytes;
}

void FakeCloudService::script(std::string method, std::string path, Scripted script)
{
    std::lock_guard lock(m_mutex);
    // Replaces an earlier script for the same method and path. It is not used up by a request: it
    // answers until it is replaced or cleared.
    m_scripts.insert_or_assign({ std::move(method), std::move(path) }, std::move(script));
}

void FakeCloudService::clear_scripts()
{
    std::lock_guard lock(m_mutex);
    m_scripts.clear();
}

void FakeCloudService::hold(std::string method, std::string path)
{
    std::lock_guard lock(m_mutex);
    m_held.emplace_back(std::move(method), std::move(path));
}

void FakeCloudService::release_held()
{
    {
        std::lock_guard lock(m_mutex);
        // Drops all holds at once; the waiting requests then go on to their script or handler.
        m_held.clear();
    }
    m_changed.notify_all();
}

bool FakeCloudService::wait_for_request(std::string_view method, std::string_view path, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // Searches the whole log, so a request that came before this call counts too. To wait for a
    // fresh one, call clear_requests() first. Returns false when the time is up.
    return m_changed.wait_for(lock, timeout, [&] {
        return std::ranges::any_of(m_log, [&](auto const& logged) { return logged.method == method && logged.path == path; });
    });
}

std::vector<LoggedRequest> FakeCloudService::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void FakeCloudService::clear_requests()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

bool FakeCloudService::apply_script(httplib::Request const& req, httplib::Response& res)
{
    std::unique_lock lock(m_mutex);
    auto found = m_scripts.find({ req.method, req.path });
    if (found == m_scripts.end())
        return false;
    // A copy, because the stall below gives up the lock while it waits and the test may change the
    // scripts meanwhile.
    Scripted const script = found->second;
    switch (script.kind) {
    case Scripted::Kind::Reply:
    case Scripted::Kind::Sized:
        res.status = script.status;
        if (!script.body.empty())
            res.set_content(script.body, script.content_type);
        break;
    case Scripted::Kind::Redirect:
        res.status = script.status;
        res.set_header("Location", script.location);
        if (!script.body.empty())
            res.set_content(script.body, script.content_type);
        break;
    case Scripted::Kind::DropMidBody:
        res.status = 200;
        // Announces 1000 bytes but delivers 11. The second call comes with offset 11 and returns
        // false, so the client sees a body shorter than its declared length.
        res.set_content_provider(1000, "application/json", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset > 0)
                return false; // the connection drops after the first bytes
            sink.write(R"({"pending":)", 11);
            return true;
        });
        break;
    case Scripted::Kind::StallBeforeHead:
        // Waiting releases m_mutex, so other requests are still served while this one gets no
        // answer, not even a status line, until shutdown.
        m_changed.wait(lock, [this] { return m_stopping; });
        res.status = 503;
        break;
    case Scripted::Kind::StallMidBody:
        res.status = 200;
        // The provider runs while the response is being written, after this function has returned
        // and released its lock, so it can take m_mutex itself.
        res.set_content_provider(1000, "application/json", [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset == 0) {
                sink.write(R"({"pending":)", 11);
                return true;
            }
            // Nothing more until the service stops.
            std::unique_lock held(m_mutex);
            m_changed.wait(held, [this] { return m_stopping; });
            return false;
        });
        break;
    }
    return true;
}

// Takes no lock, because the handlers that call it already run under m_mutex. Gives nullopt when
// the header is missing or not a bearer token, and when the token or its account is unknown.
std::optional<CloudAccount> FakeCloudService::signed_in(httplib::Request const& req) const
{
    auto const authorization = req.get_header_value("Authorization");
    if (!authorization.starts_with("Bearer "))
        return std::nullopt;
    // Skips the 7 characters of "Bearer ".
    auto token = m_tokens.find(authorization.substr(7));
    if (token == m_tokens.end())
        return std::nullopt;
    auto account = m_accounts.find(token->second);
    if (account == m_accounts.end())
        return std::nullopt;
    return account->second;
}

void FakeCloudService::route()
{
    auto& server = m_server->server();
    // Big enough for an archive one byte over any limit a test sets; the limit itself is the
    // endpoint's to enforce, with the service's own refusal.
    server.set_payload_max_length(64u * 1024 * 1024);

    // Wraps a handler with the steps shared by all endpoints. The handler runs with m_mutex held,
    // so it may use the members directly but must not call the public methods that lock it.
    auto endpoint = [this](Handler handler) {
        return [this, handler = std::move(handler)](httplib::Request const& req, httplib::Response& res) {
            {
                std::unique_lock lock(m_mutex);
                LoggedRequest logged { req.method, req.path, {}, req.body };
                for (auto const& [name, value] : req.headers) {
                    if (!is_pseudo_header(name))
                        logged.headers.emplace_back(name, value);
                }
                m_log.push_back(std::move(logged));
                // Announced before the hold, so wait_for_request() can report a request that is
                // still being held. A test can thus wait for it, change something and then release
                // it.
                m_changed.notify_all();
                m_changed.wait(lock, [&] {
                    return m_stopping || std::ranges::find(m_held, std::pair(req.method, req.path)) == m_held.end();
                });
            }
            // Called between the two locked blocks, since it locks m_mutex itself. A script set
            // during a hold therefore still applies to the held request.
            if (apply_script(req, res))
                return;
            std::lock_guard lock(m_mutex);
            handler(req, res);
        };
    };

    server.Post("/auth/device/start", endpoint([this](auto const&, auto& res) {
        auto device_code = new_token();
        auto user_code = random_text("BCDFGHJKLMNPQRSTVWXZ", 5) + "-" + random_text("BCDFGHJKLMNPQRSTVWXZ", 5) + "-"
            + random_text("23456789", 4);
        // The poll count and the account are fixed here, whatever the test sets later.
        m_device_codes[device_code] = DeviceCode { user_code, m_pending_polls, m_account.id, false };
        m_issued_codes.emplace_back(device_code, user_code);
        send_json(res, 200,
            { { "deviceCode", device_code }, { "userCode", user_code }, { "url", origin() + "/account" },
                { "expiresIn", m_expires_in } });
    }));

    server.Post("/auth/device/poll", endpoint([this](httplib::Request const& req, auto& res) {
        // With false as the last argument, bad JSON gives a discarded value instead of an
        // exception, and the is_object() check refuses it like any other wrong type.
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("deviceCode") || !body["deviceCode"].is_string())
            return refuse(res, 400, "Send the device code.");
        auto found = m_device_codes.find(body["deviceCode"].get<std::string>());
        if (found == m_device_codes.end())
            return refuse(res, 400, "Unknown sign-in request.");
        auto& code = found->second;
        if (code.used)
            return refuse(res, 400, "This sign-in request was already used.");
        // With polls_left at 2, the first two polls answer pending and the third one gets the
        // token.
        if (code.polls_left > 0) {
            --code.polls_left;
            return send_json(res, 200, { { "pending", true } });
        }
        // The entry stays in the map, so another poll is told that the code was used and not that
        // it is unknown.
        code.used = true;
        auto token = new_token();
        m_tokens[token] = code.account_id;
        send_json(res, 200, { { "token", token }, { "user", account_json(m_accounts.at(code.account_id)) } });
    }));

    server.Get("/account", endpoint([](auto const&, auto& res) {
        res.set_content("<!doctype html><title>Vask account</title><p>Enter the code shown in Vask.</p>",
            "text/html; charset=utf-8");
    }));

    server.Get("/me", endpoint([this](httplib::Request const& req, auto& res) {
        auto account = signed_in(req);
        if (!account)
            return refuse(res, 401, "Sign in first.");
        send_json(res, 200, account_json(*account));
    }));

    server.Get("/sync", endpoint([this](httplib::Request const& req, auto& res) {
        auto account = signed_in(req);
        if (!account)
            return refuse(res, 401, "Sign in first.");
        // An account without a copy gets an empty entry here, and the answer describes that one.
        send_json(res, 200, remote_json(m_stored[account->id]));
    }));

    server.Put("/sync/archive", endpoint([this](httplib::Request const& req, auto& res) {
        auto account = signed_in(req);
        if (!account)
            return refuse(res, 401, "Sign in first.");
        auto const base_text = req.get_header_value("X-Base-Revision");
        std::uint64_t base = 0;
        auto const [end, error] = std::from_chars(base_text.data(), base_text.data() + base_text.size(), base);
        // The whole text has to be a number: "12x" stops before the x, while "-1" and a value too
        // big for 64 bits set an error. All of these get 400.
        if (base_text.empty() || error != std::errc() || end != base_text.data() + base_text.size())
            return refuse(res, 400, "Say which cloud copy this one replaces.");
        // A body of exactly the limit passes. This comes before the revision check, so an upload
        // that is both too large and out of date gets 413, not 409.
        if (req.body.size() > m_archive_limit)
            return refuse(res, 413, "The cloud copy is too large.");
        auto& stored = m_stored[account->id];
        // Guards against overwriting a copy the client has not seen. At revision 3, an upload
        // based on 3 is stored as 4; a second one still based on 3 gets 409 and changes nothing. A
        // first upload is based on 0.
        if (base != stored.revision)
            return refuse(res, 409, "Your cloud copy changed on another PC. Refresh and try again.");
        stored.revision += 1;
        stored.archive = req.body;
        stored.updated = static_cast<std::int64_t>(std::time(nullptr));
        send_json(res, 200, remote_json(stored));
    }));

    server.Get("/sync/archive", endpoint([this](httplib::Request const& req, auto& res) {
        auto account = signed_in(req);
        if (!account)
            return refuse(res, 401, "Sign in first.");
        auto const& stored = m_stored[account->id];
        // Revision 0 means nothing was uploaded yet. An uploaded archive that is empty has a
        // higher revision and is still served.
        if (stored.revision == 0)
            return refuse(res, 404, "There is no cloud copy yet.");
        res.set_content(stored.archive, "application/zip");
    }));

    server.Post("/logout", endpoint([this](httplib::Request const& req, auto& res) {
        if (!signed_in(req))
            return refuse(res, 401, "Sign in first.");
        // signed_in() has accepted the header, so it is known to start with "Bearer ". Other
        // tokens of the same account stay valid.
        m_tokens.erase(req.get_header_value("Authorization").substr(7));
        send_json(res, 200, nlohmann::ordered_json::object());
    }));
}

} // namespace test
