#include "platform/hotkey_service.h"

#include "platform/display_threads.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Global hotkeys by X11 key grabs on the root window, on a display connection of our own that only
// this service uses. A grab is made for every NumLock/CapsLock combination, so the hotkey works
// whatever the lock keys say. Detectable auto-repeat makes a held key send repeated presses without
// releases; a press of a key already down is dropped.
namespace platform {

namespace {

KeySym keysym_for(std::string const& key)
{
    if (key.size() == 4 && key.starts_with("Key"))
        return XK_a + (key[3] - 'A');
    if (key.size() == 6 && key.starts_with("Digit"))
        return XK_0 + (key[5] - '0');
    if (key.size() == 7 && key.starts_with("Numpad"))
        return XK_KP_0 + (key[6] - '0');
    if (key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9')
        return XK_F1 + (std::stoi(key.substr(1)) - 1);
    struct Named {
        char const* code;
        KeySym sym;
    };
    static constexpr Named NAMED[] = {
        { "Space", XK_space },
        { "Enter", XK_Return },
        { "Tab", XK_Tab },
        { "Escape", XK_Escape },
        { "Backspace", XK_BackSpace },
        { "Delete", XK_Delete },
        { "Insert", XK_Insert },
        { "Home", XK_Home },
        { "End", XK_End },
        { "PageUp", XK_Page_Up },
        { "PageDown", XK_Page_Down },
        { "ArrowUp", XK_Up },
        { "ArrowDown", XK_Down },
        { "ArrowLeft", XK_Left },
        { "ArrowRight", XK_Right },
        { "Minus", XK_minus },
        { "Equal", XK_equal },
        { "Comma", XK_comma },
        { "Period", XK_period },
        { "Slash", XK_slash },
        { "Backslash", XK_backslash },
        { "Semicolon", XK_semicolon },
        { "Quote", XK_apostrophe },
        { "BracketLeft", XK_bracketleft },
        { "BracketRight", XK_bracketright },
        { "Backquote", XK_grave },
        { "PrintScreen", XK_Print },
        { "Pause", XK_Pause },
        { "CapsLock", XK_Caps_Lock },
        { "NumLock", XK_Num_Lock },
    };
    for (auto const& named : NAMED) {
        if (key == named.code)
            return named.sym;
    }
    return NoSymbol;
}

unsigned x_modifiers(unsigned modifiers)
{
    unsigned mask = 0;
    if (modifiers & MODIFIER_CTRL)
        mask |= ControlMask;
    if (modifiers & MODIFIER_SHIFT)
        mask |= ShiftMask;
    if (modifiers & MODIFIER_ALT)
        mask |= Mod1Mask;
    if (modifiers & MODIFIER_SUPER)
        mask |= Mod4Mask;
    return mask;
}

constexpr unsigned LOCK_VARIANTS[] = { 0, LockMask, Mod2Mask, LockMask | Mod2Mask };
constexpr unsigned RELEVANT = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

// X reports a refused grab through the process-wide error handler. Ours is never taken out
// again, so it cannot race with registrations on other threads or with GDK's errors on the main
// thread; the handler it replaced gets every error that is not a trapped one. A registration runs
// on one thread with the service's display locked to it (the service's mutex), and the errors of
// a request are reported on the thread that waits for its reply: so the trap is per thread.
thread_local ::Display* t_trapped_display = nullptr;
thread_local bool t_trapped_error = false;
std::atomic<XErrorHandler> g_previous_handler { nullptr };
std::mutex g_install_mutex;

int trap_errors(::Display* display, XErrorEvent* event)
{
    if (display == t_trapped_display) {
        t_trapped_error = true;
        return 0;
    }
    auto previous = g_previous_handler.load();
    return previous ? previous(display, event) : 0;
}

// Made sure of before every registration: a handler installed after ours would otherwise receive
// our refused grabs (ours then hands its other errors to it).
void install_error_trap()
{
    std::scoped_lock lock(g_install_mutex);
    XErrorHandler const current = XSetErrorHandler(trap_errors);
    if (current != trap_errors)
        g_previous_handler.store(current);
}

class NoDisplayHotkeyService final : public HotkeyService {
public:
    std::expected<void, std::string> register_hotkey(Hotkey const& hotkey) override
    {
        return std::unexpected("The hotkey " + hotkey_text(hotkey) + " cannot be registered without a display.");
    }
    void unregister_hotkey(Hotkey const&) override { }
    void unregister_all() override { }
    bool is_registered(Hotkey const&) const override { return false; }
};

class X11HotkeyService final : public HotkeyService {
public:
    X11HotkeyService(Display* display, Handler handler)
        : m_display(display)
        , m_handler(std::move(handler))
    {
        Bool supported = False;
        XkbSetDetectableAutoRepeat(m_display, True, &supported);
        if (::pipe2(m_wake, O_CLOEXEC) != 0)
            m_wake[0] = m_wake[1] = -1;
        m_thread = std::thread([this] { serve(); });
    }

    ~X11HotkeyService() override
    {
        m_stop = true;
        wake();
        m_thread.join();
        unregister_all();
        XCloseDisplay(m_display);
        for (int fd : m_wake) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    std::expected<void, std::string> register_hotkey(Hotkey const& hotkey) override
    {
        auto sym = keysym_for(hotkey.key);
        std::scoped_lock lock(m_mutex);
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
        if (code == 0)
            return std::unexpected("The key of the hotkey " + hotkey_text(hotkey) + " is not on this keyboard.");
        for (auto const& grab : m_grabs) {
            if (grab.hotkey == hotkey)
                return {};
        }
        auto mask = x_modifiers(hotkey.modifiers);
        Window root = DefaultRootWindow(m_display);
        bool refused = false;
        {
            install_error_trap();
            XSync(m_display, False);
            t_trapped_display = m_display;
            t_trapped_error = false;
            for (auto variant : LOCK_VARIANTS)
                XGrabKey(m_display, code, mask | variant, root, False, GrabModeAsync, GrabModeAsync);
            XSync(m_display, False);
            refused = t_trapped_error;
            t_trapped_display = nullptr;
        }
        if (refused) {
            for (auto variant : LOCK_VARIANTS)
                XUngrabKey(m_display, code, mask | variant, root);
            XFlush(m_display);
            return std::unexpected("The hotkey " + hotkey_text(hotkey) + " is already taken by another program.");
        }
        m_grabs.push_back({ hotkey, code, mask, false });
        wake();
        return {};
    }

    void unregister_hotkey(Hotkey const& hotkey) override
    {
        std::scoped_lock lock(m_mutex);
        std::erase_if(m_grabs, [&](Grab const& grab) {
            if (!(grab.hotkey == hotkey))
                return false;
            ungrab(grab);
            return true;
        });
        // Synchronous, so that the key is free for others once this returns.
        XSync(m_display, False);
        wake();
    }

    void unregister_all() override
    {
        std::scoped_lock lock(m_mutex);
        for (auto const& grab : m_grabs)
            ungrab(grab);
        m_grabs.clear();
        XSync(m_display, False);
        wake();
    }

    bool is_registered(Hotkey const& hotkey) const override
    {
        std::scoped_lock lock(m_mutex);
        for (auto const& grab : m_grabs) {
            if (grab.hotkey == hotkey)
                return true;
        }
        return false;
    }

private:
    struct Grab {
        Hotkey hotkey;
        KeyCode code;
        unsigned mask;
        bool down;
    };

    // The serving thread waits on the connection without a timeout; a sync on another thread can
    // read its events into Xlib's queue, where only a look at the queue finds them.
    void wake()
    {
        if (m_wake[1] >= 0) {
            char byte = 0;
            [[maybe_unused]] auto written = ::write(m_wake[1], &byte, 1);
        }
    }

    void ungrab(Grab const& grab)
    {
        for (auto variant : LOCK_VARIANTS)
            XUngrabKey(m_display, grab.code, grab.mask | variant, DefaultRootWindow(m_display));
    }

    void serve()
    {
        int connection = ConnectionNumber(m_display);
        while (!m_stop) {
            bool buffered = false;
            {
                std::scoped_lock lock(m_mutex);
                buffered = XPending(m_display) > 0;
            }
            pollfd fds[2] = { { connection, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
            // Without the wake pipe, a look at the queue ten times a second instead.
            bool const can_wake = m_wake[0] >= 0;
            if (!buffered && ::poll(fds, can_wake ? 2 : 1, can_wake ? -1 : 100) < 0 && errno != EINTR)
                return;
            if (can_wake && (fds[1].revents & POLLIN)) {
                char drained[64];
                [[maybe_unused]] auto got = ::read(m_wake[0], drained, sizeof drained);
            }
            if (m_stop)
                return;
            std::vector<std::pair<Hotkey, HotkeyState>> fired;
            {
                std::scoped_lock lock(m_mutex);
                while (XPending(m_display) > 0) {
                    XEvent event;
                    XNextEvent(m_display, &event);
                    if (event.type != KeyPress && event.type != KeyRelease)
                        continue;
                    auto state = event.xkey.state & RELEVANT;
                    bool press = event.type == KeyPress;
                    for (auto& grab : m_grabs) {
                        // A release counts whatever modifiers are still held: people (and xdotool)
                        // often let go of the modifiers before the key.
                        if (grab.code != event.xkey.keycode || (press && grab.mask != state))
                            continue;
                        if (press == grab.down)
                            continue; // a key repeat, or a release we never saw pressed
                        grab.down = press;
                        fired.emplace_back(grab.hotkey, press ? HotkeyState::Pressed : HotkeyState::Released);
                        break;
                    }
                }
            }
            // Called without the lock, so that the handler may register or unregister hotkeys.
            for (auto const& [hotkey, state] : fired)
                m_handler(hotkey, state);
        }
    }

    Display* m_display;
    Handler m_handler;
    mutable std::mutex m_mutex;
    std::vector<Grab> m_grabs;
    int m_wake[2] { -1, -1 };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

} // namespace

std::unique_ptr<HotkeyService> make_hotkey_service(HotkeyService::Handler handler)
{
    // Our connection is used from two threads (registration and the event loop), always under
    // the service's lock. The program prepares Xlib for threads before GTK opens its display;
    // a caller that did not (a test) is prepared here.
    prepare_display_threads();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::make_unique<NoDisplayHotkeyService>();
    return std::make_unique<X11HotkeyService>(display, std::move(handler));
}

} // namespace platform
