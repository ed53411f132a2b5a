/*
 * Both commands give their step to a blocking worker and pass the outcome to one shared ending,
 * which puts the overlay settings in force and builds the reply only when the step succeeded. The
 * download first needs a saved session, then a body within the size limit, then a 2xx status, and
 * each check returns before the load starts. Undo has no such checks and goes straight to the
 * worker.
 */
#include "cloud/load_commands.h"

#include "cloud/cloud_client.h"
#include "cloud/cloud_load.h"
#include "cloud/cloud_undo.h"
#include "cloud/copy_unpack.h"
#include "cloud/session_file.h"
#include "core/records.h"
#include "core/task_runtime.h"
#include "overlay/hotkey.h"
#include "overlay/settings_commands.h"
#include "overlay/values.h"

namespace cloud {

namespace {

// The step's own failure, or the run time's text when the worker ended by an internal fault.
std::expected<nlohmann::ordered_json, std::string> finish(
    shell::AppHandle& app, std::expected<std::expected<std::string, std::string>, std::string> done)
{
    // The outer error is the worker's, the inner one the step's. The outer is tested first, since
    // there is an inner result to look at only when the worker returned one.
    if (!done)
        return std::unexpected(done.error());
    if (!*done)
        return std::unexpected(done->error());
    auto warning = reapply_overlay(app);
    return write_load_result(**done, warning);
}

} // namespace

std::expected<nlohmann::ordered_json, std::string> cloud_download(
    CloudContext const& context, shell::AppHandle& app, SyncSteps const& steps)
{
    auto const session = load_session(context);
    if (!session)
        return std::unexpected(DOWNLOAD_SIGNED_OUT_MESSAGE);
    auto request = cloud_request(context, "GET", session->endpoint, "/sync/archive", session->token);
    // An error status is refused without its body.
    request.read_error_body = false;
    auto response = read_capped_body(std::move(request), DOWNLOAD_LIMIT);
    if (!response) {
        // These two failures share one fixed text; any other keeps the message it came with.
        auto const failure = response.error().failure;
        if (failure == net::Failure::NoResponse || failure == net::Failure::BadRequest)
            return std::unexpected(DOWNLOAD_UNREACHABLE_MESSAGE);
        return std::unexpected(response.error().message);
    }
    if (response->status < 200 || response->status > 299)
        return std::unexpected(DOWNLOAD_REFUSED_MESSAGE);
    auto bytes = std::move(response->body);
    return finish(app, core::run_blocking([&] {
        auto loaded = load_cloud_copy(bytes, steps);
        // The copy can be 25 MB: it goes as soon as it is loaded, not when the reply is sent.
        std::string().swap(bytes);
        return loaded;
    }));
}

std::expected<nlohmann::ordered_json, std::string> cloud_undo(shell::AppHandle& app, SyncSteps const& steps)
{
    return finish(app, core::run_blocking([&] { return undo_cloud_load(steps); }));
}

std::optional<std::string> reapply_overlay(shell::AppHandle& app)
{
    auto const record = core::load_overlay();
    overlay::crosshair_enabled.store(record.enabled);
    overlay::emit_overlay_config(app, record);
    // The hotkey comes last, so a refused one returns its warning with the crosshair and the web
    // views already following the record.
    if (auto registered = overlay::register_overlay_hotkey(app.hotkeys(), record.hotkey); !registered)
        return registered.error();
    return std::nullopt;
}

nlohmann::ordered_json write_load_result(std::string const& folder, std::optional<std::string> const& warning)
{
    return { { "backup", folder }, { "warning", warning ? nlohmann::ordered_json(*warning) : nullptr } };
}

} // namespace cloud
