#pragma once

#include "manifest/assets.h"
#include "manifest/capability.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The built-in application description: identity, windows, security policy, updater settings,
// capability set and embedded files. Fixed data; nothing in it is read from disk or the command line.
namespace manifest {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;

    [[nodiscard]] std::string text() const;
    bool operator==(SemanticVersion const&) const = default;
};

struct Identity {
    std::string product_name;
    SemanticVersion version;
    std::string identifier;
    std::string description;
    std::string author;
    std::string package_name;
};

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    bool operator==(Rgba const&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(Size const&) const = default;
};

// One window; every option starts at the shell's default.
struct WindowSpec {
    std::string label = "main";
    std::string url = "index.html";
    std::string title = "Vask";
    double width = 800;
    double height = 600;
    std::optional<Size> min_size;
    std::optional<Size> max_size;
    bool center = false;
    bool resizable = true;
    bool focus = true;
    bool visible = true;
    bool shadow = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    std::optional<Rgba> background_color;
    bool create = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focusable = true;
    bool drag_drop_enabled = true;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;
    bool require_signed_version = true;
    std::string windows_install_mode = "passive";
};

struct AppConfig {
    Identity identity;
    std::vector<WindowSpec> windows;
    std::string content_security_policy;
    UpdaterSettings updater;
    Capability capability;
    AssetTable const* assets = nullptr;
};

// The shell answers the pages' IPC on this origin; it stands in the policy's "connect-src".
inline constexpr char const* IPC_ORIGIN = "http://ipc.localhost";
// The update feed's path on the program's own service origin.
inline constexpr char const* UPDATE_FEED_PATH = "/updates/latest.json";

// The description the window shell runs with. Called once at start.
[[nodiscard]] AppConfig build_app_context();

// The policy text: eight directives in a fixed order, joined by "; ".
[[nodiscard]] std::string content_security_policy();

// The updater's plug-in settings as the JSON object of the description (compact text).
[[nodiscard]] std::string updater_settings_json(UpdaterSettings const&);

} // namespace manifest
