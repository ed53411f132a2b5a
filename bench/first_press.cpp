// Watches a program start on the X server as a player sees it: starts the program, finds its
// window when it maps, reads that window's pixels from the screen and, when asked, clicks a point of
// it every 20 ms until a region of it shows a colour. With --from-sight the clicks begin only once
// something is drawn in that region, as a player presses what they see: presses on a window still
// blank are not what a player makes, and each one the page has to look at slows its start.
//
//   first_press [--click X Y --until X Y W H RRGGBB [--from-sight]] [--hold] -- program [arguments...]
//
// Points and regions are in window coordinates. Lines on the standard output, times in ms from
// just before the program was started:
//   "pid P"                    the program's process
//   "map T"                    its first top-level window maps
//   "program T TEXT"           the program printed the line TEXT on its standard output (the
//                              program and the minimal page report "first-frame" there)
//   "seen T"                   with --from-sight, something is drawn in the region: the clicks begin
//   "answered T CLICKS"        the region showed the colour, after that many clicks
//   "light N OF"               of OF readings over the first second after the map, N showed a light
//                              window (most of a line across it and of a line down it light)
//   "done"                     the watch is over; with --hold, the program runs on (its lines still
//                              passed on) until a line comes on the standard input; without, it is
//                              ended at once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "support/light_frame.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto CLICK_EVERY = std::chrono::milliseconds(20);
constexpr auto READ_EVERY = std::chrono::milliseconds(8);
constexpr auto LIGHT_WATCH = std::chrono::milliseconds(1000);
constexpr auto GIVE_UP = std::chrono::seconds(30);

struct Options {
    std::optional<std::pair<int, int>> click;
    int until_x = 0, until_y = 0, until_width = 0, until_height = 0;
    unsigned colour = 0;
    bool hold = false;
    bool from_sight = false;
    std::vector<char*> command;
};

[[noreturn]] void usage()
{
    std::fputs("usage: first_press [--click X Y --until X Y W H RRGGBB [--from-sight]] [--hold] -- program [arguments...]\n",
        stderr);
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options options;
    int i = 1;
    auto number = [&](int at) { return at < argc ? std::atoi(argv[at]) : (usage(), 0); };
    for (; i < argc; ++i) {
        std::string_view const arg = argv[i];
        if (arg == "--click") {
            options.click = std::pair { number(i + 1), number(i + 2) };
            i += 2;
        } else if (arg == "--until") {
            options.until_x = number(i + 1);
            options.until_y = number(i + 2);
            options.until_width = number(i + 3);
            options.until_height = number(i + 4);
            if (i + 5 >= argc)
                usage();
            options.colour = static_cast<unsigned>(std::strtoul(argv[i + 5], nullptr, 16));
            i += 5;
        } else if (arg == "--from-sight") {
            options.from_sight = true;
        } else if (arg == "--hold") {
            options.hold = true;
        } else if (arg == "--") {
            ++i;
            break;
        } else {
            usage();
        }
    }
    for (; i < argc; ++i)
        options.command.push_back(argv[i]);
    if (options.command.empty() || (options.click && options.until_width <= 0))
        usage();
    options.command.push_back(nullptr);
    return options;
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool owned_by(Display* display, Window window, pid_t pid)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    bool owned = false;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
            &type, &format, &count, &left, &data)
            == Success
        && data && format == 32 && count == 1)
        owned = *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
    if (data)
        XFree(data);
    return owned;
}

int ignore_errors(Display*, XErrorEvent*)
{
    return 0;
}

struct Rgb {
    int r, g, b;
};

Rgb pixel_rgb(XImage* image, int x, int y)
{
    unsigned long const value = XGetPixel(image, x, y);
    return { static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff), static_cast<int>(value & 0xff) };
}

