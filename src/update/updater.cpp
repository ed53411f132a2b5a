/*
 * Fetches the update feed and the package over HTTPS and hands a package out only once its
 * signature and signed version hold. `build_updater` checks the settings first and is the way to
 * get a configured `Updater`, whose const methods only read its fields. `check` turns the feed
 * into an optional release, and `download` takes such a release through address, transfer,
 * signature and version checks, stopping at the first failure.
 */
#include "update/updater.h"

#include "cloud/url.h"
#include "net/http.h"
#include "update/version_rule.h"

namespace update {

namespace {

std::string status_text(long status)
{
    auto const reason = net::reason_phrase(status);
    // A status without a known reason phrase is given as the bare number.
    return reason.empty() ? std::to_string(status) : std::to_string(status) + " " + std::string(reason);
}

bool success(long status)
{
    return status >= 200 && status <= 299;
}

} // namespace

// Looks at the scheme alone; `https_address` also refuses a missing host and login details, and it
// decides what is actually requested.
bool is_https(std::string_view address)
{
    auto url = cloud::parse_url(address);
    return url && url->scheme == "https";
}

std::optional<std::string> https_address(std::string_view address)
{
    auto url = cloud::parse_url(address);
    if (!url || url->scheme != "https" || !url->host || url->host->empty() || !url->username.empty() || url->password)
        return std::nullopt;
    auto text = cloud::origin_text(*url) + url->path;
    if (url->query)
        text += "?" + *url->query;
    return text;
}

std::expected<Updater, std::string> build_updater(UpdaterConfig const& config, manifest::SemanticVersion const& running)
{
    if (config.settings.endpoints.empty())
        return std::unexpected(std::string("The updater has no update feed address."));
    // The empty list is refused before this with its own message, so `front()` below has exactly
    // one element to return.
    if (config.settings.endpoints.size() != 1)
        return std::unexpected(std::string("The updater takes exactly one update feed address."));
    auto feed = https_address(config.settings.endpoints.front());
    if (!feed)
        return std::unexpected("The update feed address " + config.settings.endpoints.front() + " is not an https address.");
    auto key = read_public_key(config.settings.pubkey);
    if (!key)
        return std::unexpected(key.error());
    Updater updater;
    updater.m_feed_url = std::move(*feed);
    updater.m_key = *key;
    updater.m_signed_version
        = config.settings.require_signed_version ? SignedVersion::Required : SignedVersion::Optional;
    // The updater keeps its own copy, as the time limits, platform key and certificate file are
    // read at each request.
    updater.m_config = config;
    updater.m_running = running;
    updater.m_user_agent = "Vask-Updater/" + running.text();
    return updater;
}

std::expected<std::optional<Release>, std::string> Updater::check() const
{
    net::Request request;
    request.url = m_feed_url;
    request.headers = { { "User-Agent", m_user_agent }, { "Accept", "application/json" } };
    request.total_limit = m_config.feed_limit;
    request.redirects = net::Redirects::HttpsOnly;
    // The error text below states this cap as 1 MiB, so the two must change together; the same
    // holds for `PACKAGE_CAP` and 512 MiB.
    request.body_cap = FEED_BODY_CAP;
    request.read_error_body = false;
    request.ca_file = m_config.ca_file;
    auto reply = net::perform(request);
    if (!reply) {
        if (reply.error().failure == net::Failure::TooLarge)
            return std::unexpected(std::string("The update feed is larger than 1 MiB."));
        return std::unexpected("The update feed could not be read: " + reply.error().detail);
    }
    if (!success(reply->status))
        return std::unexpected("Update feed request failed with status: " + status_text(reply->status));
    auto release = read_feed(reply->body, m_config.platform_key);
    if (!release)
        return std::unexpected(release.error());
    // A feed without this platform and a feed with the running version both give none, so callers
    // cannot tell them apart. The empty case is tested first because the second test reads the
    // release.
    if (!*release || !update_differs(m_running, (*release)->parsed))
        return std::optional<Release> {};
    return release;
}

std::expected<std::string, std::string> Updater::download(Release const& release, OnPiece const& on_piece) const
{
    // The address comes straight from the feed, so it is checked here whatever the caller tested
    // before.
    auto address = https_address(release.url);
    if (!address)
        return std::unexpected(std::string("The update download address is not valid."));
    net::Request request;
    request.url = std::move(*address);
    request.headers = { { "User-Agent", m_user_agent }, { "Accept", "application/octet-stream" } };
    request.total_limit = m_config.download_limit;
    request.redirects = net::Redirects::HttpsOnly;
    request.body_cap = PACKAGE_CAP;
    request.read_error_body = false;
    // Pieces are reported as they arrive, before verification, so the callback may count them but
    // learns nothing about whether the package is genuine.
    request.on_piece = on_piece;
    request.ca_file = m_config.ca_file;
    auto reply = net::perform(request);
    if (!reply) {
        // Without a default case, compilers that warn about unhandled enumerators point here when
        // a failure kind is added. The kinds that break out share the general message.
        switch (reply.error().failure) {
        case net::Failure::TooLarge:
            return std::unexpected(std::string("The update package is larger than 512 MiB."));
        case net::Failure::BrokenAfterHead:
            return std::unexpected("The update download broke off: " + reply.error().detail);
        case net::Failure::NoClient:
        case net::Failure::BadRequest:
        case net::Failure::NoResponse:
            break;
        }
        return std::unexpected("The update download failed: " + reply.error().detail);
    }
    // Tested before the signature, so an error page is reported by its status and not as a
    // signature mismatch.
    if (!success(reply->status))
        return std::unexpected("Download request failed with status: " + status_text(reply->status));

    // The feed wraps the whole signature file in Base64; the signature lines inside are decoded
    // again by `verify_minisign`.
    auto signature_file = decode_base64(release.signature);
    if (!signature_file)
        return std::unexpected(std::string("The update signature is not a minisign signature."));
    auto trusted_comment = verify_minisign(reply->body, *signature_file, m_key);
    if (!trusted_comment)
        return std::unexpected(trusted_comment.error());
    // Runs after verification because the comment proves nothing until then. A genuine package
    // whose comment says "version:0.2.0" is refused when the feed announces it as 0.3.0.
    if (auto version = check_signed_version(*trusted_comment, release.version, m_signed_version); !version)
        return std::unexpected(version.error());
    // Moved out, so a package of up to 512 MiB is not copied.
    return std::move(reply->body);
}

} // namespace update
