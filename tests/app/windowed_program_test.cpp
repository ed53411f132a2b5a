#include "core/records.h"
#include "mods/apply_lock.h"
#include "platform/update_installer.h"
#include "support/build_paths.h"
#include "support/env_guard.h"
#include "support/fake_process_starter.h"
#include "support/light_frame.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/x_test_display.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <thread>

// The real program's windowed start. These tests open windows, so they run only under the Xvfb of
// their own CTest entry (VASK_TEST_XVFB set), never on a developer's desktop.
namespace {

using namespace std::chrono_literals;

using test::under_xvfb;

// A window listed by XQueryTree can be gone by the time it is asked about (the program makes
// and drops short-lived windows while it starts); Xlib's own handler would end this process.
XErrorHandler previous_error_handler = nullptr;

int ignore_vanished_windows(::Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
        return 0;
    return previous_error_handler ? previous_error_handler(display, error) : 0;
}

class Display {
public:
    Display()
        : m_display(XOpenDisplay(nullptr))
    {
        previous_error_handler = XSetErrorHandler(ignore_vanished_windows);
    }
    Display(Display const&) = delete;
    Display& operator=(Display const&) = delete;
    ~Display()
    {
        if (m_display)
            XCloseDisplay(m_display);
        XSetErrorHandler(previous_error_handler);
    }
    ::Display* get() const { return m_display; }

    // The 32-bit items of a window property (as Xlib hands them over: one long each).
    std::vector<unsigned long> cardinals(Window window, char const* name) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, name, False), 0, 1 << 22, False,
                AnyPropertyType, &type, &format, &count, &left, &data)
                == Success
            && data && format == 32) {
            auto const* items = reinterpret_cast<unsigned long const*>(data);
            values.assign(items, items + count);
        }
        if (data)
            XFree(data);
        return values;
    }

    // The mapped top-level window of `pid` (of any process, with -1) named `title`, when there is one.
    std::optional<Window> shown_window(pid_t pid, std::string const& title) const
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count && !found; ++i) {
            auto owner = cardinals(children[i], "_NET_WM_PID");
            char* name = nullptr;
            bool const named = XFetchName(m_display, children[i], &name) && name && title == name;
            if (name)
                XFree(name);
            XWindowAttributes attributes {};
            if (named && owner.size() == 1 && (pid == -1 || owner[0] == static_cast<unsigned long>(pid))
                && XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable)
                found = children[i];
        }
        if (children)
            XFree(children);
        return found;
    }

private:
    ::Display* m_display;
};

class WindowedProgram : public ::testing::Test {
protected:
    test::TempDir temp;
    test::EnvGuard env;
    Display display;
    pid_t vask = -1;

    void SetUp() override
    {
        if (!under_xvfb())
            GTEST_SKIP() << "needs the Xvfb of the windowed CTest entry";
        ASSERT_NE(display.get(), nullptr);
        // The program's locks live in its data folder; this process takes the same locks to hold it
        // up. A runtime folder of its own keeps it from meeting another copy's watcher.
        env.set("APPDATA", (temp / "AppData").string());
        env.set("XDG_RUNTIME_DIR", temp.path().string());
    }

    void TearDown() override
    {
        if (vask > 0)
            test::finish(vask, 0ms);
    }

    std::map<std::string, std::string> program_environment()
    {
        return test::environment_with({
            { "APPDATA", (temp / "AppData").string() },
            { "LOCALAPPDATA", (temp / "Local").string() },
            { "ProgramFiles(x86)", (temp / "Program Files (x86)").string() },
            { "XDG_CONFIG_HOME", (temp / "config").string() },
            { "XDG_DATA_HOME", (temp / "data").string() },
            { "TMPDIR", (temp / "tmp").string() },
        });
    }