// Whether any pixel of the --until region passes `test`.
template<typename Test> bool region_shows(Display* display, Window window, Options const& options, Test test)
{
    XImage* image = XGetImage(display, window, options.until_x, options.until_y, static_cast<unsigned>(options.until_width),
        static_cast<unsigned>(options.until_height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool found = false;
    for (int row = 0; row < options.until_height && !found; ++row) {
        for (int column = 0; column < options.until_width && !found; ++column)
            found = test(pixel_rgb(image, column, row));
    }
    XDestroyImage(image);
    return found;
}

bool shows_colour(Display* display, Window window, Options const& options)
{
    Rgb const wanted { static_cast<int>((options.colour >> 16) & 0xff), static_cast<int>((options.colour >> 8) & 0xff),
        static_cast<int>(options.colour & 0xff) };
    // Anti-aliased strokes of the colour come out lighter or darker than the colour itself.
    return region_shows(display, window, options, [&](Rgb p) {
        return std::abs(p.r - wanted.r) <= 24 && std::abs(p.g - wanted.g) <= 24 && std::abs(p.b - wanted.b) <= 24;
    });
}

// Something is drawn there: the dark window's background has no channel this bright.
bool shows_anything(Display* display, Window window, Options const& options)
{
    return region_shows(display, window, options, [](Rgb p) { return std::max({ p.r, p.g, p.b }) > 0x60; });
}

void click(Display* display, int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

// Reads what the program printed and passes each whole line on; false once its output has closed.
bool pass_on_lines(int from, std::string& pending, Clock::time_point started, bool& first_frame_seen)
{
    char buffer[256];
    ssize_t const got = read(from, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        auto const line = pending.substr(0, end);
        pending.erase(0, end + 1);
        first_frame_seen = first_frame_seen || line == "first-frame";
        std::printf("program %.1f %s\n", ms_since(started), line.c_str());
    }
    std::fflush(stdout);
    return true;
}

void end_program(pid_t pid)
{
    kill(pid, SIGTERM);
    auto const until = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(20'000);
    }
}

} // namespace

int main(int argc, char** argv)
{
    auto const options = parse(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("first_press: no X display\n", stderr);
        return 1;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (options.click && !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        std::fputs("first_press: the X server has no XTEST extension\n", stderr);
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    Window const root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    int out[2];
    if (pipe(out) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = 0;
    auto const started = Clock::now();
    if (int const error = posix_spawnp(&pid, options.command[0], &actions, nullptr, options.command.data(), environ)) {
        std::fprintf(stderr, "first_press: cannot start %s: %s\n", options.command[0], std::strerror(error));
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::printf("pid %d\n", pid);
    std::fflush(stdout);

    Window window = 0;
    Clock::time_point mapped {};
    int width = 0, height = 0;
    std::string program_output;
    bool output_open = true, first_frame_seen = false, answered = !options.click, seen = false;
    int light_readings = 0, readings = 0, clicks = 0;
    auto next_click = Clock::now();
    auto next_read = Clock::now();
    pollfd fds[2] = { { ConnectionNumber(display), POLLIN, 0 }, { out[0], POLLIN, 0 } };

    while (Clock::now() - started < GIVE_UP) {
        bool const watching_light = window && Clock::now() - mapped < LIGHT_WATCH;
        if (window && answered && !watching_light && first_frame_seen)
            break;
        poll(fds, output_open ? 2 : 1, 2);
        if (output_open && (fds[1].revents & (POLLIN | POLLHUP)))
            output_open = pass_on_lines(out[0], program_output, started, first_frame_seen);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !window && owned_by(display, event.xmap.window, pid)) {
                window = event.xmap.window;
                mapped = Clock::now();
                Window ignored_root = 0;
                int x = 0, y = 0;
                unsigned w = 0, h = 0, border = 0, depth = 0;
                XGetGeometry(display, window, &ignored_root, &x, &y, &w, &h, &border, &depth);
                width = static_cast<int>(w);
                height = static_cast<int>(h);
                std::printf("map %.1f\n", ms_since(started));
                std::fflush(stdout);
            }
        }
        if (!window)
            continue;
        auto const now = Clock::now();
        if (now >= next_read) {
            next_read = now + READ_EVERY;
            if (watching_light) {
                ++readings;
                light_readings += test::shows_light(display, window, width, height);
            }
            if (options.from_sight && !seen && shows_anything(display, window, options)) {
                seen = true;
                std::printf("seen %.1f\n", ms_since(started));
                std::fflush(stdout);
            }
            if (!answered && shows_colour(display, window, options)) {
                answered = true;
                std::printf("answered %.1f %d\n", ms_since(started), clicks);
                std::fflush(stdout);
            }
        }
        if (!answered && now >= next_click && (seen || !options.from_sight)) {
            next_click = now + CLICK_EVERY;
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(display, window, root, options.click->first, options.click->second, &x, &y, &child);
            click(display, x, y);
            ++clicks;
        }
    }
    std::printf("light %d %d\n", light_readings, readings);
    std::printf("done\n");
    std::fflush(stdout);
    while (options.hold) {
        pollfd held[2] = { { STDIN_FILENO, POLLIN, 0 }, { out[0], POLLIN, 0 } };
        poll(held, output_open ? 2 : 1, -1);
        if (held[0].revents & (POLLIN | POLLHUP))
            break;
        if (output_open && (held[1].revents & (POLLIN | POLLHUP)))
            output_open = pass_on_lines(out[0], program_output, started, first_frame_seen);
    }
    end_program(pid);
    XCloseDisplay(display);
    return window && answered ? 0 : 1;
}
