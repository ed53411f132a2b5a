/*
 * Pins down what a page may ask of the shell and which addresses it may have opened.
 * is_shell_command separates shell commands from the program's own, check_shell_command decides on
 * the former by window, page origin and command, and opener_allows decides on addresses. The tests
 * take their grant from default_capability, so a change to it shows up here, and the refusal texts
 * are compared word for word.
 */
#include "manifest/capability.h"

#include <gtest/gtest.h>

namespace {

// Three conditions must hold together: the window's label is in the grant, the page is the
// program's own, and the command is listed. The refused cases mostly break one condition at a
// time, so a check that stopped looking at one of them would fail here.
TEST(Capability, ChecksWindowOriginAndCommand)
{
    auto const capability = manifest::default_capability();
    struct Case {
        std::string_view label;
        bool own_page;
        std::string_view command;
        bool allowed;
    };
    // Labels and commands are compared exactly. A trailing space, a capital in Window or the label
    // Main is enough for a refusal, and an empty label matches no window.
    constexpr Case cases[] = {
        { "main", true, "plugin:window|minimize", true },
        { "main", true, "plugin:window|toggle_maximize", true },
        { "main", true, "plugin:window|close", true },
        { "main", true, "plugin:window|start_dragging", true },
        { "main", true, "plugin:window|internal_toggle_maximize", true },
        { "main", true, "plugin:event|listen", true },
        { "main", true, "plugin:event|unlisten", true },
        { "main", true, "plugin:dialog|open", true },
        { "main", true, "plugin:dialog|save", true },
        { "main", true, "plugin:opener|open_url", true },
        { "crosshair", true, "plugin:window|minimize", true },
        { "panel", true, "plugin:event|listen", true },
        // Outside the grant, from every window.
        { "main", true, "plugin:window|hide", false },
        { "main", true, "plugin:window|set_size", false },
        { "panel", true, "plugin:window|show", false },
        { "crosshair", true, "plugin:window|set_position", false },
        { "main", true, "plugin:updater|check", false },
        { "main", true, "plugin:updater|download_and_install", false },
        { "main", true, "plugin:global-shortcut|register", false },
        { "main", true, "plugin:global-shortcut|unregister_all", false },
        { "main", true, "plugin:window|minimize ", false },
        { "main", true, "plugin:Window|minimize", false },
        // Unknown windows.
        { "other", true, "plugin:window|minimize", false },
        { "", true, "plugin:window|minimize", false },
        { "Main", true, "plugin:window|minimize", false },
        // Pages that are not ours.
        { "main", false, "plugin:window|minimize", false },
        { "panel", false, "plugin:event|listen", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::string(c.command));
        auto result = manifest::check_shell_command(capability, c.label, c.own_page, c.command);
        EXPECT_EQ(result.has_value(), c.allowed);
        if (!c.allowed) {
            // The refusal names the command alone, whichever condition failed, so a wrong window
            // or a foreign page reads the same as a command outside the grant.
            EXPECT_EQ(result.error(), "Command " + std::string(c.command) + " not allowed by ACL");
        }
    }
}

TEST(Capability, GrantsExactlyTheHundredAndOneCommands)
{
    auto const capability = manifest::default_capability();
    // The exact count catches a command added to or dropped from the grant even when no case above
    // names it. Change it together with the grant.
    EXPECT_EQ(capability.allowed_commands.size(), 101u);
    // Comparing vectors checks the order of the labels as well as their names.
    EXPECT_EQ(capability.windows, (std::vector<std::string> { "main", "crosshair", "panel" }));
    for (auto const& command : capability.allowed_commands) {
        SCOPED_TRACE(command);
        // A granted command without this prefix would not count as a shell command in
        // is_shell_command.
        EXPECT_TRUE(command.starts_with("plugin:"));
        EXPECT_FALSE(command.starts_with("plugin:updater|"));
    }
}

// The prefix decides, and its case counts: Plugin: with a capital is not a shell command, and
// neither is a plain name such as update_check.
TEST(Capability, TellsShellCommandsFromTheProgramsOwn)
{
    EXPECT_TRUE(manifest::is_shell_command("plugin:window|minimize"));
    EXPECT_FALSE(manifest::is_shell_command("update_check"));
    EXPECT_FALSE(manifest::is_shell_command("status"));
    EXPECT_FALSE(manifest::is_shell_command("Plugin:window|minimize"));
}

TEST(OpenerScope, AllowsOnlyTheFourPatterns)
{
    auto const capability = manifest::default_capability();
    struct Case {
        std::string_view url;
        bool allowed;
    };
    constexpr Case cases[] = {
        { "https://www.roblox.com/users/1/profile", true },
        { "http://example.com/", true },
        { "https://", true },
        { "mailto:someone@example.com", true },
        { "tel:+441234567", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "vask://localhost/index.html", false },
        { "ftp://example.com/", false },
        { "HTTPS://example.com/", false },
        { " https://example.com/", false },
        { "data:text/html,hi", false },
        { "", false },
        { "/usr/bin/xterm", false },
        { "--help", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(manifest::opener_allows(capability, c.url), c.allowed);
    }
}

TEST(OpenerScope, RefusalText)
{
    EXPECT_EQ(manifest::opener_refusal("file:///etc/passwd"), "Not allowed to open url file:///etc/passwd");
    // The second argument is the program asked to open the address; it is named at the end of the
    // text only when given.
    EXPECT_EQ(manifest::opener_refusal("https://a.example/", "firefox"),
        "Not allowed to open url https://a.example/ with firefox");
}

TEST(Glob, MatchesStarsAndQuestionMarks)
{
    struct Case {
        std::string_view pattern;
        std::string_view text;
        bool matches;
    };
    // A star takes any run of characters, slashes included, or none; a question mark takes exactly
    // one. In axxbyyc the two stars of a*b*c take xx and yy, while axxbyy leaves nothing for the
    // final c. The whole text has to be used up, so abc does not match abcd.
    constexpr Case cases[] = {
        { "https://*", "https://a/b/c", true },
        { "https://*", "http://a", false },
        { "*", "", true },
        { "a*b*c", "axxbyyc", true },
        { "a*b*c", "axxbyy", false },
        { "a?c", "abc", true },
        { "a?c", "ac", false },
        { "abc", "abcd", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + std::string(c.text));
        EXPECT_EQ(manifest::glob_matches(c.pattern, c.text), c.matches);
    }
}

} // namespace
