#include "shell/shell_state.h"

#include "core/json_value.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <optional>

// The file dialogs as GTK shows them. They open windows, so they run only under the Xvfb of their
// own CTest entry (VASK_TEST_XVFB set), never on a developer's desktop.
namespace {

using namespace std::chrono_literals;

core::json::Value options(char const* text)
{
    auto parsed = core::json::parse_strict(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : core::json::Value {};
}

// The dialog GTK shows for a native chooser when no desktop portal is used.
GtkWidget* shown_chooser()
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        auto* widget = GTK_WIDGET(item->data);
        if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_visible(widget))
            found = widget;
    }
    g_list_free(windows);
    return found;
}

// Runs the main loop until `done` holds or the time is up.
template<class Done> bool spin_until(Done done)
{
    auto const until = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < until)
        g_main_context_iteration(nullptr, FALSE);
    return done();
}

std::string folder_now(GtkWidget* chooser)
{
    char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    std::string text = folder ? folder : "";
    g_free(folder);
    return text;
}

// The dialog loads its folder after it is shown; empty when it has none by then.
std::string current_folder(GtkWidget* chooser)
{
    spin_until([&] { return !folder_now(chooser).empty(); });
    return folder_now(chooser);
}

class FileDialogs : public ::testing::Test {
protected:
    test::EnvGuard env;
    test::TempDir temp;
    std::shared_ptr<shell::detail::ShellState> state;
    shell::detail::WebWindow window;

    void SetUp() override
    {
        if (!std::getenv("VASK_TEST_XVFB") || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the Xvfb of the file dialogs' CTest entry";
        // GTK's own dialog, not a desktop portal's, which would live in another process.
        env.set("GTK_USE_PORTAL", "0");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        state = std::make_shared<shell::detail::ShellState>(manifest::AppConfig {}, shell::ShellHooks {}, shell::ShellOptions {});
        window.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_show(window.window);
    }

    void TearDown() override
    {
        while (auto* chooser = shown_chooser())
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        if (window.window)
            gtk_widget_destroy(window.window);
        while (g_main_context_iteration(nullptr, FALSE)) { }
    }

    // Shows a dialog and waits for it; the answer lands in `answer` once the user has chosen.
    GtkWidget* show(char const* json, bool save, std::optional<std::string>& answer)
    {
        shell::detail::open_file_dialog(*state, window, options(json), save, [&answer](bool ok, std::string text) {
            answer = ok ? text : "failed: " + text;
        });
        GtkWidget* chooser = nullptr;
        spin_until([&] { return (chooser = shown_chooser()) != nullptr; });
        return chooser;
    }
};

TEST_F(FileDialogs, HaveTheirTitleAndStartWhereTheirKindWasLastSaved)
{
    auto const flags = temp / "flags";
    std::filesystem::create_directories(flags);
    std::string const home = g_get_home_dir();

    // Never anywhere yet: the home folder, not the working folder.
    std::optional<std::string> saved;
    auto* save = show(R"({"title":"Export flags","defaultPath":"vask-flags.json","filters":[{"name":"JSON","extensions":["json"]}]})",
        true, saved);
    ASSERT_NE(save, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(save)), "Export flags");
    EXPECT_EQ(current_folder(save), home);
    char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(save));
    EXPECT_STREQ(name, "vask-flags.json");
    g_free(name);

    // The player saves into another folder.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(save), flags.c_str());
    ASSERT_TRUE(spin_until([&] { return folder_now(save) == flags.string(); }));
    gtk_dialog_response(GTK_DIALOG(save), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return saved.has_value(); }));
    EXPECT_EQ(*saved, nlohmann::json((flags / "vask-flags.json").string()).dump());
    ASSERT_TRUE(spin_until([] { return shown_chooser() == nullptr; }));

    // Importing flags starts there; a picture does not, and a dialog the page did not name says what it does.
    struct Case {
        char const* options;
        char const* title;
        std::string folder;
    };
    Case const cases[] = {
        { R"({"title":"Import flags","multiple":false,"filters":[{"name":"JSON","extensions":["json"]}]})", "Import flags",
            flags.string() },
        { R"({"title":"Choose a cursor image","filters":[{"name":"Images","extensions":["png","jpg","jpeg","webp"]}]})",
            "Choose a cursor image", home },
        { R"({"directory":true})", "Choose folder", home },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        std::optional<std::string> answer;
        auto* open = show(c.options, false, answer);
        ASSERT_NE(open, nullptr);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(open)), c.title);
        EXPECT_EQ(current_folder(open), c.folder);
        gtk_dialog_response(GTK_DIALOG(open), GTK_RESPONSE_CANCEL);
        ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, "null");
    }
}

} // namespace
