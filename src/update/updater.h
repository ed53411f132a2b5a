#pragma once

#include "manifest/app_config.h"
#include "update/feed.h"
#include "update/minisign.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

// The application updater: reads the update feed, decides with `update_differs` whether its
// release is an update, and downloads and verifies a release's package. Blocking; any thread.
namespace update {

// The feed body and the package are held in memory; neither may grow past these.
inline constexpr std::size_t FEED_BODY_CAP = 1024 * 1024;
inline constexpr std::size_t PACKAGE_CAP = 512 * 1024 * 1024;

struct UpdaterConfig {
    // The application description's updater settings: the feed address, the public key, whether
    // every signature must state its version.
    manifest::UpdaterSettings settings;
    // Certificate authorities to trust instead of the system's (tests only).
    std::string ca_file;
    // The feed's key for this build's platform, such as "linux-x86_64".
    std::string platform_key;
    std::chrono::milliseconds feed_limit = std::chrono::seconds(30);
    std::chrono::milliseconds download_limit = std::chrono::minutes(30);
};

// Called for every piece of the package received: its length and the reply's "Content-Length"
// (none when absent or unreadable). Runs on the downloading thread.
using OnPiece = std::function<void(std::size_t piece, std::optional<std::uint64_t> total)>;

class Updater {
public:
    // The feed's release for this platform when `update_differs` counts it as an update of the
    // running version; none otherwise. Fails with a text when the feed cannot be had or read.
    [[nodiscard]] std::expected<std::optional<Release>, std::string> check() const;

    // The package of `release`, fetched from its address (which must be https, as must every
    // redirect) and verified against the public key and the release's version. Fails with a
    // text; a package that fails verification is never handed out.
    [[nodiscard]] std::expected<std::string, std::string> download(Release const&, OnPiece const&) const;

private:
    friend std::expected<Updater, std::string> build_updater(UpdaterConfig const&, manifest::SemanticVersion const&);
    Updater() = default;

    std::string m_feed_url;
    MinisignKey m_key;
    SignedVersion m_signed_version = SignedVersion::Required;
    UpdaterConfig m_config;
    manifest::SemanticVersion m_running;
    std::string m_user_agent;
};

// An updater for the running version. Fails with a text when the settings hold no usable feed
// address (exactly one https address) or no minisign public key.
[[nodiscard]] std::expected<Updater, std::string> build_updater(
    UpdaterConfig const&, manifest::SemanticVersion const& running);

// Whether the address reads as an absolute address with the scheme "https".
[[nodiscard]] bool is_https(std::string_view address);

// The https address with a host and no user name or password, written out in full
// ("https://host[:port]/path?query") so that the HTTP client reads it exactly as it was checked;
// none for any other address.
[[nodiscard]] std::optional<std::string> https_address(std::string_view address);

} // namespace update