    // Waits for the main window of the running copy to be hidden (true) or shown (false).
    bool wait_until_main(bool hidden, std::chrono::milliseconds limit)
    {
        auto const until = std::chrono::steady_clock::now() + limit;
        while (display.shown_window(vask, "Vask").has_value() == hidden && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(50ms);
        return display.shown_window(vask, "Vask").has_value() != hidden;
    }

    std::optional<Window> start_and_wait_for_main(std::vector<std::string> arguments = {})
    {
        vask = test::start_vask(std::move(arguments), program_environment());
        return wait_for_window("Vask");
    }

    std::optional<Window> wait_for_window(std::string const& title)
    {
        auto const until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            if (auto window = display.shown_window(vask, title))
                return window;
            if (test::wait_for_exit(vask, 0ms)) {
                vask = -1;
                return std::nullopt;
            }
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }
};

// A plain window of one colour over the whole screen, standing for the game under the overlay;
// it hears the clicks that reach it.
class Backdrop {
public:
    static constexpr unsigned long COLOUR = 0x3070C0;

    explicit Backdrop(::Display* display)
        : m_display(display)
    {
        auto const root = DefaultRootWindow(display);
        XWindowAttributes screen {};
        XGetWindowAttributes(display, root, &screen);
        m_window = XCreateSimpleWindow(display, root, 0, 0, screen.width, screen.height, 0, 0, COLOUR);
        XSelectInput(display, m_window, ButtonPressMask);
        XMapWindow(display, m_window);
        XSync(display, False);
    }
    Backdrop(Backdrop const&) = delete;
    Backdrop& operator=(Backdrop const&) = delete;
    ~Backdrop()
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }

