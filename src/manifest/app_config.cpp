/*
 * Assembles the fixed description that the window shell starts with. build_app_context fills one
 * AppConfig from constants and helpers: a main window, two overlays that share their options, the
 * page policy, the update feed and the capability. Some parts are tied to other code by plain
 * text, such as window labels and policy separators, so they must change together. The embedded
 * files are held by pointer, not copied.
 */
#include "manifest/app_config.h"

#include "core/build_config.h"
#include "manifest/build_settings.h"

#include <nlohmann/json.hpp>

namespace manifest {

// Pre-release comes before build, as Semantic Versioning orders them: 1.2.3 with "beta" and "7"
// gives "1.2.3-beta+7".
std::string SemanticVersion::text() const
{
    auto result = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty())
        result += "-" + pre_release;
    if (!build.empty())
        result += "+" + build;
    return result;
}

namespace {

WindowSpec main_window()
{
    WindowSpec window;
    window.label = "main";
    window.url = "index.html";
    window.title = "Vask";
    window.width = 1280;
    window.height = 800;
    window.min_size = Size { 1060, 660 };
    window.center = true;
    window.decorations = false;
    window.background_color = Rgba { 9, 9, 12, 255 };
    return window;
}

WindowSpec overlay_window(std::string label, std::string title, double width, double height)
{
    WindowSpec window;
    // Built before the label is moved away on the next line; swapped, it would read a moved-from
    // string. "panel" gives "index.html?view=panel".
    window.url = "index.html?view=" + label;
    window.label = std::move(label);
    window.title = std::move(title);
    window.width = width;
    window.height = height;
    window.resizable = false;
    window.focus = false;
    window.visible = false;
    window.shadow = false;
    window.decorations = false;
    window.transparent = true;
    window.always_on_top = true;
    window.skip_taskbar = true;
    return window;
}

} // namespace

std::string content_security_policy()
{
    // page_policy splits a policy at "; " and looks for "script-src", so the separators need their
    // space and that directive must stay.
    return std::string("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; ")
        + "img-src 'self' data: https:; connect-src ipc: " + IPC_ORIGIN
        + "; object-src 'none'; base-uri 'self'; frame-src 'none'";
}

std::string updater_settings_json(UpdaterSettings const& settings)
{
    nlohmann::ordered_json json;
    json["endpoints"] = settings.endpoints;
    json["pubkey"] = settings.pubkey;
    json["requireSignedVersion"] = settings.require_signed_version;
    // The doubled braces give an object with one key, not an array.
    json["windows"] = { { "installMode", settings.windows_install_mode } };
    return json.dump();
}

AppConfig build_app_context()
{
    AppConfig config;
    config.identity = Identity {
        .product_name = "Vask",
        .version = SemanticVersion { 0, 2, 0, "", "" },
        .identifier = "app.vask.launcher",
        .description = "Vask - a Roblox launcher",
        .author = "Vask",
        .package_name = "vask",
    };
    // These labels must equal the ones default_capability lists, or the window's shell commands
    // are refused.
    config.windows = {
        main_window(),
        overlay_window("crosshair", "Vask crosshair", 200, 200),
        overlay_window("panel", "Vask panel", 280, 420),
    };
    config.content_security_policy = content_security_policy();
    config.updater.endpoints = { std::string(core::SERVICE_ORIGIN) + UPDATE_FEED_PATH };
    config.updater.pubkey = UPDATER_PUBKEY;
    config.capability = default_capability();
    config.assets = &embedded_assets();
    return config;
}

} // namespace manifest
