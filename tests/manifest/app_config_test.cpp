/*
 * Pins the application's built-in configuration: its identity, its three windows, its updater
 * settings, and the policy, commands and assets it carries. Each test builds a fresh context and
 * compares it with values written out here, so a deliberate change to the configuration has to be
 * made in both places.
 */
#include "manifest/app_config.h"

#include <gtest/gtest.h>

namespace {

TEST(AppConfig, Identity)
{
    auto config = manifest::build_app_context();
    EXPECT_EQ(config.identity.product_name, "Vask");
    // The version is checked as fields and as text, so a new release changes this line and the
    // next.
    EXPECT_EQ(config.identity.version, (manifest::SemanticVersion { 0, 2, 0, "", "" }));
    EXPECT_EQ(config.identity.version.text(), "0.2.0");
    EXPECT_EQ(config.identity.identifier, "app.vask.launcher");
    EXPECT_EQ(config.identity.description, "Vask - a Roblox launcher");
    EXPECT_EQ(config.identity.author, "Vask");
    EXPECT_EQ(config.identity.package_name, "vask");
}

TEST(AppConfig, ThreeWindowsInOrder)
{
    auto config = manifest::build_app_context();
    // Stops the test if the count is wrong, because the next lines index the list. The references
    // taken there point into config and are valid as long as it lives.
    ASSERT_EQ(config.windows.size(), 3u);
    auto const& main = config.windows[0];
    auto const& crosshair = config.windows[1];
    auto const& panel = config.windows[2];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Vask");
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 800);
    EXPECT_EQ(main.min_size, (manifest::Size { 1060, 660 }));
    EXPECT_TRUE(main.center && main.resizable && main.focus && main.visible && main.shadow);
    // Any one of these flags being set fails the line, and the message won't say which one it was.
    EXPECT_FALSE(main.decorations || main.transparent || main.always_on_top || main.skip_taskbar);
    EXPECT_EQ(main.background_color, (manifest::Rgba { 9, 9, 12, 255 }));

    EXPECT_EQ(crosshair.label, "crosshair");
    EXPECT_EQ(crosshair.url, "index.html?view=crosshair");
    EXPECT_EQ(crosshair.title, "Vask crosshair");
    EXPECT_EQ(crosshair.width, 200);
    EXPECT_EQ(crosshair.height, 200);
    EXPECT_EQ(panel.label, "panel");
    EXPECT_EQ(panel.url, "index.html?view=panel");
    EXPECT_EQ(panel.title, "Vask panel");
    EXPECT_EQ(panel.width, 280);
    EXPECT_EQ(panel.height, 420);
    // The crosshair and the panel share these settings: hidden and unfocused at first,
    // transparent, on top of other windows and absent from the taskbar. They have neither a
    // smallest size nor a background colour, unlike the main window.
    for (auto const* overlay : { &crosshair, &panel }) {
        SCOPED_TRACE(overlay->label);
        EXPECT_FALSE(overlay->min_size.has_value());
        EXPECT_FALSE(overlay->center || overlay->resizable || overlay->focus || overlay->visible || overlay->shadow
            || overlay->decorations);
        EXPECT_TRUE(overlay->transparent && overlay->always_on_top && overlay->skip_taskbar);
        EXPECT_FALSE(overlay->background_color.has_value());
    }
    // Settings common to the three windows. A new window that differs in one of them needs its own
    // check.
    for (auto const& window : config.windows) {
        SCOPED_TRACE(window.label);
        EXPECT_TRUE(window.create && window.maximizable && window.minimizable && window.closable && window.focusable
            && window.drag_drop_enabled);
        EXPECT_FALSE(window.fullscreen || window.maximized || window.always_on_bottom
            || window.visible_on_all_workspaces || window.content_protected);
    }
}

TEST(AppConfig, UpdaterSettings)
{
    auto config = manifest::build_app_context();
    ASSERT_EQ(config.updater.endpoints.size(), 1u);
    EXPECT_TRUE(config.updater.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(config.updater.endpoints[0].ends_with("/updates/latest.json"));
    // Only the key's length is checked, so a key cut short is noticed but one replaced by another
    // of equal length is not.
    EXPECT_EQ(config.updater.pubkey.size(), 152u);
    EXPECT_TRUE(config.updater.require_signed_version);
    auto json = manifest::updater_settings_json(config.updater);
    // Compared as exact text, so the order of the keys and the lack of spaces count. The endpoint
    // and the key are pasted in unescaped, which works as long as neither holds a character that
    // JSON has to escape.
    EXPECT_EQ(json,
        "{\"endpoints\":[\"" + config.updater.endpoints[0] + "\"],\"pubkey\":\"" + config.updater.pubkey
            + "\",\"requireSignedVersion\":true,\"windows\":{\"installMode\":\"passive\"}}");
}

TEST(AppConfig, CarriesPolicyCapabilityAndAssets)
{
    auto config = manifest::build_app_context();
    EXPECT_EQ(config.content_security_policy, manifest::content_security_policy());
    // Adding or removing an allowed command changes this count, so it can't happen unnoticed.
    EXPECT_EQ(config.capability.allowed_commands.size(), 101u);
    // Compares addresses, not contents: the context has to point at the very object that
    // embedded_assets() returns, not at a copy.
    EXPECT_EQ(config.assets, &manifest::embedded_assets());
}

} // namespace