    bool clicked_within(std::chrono::milliseconds limit)
    {
        auto const until = std::chrono::steady_clock::now() + limit;
        XEvent event {};
        while (std::chrono::steady_clock::now() < until) {
            if (XCheckWindowEvent(m_display, m_window, ButtonPressMask, &event))
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

private:
    ::Display* m_display;
    Window m_window = 0;
};

struct Point {
    int x = 0;
    int y = 0;
};

// What the screen shows at a point, as 0xRRGGBB.
unsigned long screen_pixel(::Display* display, Point at)
{
    auto* image = XGetImage(display, DefaultRootWindow(display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0ul;
    auto const pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel;
}

Point screen_origin(::Display* display, Window window)
{
    Point origin;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &origin.x, &origin.y, &child);
    return origin;
}

TEST_F(WindowedProgram, TheMainWindowShowsTheProgramsMarkAndClass)
{
    auto main = start_and_wait_for_main();
    ASSERT_TRUE(main);
    // The class that the installed menu entry names as its StartupWMClass.
    XClassHint hint {};
    ASSERT_TRUE(XGetClassHint(display.get(), *main, &hint));
    EXPECT_STREQ(hint.res_name, "vask");
    EXPECT_STREQ(hint.res_class, "Vask");
    XFree(hint.res_name);
    XFree(hint.res_class);

    // _NET_WM_ICON: width, height, then width × height pixels, for each size in turn.
    auto const icon = display.cardinals(*main, "_NET_WM_ICON");
    ASSERT_GE(icon.size(), 2u);
    auto const width = icon[0];
    auto const height = icon[1];
    ASSERT_GT(width, 0u);
    ASSERT_EQ(icon.size() >= 2 + width * height, true);
    // The tile's centre left of the "V" is the accent colour, fully opaque.
    auto const pixel = icon[2 + (height / 2) * width + width / 4] & 0xFFFFFFFFu;
    EXPECT_EQ(pixel, 0xFF8B5CF6u);
}

// Run on a 1920 x 1080 screen and on a 1366 x 768 one (each its own CTest entry).
TEST_F(WindowedProgram, TheMainWindowStartsWhollyOnTheScreen)
{
    auto main = start_and_wait_for_main();
    ASSERT_TRUE(main);
    auto* screen = DefaultScreenOfDisplay(display.get());
    int const screen_width = WidthOfScreen(screen);
    int const screen_height = HeightOfScreen(screen);
    // Its own 1280 x 800 where that fits, else the screen's size, never below 1060 x 660.
    int const width = std::max(std::min(1280, screen_width), 1060);
    int const height = std::max(std::min(800, screen_height), 660);

    XWindowAttributes attributes {};
    auto const until = std::chrono::steady_clock::now() + 10s;
    while (XGetWindowAttributes(display.get(), *main, &attributes)
        && (attributes.width != width || attributes.height != height) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(attributes.width, width);
    EXPECT_EQ(attributes.height, height);
    int x = 0;
    int y = 0;
    Window child = 0;
    ASSERT_TRUE(XTranslateCoordinates(display.get(), *main, DefaultRootWindow(display.get()), 0, 0, &x, &y, &child));
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + attributes.width, screen_width);
    EXPECT_LE(y + attributes.height, screen_height);
}

TEST_F(WindowedProgram, TheMainWindowIsDarkFromTheMomentItMaps)
{
    // Told of every window that maps, from before the program starts.
    XSelectInput(display.get(), DefaultRootWindow(display.get()), SubstructureNotifyMask);
    XSync(display.get(), False);
    vask = test::start_vask({}, program_environment());
    std::optional<Window> main;
    int width = 0;
    int height = 0;
    for (auto const until = std::chrono::steady_clock::now() + 60s; !main && std::chrono::steady_clock::now() < until;) {
        while (!main && XPending(display.get())) {
            XEvent event;
            XNextEvent(display.get(), &event);
            auto const owner = event.type == MapNotify ? display.cardinals(event.xmap.window, "_NET_WM_PID")
                                                       : std::vector<unsigned long> {};
            if (owner.size() == 1 && owner[0] == static_cast<unsigned long>(vask)) {
                main = event.xmap.window;
                XWindowAttributes attributes {};
                XGetWindowAttributes(display.get(), *main, &attributes);
                width = attributes.width;
                height = attributes.height;
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(main);
    // As it maps, long before the page draws, the window shows the page's base colour already.
    EXPECT_EQ(screen_pixel(display.get(), [&] {
        auto corner = screen_origin(display.get(), *main);
        return Point { corner.x + width - 4, corner.y + height - 4 };
    }()),
        0x09090Cul);
    // The first second, read as often as the server gives the pixels: from the window's first
    // frame (toolkit's background) to the page's first frame and after it.
    int readings = 0;
    int light = 0;
    for (auto const until = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < until; ++readings)
        light += test::shows_light(display.get(), *main, width, height);
    EXPECT_GT(readings, 20);
    EXPECT_EQ(light, 0) << "of " << readings << " readings";
}

TEST_F(WindowedProgram, AGameLinkThatFailsWhereNoNotificationServiceRunsOpensTheMainWindow)
{
    // A client that is a Windows program, where no Wine is to be found: its start fails.
    test::write_file(temp / "Local" / "Roblox" / "Versions" / "version-pe" / "RobloxPlayerBeta.exe", "MZ");
    auto environment = program_environment();
    environment["PATH"] = (temp / "no-programs").string();
    // A session bus of its own, on which no notification service runs.
    auto const link = test::start_program({ "/usr/bin/dbus-run-session", "--dbus-daemon=/usr/bin/dbus-daemon", "--",
                                              test::vask_binary().string(), "--uri", "roblox-player:1+launchmode:play" },
        environment);
    std::optional<Window> main;
    for (auto const until = std::chrono::steady_clock::now() + 60s; !main && std::chrono::steady_clock::now() < until;) {
        main = display.shown_window(-1, "Vask");
        if (!main && test::wait_for_exit(link, 100ms))
            break;
    }
    ASSERT_TRUE(main) << "the link's process opened no window";
    auto const owner = display.cardinals(*main, "_NET_WM_PID");
    ASSERT_EQ(owner.size(), 1u);
    // The window is the link's process's own; closed, that process ends with 0.
    ASSERT_EQ(::kill(static_cast<pid_t>(owner[0]), SIGTERM), 0);
    EXPECT_EQ(test::finish(link, 20s), 0);
}

TEST_F(WindowedProgram, SigtermEndsItAsClosingTheMainWindowDoes)
{
    auto main = start_and_wait_for_main();
    ASSERT_TRUE(main);
    // A mod apply under way (in another copy) holds the end up until it has finished.
    auto apply = mods::lock_apply();
    ASSERT_TRUE(apply) << apply.error();
    ASSERT_EQ(::kill(vask, SIGTERM), 0);
    EXPECT_TRUE(wait_until_main(true, 10s));
    EXPECT_FALSE(test::wait_for_exit(vask, 500ms));
    apply = std::unexpected(std::string("released"));
    EXPECT_EQ(test::finish(vask, 20s), 0);
    vask = -1;
}

TEST_F(WindowedProgram, ASecondStartWhileItClosesBringsTheWindowBackForGood)
{
    auto main = start_and_wait_for_main();
    ASSERT_TRUE(main);
    auto apply = mods::lock_apply();
    ASSERT_TRUE(apply) << apply.error();
    ASSERT_EQ(::kill(vask, SIGTERM), 0);
    ASSERT_TRUE(wait_until_main(true, 10s));

    // The player starts Vask again while it waits for the mod apply: the window comes back, and
    // the second start ends at once.
    auto const second = test::start_vask({}, program_environment());
    EXPECT_EQ(test::finish(second, 20s), 0);
    EXPECT_TRUE(wait_until_main(false, 10s));
    // Once the apply has finished the program runs on, its window still there.
    apply = std::unexpected(std::string("released"));
    EXPECT_FALSE(test::wait_for_exit(vask, 1500ms));
    EXPECT_TRUE(display.shown_window(vask, "Vask"));

    ASSERT_EQ(::kill(vask, SIGTERM), 0);
    EXPECT_EQ(test::finish(vask, 20s), 0);
    vask = -1;
}

// Only the copy that holds the single-instance guard clears what killed runs left: a second start
// that only hands its arguments over touches nothing.
TEST_F(WindowedProgram, OnlyTheCopyThatHoldsTheGuardClearsWhatKilledRunsLeft)
{
    // The first copy clears beside its window; its sweep ends with the update folders, so once an
    // earlier one is gone, what is planted next is left to the copies that follow.
    // Folders as earlier installs leave them, once their installers have ended.
    auto const install_folder = [&] {
        std::filesystem::create_directories(temp / "tmp");
        test::FakeProcessStarter starter;
        EXPECT_TRUE(platform::make_update_installer(starter, temp / "tmp")->start("an earlier install"));
        return starter.started.empty() ? std::filesystem::path() : starter.started.front().working_folder;
    };
    auto const earlier = install_folder();
    ASSERT_TRUE(start_and_wait_for_main());
    auto const swept_by = std::chrono::steady_clock::now() + 20s;
    while (std::filesystem::exists(earlier) && std::chrono::steady_clock::now() < swept_by)
        std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(std::filesystem::exists(earlier));
    auto const temporary = temp / "AppData" / "Vask" / "settings.4-1.tmp";
    auto const update = install_folder();
    test::write_file(temporary, "cut short");
    auto const second = test::start_vask({}, program_environment());
    EXPECT_EQ(test::finish(second, 20s), 0);
    EXPECT_TRUE(std::filesystem::exists(temporary));
    EXPECT_TRUE(std::filesystem::exists(update));

    ASSERT_EQ(::kill(vask, SIGTERM), 0);
    ASSERT_EQ(test::finish(vask, 20s), 0);
    ASSERT_TRUE(start_and_wait_for_main());
    auto const until = std::chrono::steady_clock::now() + 20s;
    while ((std::filesystem::exists(temporary) || std::filesystem::exists(update)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_FALSE(std::filesystem::exists(update));
}

TEST_F(WindowedProgram, SigintEndsItWithZero)
{
    auto main = start_and_wait_for_main();
    ASSERT_TRUE(main);
    ASSERT_EQ(::kill(vask, SIGINT), 0);
    EXPECT_EQ(test::finish(vask, 20s), 0);
    vask = -1;
}

TEST_F(WindowedProgram, TheOverlayWindowsShowWhatLiesBeneathFloatAboveAndLetClicksThrough)
{
    // A red cross with a gap in the middle, no outline: 200 by 200 window, centre (100, 100), the
    // right arm from x 106 to 126 and y 98 to 102.
    core::Overlay record;
    record.crosshair = nlohmann::json::parse(
        R"({"shape":"cross","size":20,"thickness":4,"gap":6,"color":"#ff2020","outline":0,"dot":false,"opacity":100})");
    ASSERT_TRUE(core::save_overlay(record));
    ASSERT_TRUE(start_and_wait_for_main({ "--overlay-demo" }));
    Backdrop backdrop(display.get());

    // The demo shows both overlay windows whether or not a game runs; no compositing manager runs.
    auto const crosshair = wait_for_window("Vask crosshair");
    auto const panel = wait_for_window("Vask panel");
    ASSERT_TRUE(crosshair && panel);
    auto const at = screen_origin(display.get(), *crosshair);
    Point const arm { at.x + 116, at.y + 100 };
    Point const gap { at.x + 100, at.y + 100 };
    Point const corner { at.x + 4, at.y + 4 };
    constexpr unsigned long RED = 0xFF2020;
    auto const panel_at = screen_origin(display.get(), *panel);
    Point const card { panel_at.x + 140, panel_at.y + 210 };
    // The pages draw a moment after the windows show; their shapes follow.
    auto const drawn_by = std::chrono::steady_clock::now() + 30s;
    while ((screen_pixel(display.get(), arm) != RED || screen_pixel(display.get(), card) == Backdrop::COLOUR)
        && std::chrono::steady_clock::now() < drawn_by)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(screen_pixel(display.get(), arm), RED);
    EXPECT_EQ(screen_pixel(display.get(), gap), Backdrop::COLOUR);
    EXPECT_EQ(screen_pixel(display.get(), corner), Backdrop::COLOUR);
    // The panel shows its card; the margin and rounded corners around it show the backdrop.
    EXPECT_NE(screen_pixel(display.get(), card), Backdrop::COLOUR);
    EXPECT_EQ(screen_pixel(display.get(), { panel_at.x + 1, panel_at.y + 1 }), Backdrop::COLOUR);
    EXPECT_EQ(screen_pixel(display.get(), { panel_at.x + 140, panel_at.y + 2 }), Backdrop::COLOUR);

    // A click on the crosshair itself reaches the window beneath.
    auto const click = "xdotool mousemove " + std::to_string(arm.x) + " " + std::to_string(arm.y) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    EXPECT_TRUE(backdrop.clicked_within(5s));

    // Tiling window managers float utility windows; neither overlay is offered in a taskbar.
    Atom const utility = XInternAtom(display.get(), "_NET_WM_WINDOW_TYPE_UTILITY", False);
    std::vector<unsigned long> const states {
        XInternAtom(display.get(), "_NET_WM_STATE_ABOVE", False),
        XInternAtom(display.get(), "_NET_WM_STATE_SKIP_TASKBAR", False),
        XInternAtom(display.get(), "_NET_WM_STATE_SKIP_PAGER", False),
    };
    for (Window window : { *crosshair, *panel }) {
        EXPECT_EQ(display.cardinals(window, "_NET_WM_WINDOW_TYPE"), std::vector<unsigned long> { utility });
        auto const state = display.cardinals(window, "_NET_WM_STATE");
        for (auto atom : states)
            EXPECT_NE(std::ranges::find(state, atom), state.end());
    }
}

} // namespace
