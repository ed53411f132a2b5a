/*
 * Maps the command names a page sends to the bodies that answer them, and hands requests to the
 * dispatcher together with that table and a command context. Small adapters stand between the
 * table and the feature modules, taking from the call the part of the context, or the application,
 * that a module asks for. A request arrives through the process-wide entry, which uses the context
 * installed last, or through a handler that keeps the context it was made with. The installed
 * context is shared state behind a mutex; until the start-up installs one, requests get an empty
 * context.
 */
#include "app/command_table.h"

#include "app/command_row.h"
#include "app/general_commands.h"
#include "app/status_push.h"
#include "client/launch.h"
#include "cloud/account_status.h"
#include "cloud/cloud_upload.h"
#include "cloud/device_sign_in.h"
#include "cloud/load_commands.h"
#include "cloud/sign_out.h"
#include "core/build_config.h"
#include "core/task_runtime.h"
#include "mods/cursor_mods.h"
#include "mods/sky_mods.h"
#include "mods/mod_commands.h"
#include "mods/mod_create.h"
#include "mods/mod_export.h"
#include "library/discover.h"
#include "library/home.h"
#include "library/profile.h"
#include "library/search.h"
#include "net/net_info.h"
#include "overlay/image.h"
#include "overlay/settings_commands.h"
#include "perf/flag_file.h"
#include "perf/flag_sets.h"
#include "perf/flag_table.h"
#include "perf/framerate_cap.h"
#include "perf/revert.h"
#include "update/update_commands.h"
#include "perf/display_colour.h"
#include "perf/hdr.h"
#include "perf/potato.h"
#include "perf/session_options.h"
#include "perf/snapshot.h"

#include <array>
#include <mutex>

