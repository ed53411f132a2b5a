/*
 * Answers the front end's update check and carries out an install. Both commands build a fresh
 * `Updater` for each call, and an install reads the feed again instead of relying on an earlier
 * check. It then downloads, starts the installer, lets file work finish and asks the application
 * to exit, in that order. `UPDATE_BUSY` is the state shared between calls, and `BusyAttempt` gives
 * it back on failure.
 */
#include "update/update_commands.h"

#include "client/processes.h"
#include "manifest/app_config.h"
#include "update/version_rule.h"

namespace update {

namespace {

// Clears the busy flag when an attempt ends without starting the installer.
class BusyAttempt {
public:
    BusyAttempt() = default;
    // A copy would clear the flag in its own destructor while the first attempt was still running.
    BusyAttempt(BusyAttempt const&) = delete;
    BusyAttempt& operator=(BusyAttempt const&) = delete;
    ~BusyAttempt()
    {
        if (!m_installer_started)
            UPDATE_BUSY.store(false);
    }
    void installer_started() { m_installer_started = true; }

private:
    bool m_installer_started = false;
};

// Settings are checked on each call, so a bad feed address or key is reported here before any
// network access.
std::expected<Updater, std::string> updater_for(shell::AppHandle const& app, UpdateContext const& context)
{
    auto const running_text = app.version();
    auto running = parse_semantic_version(running_text);
    if (!running)
        return std::unexpected("The running version " + running_text + " is not a semantic version.");
    return build_updater(context.updater, *running);
}

nlohmann::ordered_json optional_text(std::optional<std::string> const& text)
{
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

} // namespace

UpdateContext system_update_context()
{
    UpdateContext context;
    context.updater.settings = manifest::build_app_context().updater;
    context.updater.platform_key = platform::update_platform_key();
    // The process query runs at each call, so an install sees the state of that moment and not of
    // start-up.
    context.roblox_running = [] { return client::roblox_running(); };
    return context;
}

std::expected<nlohmann::ordered_json, std::string> update_check(shell::AppHandle const& app, UpdateContext const& context)
{
    auto updater = updater_for(app, context);
    if (!updater)
        return std::unexpected(updater.error());
    auto release = updater->check();
    // The detailed error is dropped for a calm general message; `update_install` passes it on.
    if (!release)
        return std::unexpected(std::string(
            "Couldn't check for updates. You can keep using this version and try again later."));
    nlohmann::ordered_json reply;
    // The running version read as a semantic version above, and such a text is its own written form.
    reply["current"] = app.version();
    reply["version"] = *release ? nlohmann::ordered_json((*release)->version) : nlohmann::ordered_json(nullptr);
    reply["notes"] = *release ? optional_text((*release)->notes) : nlohmann::ordered_json(nullptr);
    return reply;
}

std::expected<nlohmann::ordered_json, std::string> update_install(
    shell::AppHandle& app, UpdateContext const& context, std::string const& version)
{
    // Tested before the busy flag is taken, so this refusal has nothing to undo. An empty function
    // skips the test.
    if (context.roblox_running && context.roblox_running())
        return std::unexpected(std::string("Close Roblox before installing an update so session settings can be restored."));
    // Setting and reading happen in one atomic step, so of two calls arriving together only one
    // sees false and goes on.
    if (UPDATE_BUSY.exchange(true))
        return std::unexpected(std::string("An update is already being installed."));
    // Must come after the exchange succeeded; built earlier, a refused call would clear the
    // running attempt's flag on its way out.
    BusyAttempt attempt;

    auto updater = updater_for(app, context);
    if (!updater)
        return std::unexpected(updater.error());
    auto release = updater->check();
    if (!release)
        return std::unexpected(release.error());
    if (!*release)
        return std::unexpected(std::string("No newer update is available."));
    // Exact text comparison with the version the user agreed to, so a feed that changed since then
    // never installs something else.
    if ((*release)->version != version)
        return std::unexpected(std::string("The available update changed. Check again before installing."));
    if (!is_https((*release)->url))
        return std::unexpected(std::string("Refusing an update download without HTTPS."));

    // Adds up the pieces: 4096 and then 1000 bytes report 4096 and 5096. Capturing by reference
    // works because `download` blocks until the transfer is over.
    std::uint64_t downloaded = 0;
    auto package = updater->download(**release, [&](std::size_t piece, std::optional<std::uint64_t> total) {
        downloaded += piece;
        nlohmann::ordered_json event;
        event["downloaded"] = downloaded;
        event["total"] = total ? nlohmann::ordered_json(*total) : nlohmann::ordered_json(nullptr);
        app.emit("update-progress", event.dump());
    });
    if (!package)
        return std::unexpected("Update couldn't be installed: " + package.error());

    auto& installer = context.installer ? *context.installer : platform::system_update_installer();
    if (auto started = installer.start(*package); !started)
        return std::unexpected("Update couldn't be installed: " + started.error());
    // Reached only once the installer has started. A failed start returns above and leaves the
    // flag to be cleared, so the user can try again.
    attempt.installer_started();
    if (context.finish_file_work)
        context.finish_file_work();
    app.exit(0);
    return nlohmann::ordered_json(nullptr);
}

} // namespace update