namespace app {

namespace {

// Adapters for bodies that need the request's context or take the real system by default.
CommandResult client_status()
{
    return status_reply();
}

// A missing target is handed on as an empty optional, so the launch itself decides what that
// means. The steps come from the context, so a test can put its own in place of the real ones.
CommandResult launch_target(Call const& call, std::optional<std::string> const& target)
{
    return client::launch(target, call.context.launch_steps);
}

CommandResult first_page(Call const& call)
{
    return initial_page(call.context.arguments);
}

CommandResult switch_handler(Call const& call, bool enabled)
{
    return set_handler(call.context.protocol, enabled);
}

// Outside the shell there is no application to ask, and the version built into the program stands
// in. Both release-note adapters go through here, so the version whose notes are shown and the one
// marked as seen come from the same source.
std::string app_version(Call const& call)
{
    return call.app ? call.app->version() : std::string(core::APP_VERSION);
}

CommandResult notes_of_this_version(Call const& call)
{
    return release_info(app_version(call));
}

CommandResult mark_notes_seen(Call const& call)
{
    return release_seen(app_version(call));
}

// The built-in origin goes along because cloud_configure compares the new address with the
// configuration loaded for that origin: a different result signs out first, an equal one keeps the
// sign-in.
CommandResult configure_cloud(Call const& call, std::string const& url)
{
    return cloud_configure(call.context.cloud.built_in_origin, url);
}

CommandResult account_status(Call const& call)
{
    return cloud::cloud_status(call.context.cloud);
}

CommandResult begin_sign_in(Call const& call)
{
    return cloud::cloud_begin(call.context.cloud);
}

CommandResult poll_sign_in(Call const& call)
{
    return cloud::cloud_poll(call.context.cloud);
}

CommandResult sign_out(Call const& call)
{
    return cloud::cloud_logout(call.context.cloud);
}

CommandResult upload_copy(Call const& call, std::uint64_t revision)
{
    return cloud::cloud_upload(call.context.cloud, revision);
}

// A row takes its body as a template argument and calls it through a function type, which carries
// no default arguments. This adapter fixes the one-argument call, so that the rest of the
// parameters can take their defaults; the flag and preset adapters below do the same.
CommandResult set_flags(std::map<std::string, std::string> const& flags)
{
    return perf::perf_set_flags(flags);
}

CommandResult choose_preset(std::string const& name)
{
    return perf::perf_preset(name);
}

CommandResult choose_renderer(std::string const& api)
{
    return perf::perf_renderer(api);
}

// An empty optional is passed on as it is and never turned into a number, so the callee can tell
// "no cap given" from a cap of 0.
CommandResult choose_fps_cap(std::optional<std::uint32_t> cap)
{
    return perf::perf_fps(cap);
}

CommandResult import_flags(std::string const& path)
{
    return perf::perf_import(path);
}

CommandResult home_games(Call const& call)
{
    return library::home(call.context.web_api);
}

CommandResult discover_rows(Call const& call)
{
    return library::discover(call.context.web_api);
}

CommandResult find_games(Call const& call, std::string const& query)
{
    return library::search(call.context.web_api, query);
}

CommandResult player_profile(Call const& call)
{
    return library::profile(call.context.web_api);
}

// The sources are built anew for each request from a copy of the context's location service, as
// the context is shared between threads and stays read-only.
CommandResult server_info(Call const& call)
{
    return net::net_info(system_net_info_sources(call.context.ip_location));
}

perf::PerfPlatform perf_platform()
{
    return perf::system_perf_platform();
}

CommandResult perf_snapshot()
{
    return perf::perf_get(perf_platform());
}

// The parameters must stay in the order of the row's argument list: run_row reads priority,
// powerBoost, closeApps and resolution in that order and passes them by position, not by name.
CommandResult session_options(std::string const& priority, bool power_boost, std::vector<std::string> const& close_apps,
    std::optional<core::Resolution> resolution)
{
    return perf::perf_session(
        platform::system_display_modes(), platform::system_power_overlay(), priority, power_boost, close_apps, resolution);
}

CommandResult potato_mode(bool on)
{
    return perf::perf_potato(perf_platform(), on);
}

CommandResult switch_hdr(bool on)
{
    return perf::perf_hdr(platform::system_advanced_colour(), on);
}

CommandResult choose_colour(std::string const& name)
{
    return perf::perf_colour(platform::system_colour_driver(), name);
}

CommandResult preview_colour(std::string const& name)
{
    // Two results are nested here: the outer one says whether the work could be run at all, the
    // inner one is the preview's own reply or refusal. The lambda captures the name by reference,
    // so the work must have ended by the time run_blocking returns.
    auto done = core::run_blocking(
        [&] { return perf::preview_colour_preset(platform::system_colour_driver(), name, core::system_clock()); });
    // Checked before the inner result is touched, since an outer failure leaves no reply to read.
    if (!done)
        return std::unexpected(done.error());
    return *done;
}

// A request from the shell always carries its application; one without (a caller of the handler
// outside the shell) has no web view to tell and no hotkey service.
struct NoApplication final : shell::AppHandle {
    std::string version() const override { return std::string(core::APP_VERSION); }
    // Events are dropped without an error, so a body that reports to the pages runs the same way
    // with or without a shell.
    void emit(std::string_view, std::string) override { }
};

CommandResult change_overlay(Call const& call, core::Overlay record)
{
    // Lives on the stack for this call alone, so the callee must not keep a reference to the
    // application it is given beyond its return.
    NoApplication none;
    return overlay::overlay_set(call.app ? *call.app : none, std::move(record));
}

CommandResult preview_overlay()
{
    return overlay::overlay_test();
}

// The report names the flags that the revert left in Roblox's file, which the player alone can
// remove.
CommandResult restore_stock()
{
    // The flag revert is passed in as a callback, so mods_restore_stock decides when it runs and
    // can take its outcome into account.
    auto reply = mods::mods_restore_stock([] { return perf::perf_revert(); });
    // The remaining flags are looked up after the revert, as a list taken earlier would still name
    // those it removed. A refusal carries no report to add them to and is returned unchanged.
    if (reply)
        perf::put_flags_left(*reply, perf::flags_left_in_client());
    return reply;
}

CommandResult download_cloud_copy(Call const& call)
{
    NoApplication none;
    return cloud::cloud_download(call.context.cloud, call.app ? *call.app : none);
}

CommandResult undo_cloud_load(Call const& call)
{
    NoApplication none;
    return cloud::cloud_undo(call.app ? *call.app : none);
}

CommandResult check_for_update(Call const& call)
{
    NoApplication none;
    return update::update_check(call.app ? *call.app : none, call.context.update);
}

CommandResult install_update(Call const& call, std::string const& version)
{
    NoApplication none;
    return update::update_install(call.app ? *call.app : none, call.context.update, version);
}

// A mod that takes a while to make tells the page how far it has come, in events that carry the
// key the page sent along (`progressKey`), so that a page sees its own request's progress and no
// other's; without a key nothing is sent.
CommandResult create_mod(Call const& call, std::string const& kind, std::optional<std::string> const& preset,
    std::optional<std::string> const& path, std::optional<std::string> const& name,
    std::optional<std::map<std::string, std::string>> const& faces, std::optional<std::string> const& progress_key)
{
    // Stays empty unless the request has both a key and an application; mod_create then receives
    // it empty and has nobody to report to.
    mods::StepsDone steps_done;
    if (progress_key && call.app) {
        // The application handle and the key are captured by value, so the callback does not
        // depend on this function's parameters. With key "k1", step 3 of 10 is sent as
        // {"progressKey":"k1","done":3,"total":10}, the fields in the order they are set below.
        steps_done = [app = call.app, key = *progress_key](std::size_t done, std::size_t total) {
            nlohmann::ordered_json event;
            event["progressKey"] = key;
            event["done"] = done;
            event["total"] = total;
            app->emit(MOD_CREATE_PROGRESS_EVENT, event.dump());
        };
    }
    return mods::mod_create(kind, preset, path, name, faces, steps_done);
}

// Arguments are read in the order of the command's contract; the first that cannot be read
// refuses the command before its body runs. Rows of the feature modules' commands join as their
// bodies are built; until then their names are unknown.
constexpr std::array COMMANDS {
    Command { "status", Runs::WithinCall, body<client_status> },
    Command { "launch", Runs::WithinCall, body<launch_target, arg::TextOrNull<"target">> },
    Command { "initial_page", Runs::WithinCall, body<first_page> },
    Command { "get_settings", Runs::WithinCall, body<get_settings> },
    Command { "set_accent", Runs::WithinCall, body<set_accent, arg::Text<"accent">> },
    Command { "toggle_favourite", Runs::WithinCall, body<toggle_favourite, arg::U64<"universeId">> },
    Command { "set_handler", Runs::WithinCall, body<switch_handler, arg::Bool<"enabled">> },
    Command { "release_info", Runs::WithinCall, body<notes_of_this_version> },
    Command { "release_seen", Runs::WithinCall, body<mark_notes_seen> },
    Command { "cloud_configure", Runs::WithinCall, body<configure_cloud, arg::Text<"url">> },
    Command { "cloud_cancel", Runs::WithinCall, body<cloud_cancel> },
    Command { "cloud_status", Runs::Task, body<account_status> },
    Command { "cloud_begin", Runs::Task, body<begin_sign_in> },
    Command { "cloud_poll", Runs::Task, body<poll_sign_in> },
    Command { "cloud_logout", Runs::Task, body<sign_out> },
    Command { "cloud_upload", Runs::Task, body<upload_copy, arg::U64<"revision">> },
    Command { "cloud_download", Runs::Task, body<download_cloud_copy> },
    Command { "cloud_undo", Runs::Task, body<undo_cloud_load> },
    Command { "overlay_get", Runs::WithinCall, body<overlay::overlay_get> },
    Command { "overlay_set", Runs::WithinCall, body<change_overlay, arg::OverlayRecord<"overlay">> },
    Command { "overlay_test", Runs::WithinCall, body<preview_overlay> },
    Command { "overlay_image", Runs::Task, body<overlay::overlay_image, arg::Text<"path">> },
    Command { "perf_set_flags", Runs::Task, body<set_flags, arg::TextObject<"flags">> },
    Command { "perf_preset", Runs::Task, body<choose_preset, arg::Text<"name">> },
    Command { "perf_renderer", Runs::Task, body<choose_renderer, arg::Text<"api">> },
    Command { "perf_fps", Runs::Task, body<choose_fps_cap, arg::U32OrNull<"cap">> },
    Command { "perf_export", Runs::Task, body<perf::perf_export, arg::Text<"path">> },
    Command { "perf_import", Runs::Task, body<import_flags, arg::Text<"path">> },
    Command { "mods_overview", Runs::Task, body<mods::mods_overview> },
    Command { "mod_toggle", Runs::Task, body<mods::mod_toggle, arg::Text<"id">, arg::Bool<"enabled">> },
    Command { "mod_delete", Runs::Task, body<mods::mod_delete, arg::Text<"id">> },
    Command { "mod_undo_delete", Runs::Task, body<mods::mod_undo_delete> },
    Command { "mod_rename", Runs::Task, body<mods::mod_rename, arg::Text<"id">, arg::Text<"name">> },
    Command { "mods_disable_all", Runs::Task, body<mods::mods_disable_all> },
    Command { "mods_restore_stock", Runs::Task, body<restore_stock> },
    Command { "mod_export", Runs::Task, body<mods::mod_export, arg::Text<"id">, arg::Text<"path">> },
    Command { "mod_create", Runs::Task,
        body<create_mod, arg::Text<"kind">, arg::TextOrNull<"preset">, arg::TextOrNull<"path">, arg::TextOrNull<"name">,
            arg::TextObjectOrNull<"faces">, arg::TextOrNull<"progressKey">> },
    Command { "perf_get", Runs::Task, body<perf_snapshot> },
    Command { "perf_session", Runs::Task,
        body<session_options, arg::Text<"priority">, arg::Bool<"powerBoost">, arg::TextList<"closeApps">,
            arg::SizeOrNull<"resolution">> },
    Command { "perf_potato", Runs::Task, body<potato_mode, arg::Bool<"on">> },
    Command { "perf_hdr", Runs::Task, body<switch_hdr, arg::Bool<"on">> },
    Command { "perf_colour", Runs::Task, body<choose_colour, arg::Text<"name">> },
    Command { "perf_colour_preview", Runs::Task, body<preview_colour, arg::Text<"name">> },
    Command { "cursor_presets", Runs::Task, body<mods::cursor_presets> },
    Command { "skybox_presets", Runs::Task, body<mods::skybox_presets> },
    Command { "update_check", Runs::Task, body<check_for_update> },
    Command { "update_install", Runs::Task, body<install_update, arg::Text<"version">> },
    Command { "home", Runs::Task, body<home_games> },
    Command { "discover", Runs::Task, body<discover_rows> },
    Command { "search", Runs::Task, body<find_games, arg::Text<"query">> },
    Command { "profile", Runs::Task, body<player_profile> },
    Command { "net_info", Runs::Task, body<server_info> },
};

} // namespace

// The span points into a constant array with static storage, so it stays valid for the whole run
// and callers may keep it.
std::span<Command const> command_table()
{
    return COMMANDS;
}

namespace {

// Set once by the start-up and read by every request; the lock keeps a late change safe.
struct InstalledContext {
    // Protects the pointer, not what it points to: the context itself is const and is read without
    // the lock.
    std::mutex mutex;
    // Begins as an empty context instead of null, so a request that comes before the start-up's
    // installation still has one to read.
    std::shared_ptr<CommandContext const> context = std::make_shared<CommandContext const>(); // guarded by mutex
};

// A function-local static is built on first use, and the language makes that happen once even when
// several threads arrive together. It therefore does not depend on the order in which other
// globals are initialised.
InstalledContext& installed()
{
    static InstalledContext instance;
    return instance;
}

// Returns a copy of the shared pointer, made while the lock is held. A request thus keeps its
// context alive to its end, even when another one is installed meanwhile, and the lock is not held
// while the command runs.
std::shared_ptr<CommandContext const> current_context()
{
    std::lock_guard lock(installed().mutex);
    return installed().context;
}

} // namespace

// Replaces the context for requests that arrive from now on; those under way finish with the one
// they took. Null becomes an empty context, which keeps the rule that current_context never
// returns null.
void install_command_context(std::shared_ptr<CommandContext const> context)
{
    if (!context)
        context = std::make_shared<CommandContext const>();
    // Taken after the replacement for null is made, so that the allocation does not hold up
    // requests waiting for the lock.
    std::lock_guard lock(installed().mutex);
    installed().context = std::move(context);
}

// Looks up the installed context anew for each request, so a later installation takes effect
// without registering the handler again.
bool handle_invoke(shell::InvokeRequest request)
{
    return dispatch(COMMANDS, current_context(), std::move(request));
}

// Binds the context to the returned handler: install_command_context has no effect on it, and
// several handlers with different contexts can exist side by side. Null is treated as in the
// installation above.
shell::CommandHandler command_handler(std::shared_ptr<CommandContext const> context)
{
    if (!context)
        context = std::make_shared<CommandContext const>();
    // The request is moved into the dispatcher, but the captured context is passed without a move,
    // because the handler is called many times and needs it again for the next request.
    return [context = std::move(context)](
               shell::InvokeRequest request) { return dispatch(COMMANDS, context, std::move(request)); };
}

} // namespace app
