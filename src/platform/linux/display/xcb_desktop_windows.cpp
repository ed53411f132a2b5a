/*
 * Answers where the active window, a given window and the primary screen lie on an X display, and
 * reports when the active window changes. The queries share one connection, opened in the
 * constructor; if any step there fails, the screen stays null and each public query then returns
 * nothing. watch_desktop opens a connection of its own and holds its calling thread in an event
 * loop until the callback returns false or the connection breaks. Both sides send requests and
 * turn the cookies into owned replies through the same helpers, so a failed request shows up as an
 * absent value.
 */
#include "platform/desktop_windows.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace platform {

namespace {

// xcb hands its replies over as malloc'ed memory; a failed request gives none and an error that
// is the caller's alone (no process-wide error handler is involved, unlike Xlib).
template<class Reply> struct Owned {
    Reply* reply = nullptr;
    explicit Owned(Reply* r)
        : reply(r)
    { }
    // A copy would free the same reply twice. With no move constructor either, an Owned can be
    // returned only as a fresh temporary, which the language builds directly in the caller's
    // variable.
    Owned(Owned const&) = delete;
    Owned& operator=(Owned const&) = delete;
    ~Owned() { std::free(reply); }
    explicit operator bool() const { return reply != nullptr; }
    Reply* operator->() const { return reply; }
};

template<class Reply, class Cookie>
Owned<Reply> reply_of(
    xcb_connection_t* connection, Cookie cookie, Reply* (*get)(xcb_connection_t*, Cookie, xcb_generic_error_t**))
{
    xcb_generic_error_t* error = nullptr;
    Reply* reply = get(connection, cookie, &error);
    // Callers learn of a failure from the null reply alone, so the error's details are dropped
    // here. On success the pointer is still null and free does nothing.
    std::free(error);
    return Owned<Reply>(reply);
}

xcb_atom_t intern(xcb_connection_t* connection, char const* name)
{
    // The 0 has the server create the atom if nobody has used the name yet, so XCB_ATOM_NONE means
    // that the request failed, not that the name was unknown.
    auto const cookie
        = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
    auto reply = reply_of(connection, cookie, xcb_intern_atom_reply);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The first 32-bit value of a property, when the property holds one of that type.
std::optional<std::uint32_t> first_cardinal(Owned<xcb_get_property_reply_t> const& reply, xcb_atom_t type)
{
    // A property the window does not have still yields a reply, with no type and format 0, so a
    // reply alone proves nothing. The length is in bytes: one 32-bit value needs 4.
    if (!reply || reply->type != type || reply->format != 32 || xcb_get_property_value_length(reply.reply) < 4)
        return std::nullopt;
    return *static_cast<std::uint32_t const*>(xcb_get_property_value(reply.reply));
}

xcb_window_t active_window(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t active)
{
    // Offset 0 and length 1, in 32-bit units, fetch just the first value. A missing property and a
    // stored 0 both end as XCB_WINDOW_NONE.
    auto reply = reply_of(
        connection, xcb_get_property(connection, 0, root, active, XCB_ATOM_WINDOW, 0, 1), xcb_get_property_reply);
    return first_cardinal(reply, XCB_ATOM_WINDOW).value_or(XCB_WINDOW_NONE);
}

// The screen the connection was opened on, or null when the server has no such screen.
xcb_screen_t* screen_of(xcb_connection_t* connection, int number)
{
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // rem counts the screens left, this one included. With one screen and number 2, the first step
    // brings rem to 0, the loop stops early and the result is null.
    for (int i = 0; i < number && roots.rem; ++i)
        xcb_screen_next(&roots);
    return roots.rem ? roots.data : nullptr;
}

class XcbDesktopWindows final : public DesktopWindows {
public:
    XcbDesktopWindows()
    {
        int screen_number = 0;
        m_connection = xcb_connect(nullptr, &screen_number);
        // xcb_connect gives an object even when it fails, and that object must be disconnected as
        // well. The destructor can therefore disconnect without a test.
        if (xcb_connection_has_error(m_connection))
            return;
        m_screen = screen_of(m_connection, screen_number);
        if (!m_screen)
            return;
        m_active = intern(m_connection, "_NET_ACTIVE_WINDOW");
        m_pid = intern(m_connection, "_NET_WM_PID");
        // The extension data belongs to the connection and must not be freed. xcb shuts a
        // connection down when it is given a request of an extension the server lacks, so the
        // RandR requests are sent only if this flag is set.
        auto const* randr = xcb_get_extension_data(m_connection, &xcb_randr_id);
        m_has_randr = randr && randr->present;
    }

    ~XcbDesktopWindows() override { xcb_disconnect(m_connection); }

    std::optional<ForegroundWindow> foreground() override
    {
        if (!m_screen || m_active == XCB_ATOM_NONE)
            return std::nullopt;
        auto const window = active_window(m_connection, m_screen->root, m_active);
        if (window == XCB_WINDOW_NONE)
            return std::nullopt;

        // Asked together, answered in one round trip; the window may be gone by now, and then
        // each answer is simply missing.
        auto const pid_cookie = xcb_get_property(m_connection, 0, window, m_pid, XCB_ATOM_CARDINAL, 0, 1);
        auto const attributes_cookie = xcb_get_window_attributes(m_connection, window);
        auto const geometry_cookie = xcb_get_geometry(m_connection, window);
        // The geometry's own x and y are relative to the parent, which is often a frame added by
        // the window manager. Translating the window's corner (0, 0) to the root gives the place
        // on screen: a client at (4, 28) in a borderless frame at (100, 50) comes out as (104,
        // 78).
        auto const origin_cookie = xcb_translate_coordinates(m_connection, window, m_screen->root, 0, 0);
        auto pid = reply_of(m_connection, pid_cookie, xcb_get_property_reply);
        auto attributes = reply_of(m_connection, attributes_cookie, xcb_get_window_attributes_reply);
        auto geometry = reply_of(m_connection, geometry_cookie, xcb_get_geometry_reply);
        auto origin = reply_of(m_connection, origin_cookie, xcb_translate_coordinates_reply);

        ForegroundWindow found;
        found.id = window;
        found.pid = first_cardinal(pid, XCB_ATOM_CARDINAL);
        // Viewable means that the window and all its ancestors are mapped. An unmapped window is
        // still reported with its id and process, but without an area.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry && origin) {
            found.client_area = ScreenRect { origin->dst_x, origin->dst_y, geometry->width, geometry->height };
        }
        return found;
    }

    std::optional<ScreenRect> window_size(std::uint64_t id) override
    {
        // Window ids have 32 bits on the wire. Without the upper bound the cast below would cut a
        // wider id down to another window's: 0x1'0000'0005 would become 5.
        if (!m_screen || id == 0 || id > 0xFFFF'FFFFu)
            return std::nullopt;
        auto geometry = reply_of(
            m_connection, xcb_get_geometry(m_connection, static_cast<xcb_window_t>(id)), xcb_get_geometry_reply);
        if (!geometry)
            return std::nullopt;
        // X leaves the border out of the width and height, and it lies on both sides: 800 wide
        // with a border of 2 gives 804. Only the size has meaning here; the origin is left at 0,
        // 0.
        std::int32_t const border = 2 * geometry->border_width;
        return ScreenRect { 0, 0, geometry->width + border, geometry->height + border };
    }

    std::optional<ScreenRect> primary_screen() override
    {
        if (!m_screen)
            return std::nullopt;
        // RandR is asked again at each call, so a changed layout is noticed. The sizes in m_screen
        // date from the connection's setup and do not follow later changes.
        if (auto primary = randr_primary())
            return primary;
        // Without a primary output (a bare X server, one plain screen) the whole screen stands for it.
        return ScreenRect { 0, 0, m_screen->width_in_pixels, m_screen->height_in_pixels };
    }

private:
    // Each request needs the answer before it: the primary output, then the CRTC that drives it,
    // then that CRTC's rectangle. They cannot be sent together like those in foreground(), and a
    // gap at any step makes primary_screen fall back to the whole screen.
    std::optional<ScreenRect> randr_primary()
    {
        if (!m_has_randr)
            return std::nullopt;
        auto primary = reply_of(m_connection, xcb_randr_get_output_primary(m_connection, m_screen->root),
            xcb_randr_get_output_primary_reply);
        if (!primary || primary->output == XCB_NONE)
            return std::nullopt;
        auto output = reply_of(m_connection, xcb_randr_get_output_info(m_connection, primary->output, XCB_CURRENT_TIME),
            xcb_randr_get_output_info_reply);
        // An output can be the primary one and yet be switched off; then no CRTC drives it and it
        // has no place on the screen.
        if (!output || output->crtc == XCB_NONE)
            return std::nullopt;
        auto crtc = reply_of(m_connection, xcb_randr_get_crtc_info(m_connection, output->crtc, XCB_CURRENT_TIME),
            xcb_randr_get_crtc_info_reply);
        if (!crtc || crtc->width == 0 || crtc->height == 0)
            return std::nullopt;
        return ScreenRect { crtc->x, crtc->y, crtc->width, crtc->height };
    }

    xcb_connection_t* m_connection = nullptr;
    // Points into the connection's setup data: never freed on its own, and valid only until the
    // disconnect.
    xcb_screen_t* m_screen = nullptr;
    xcb_atom_t m_active = XCB_ATOM_NONE;
    xcb_atom_t m_pid = XCB_ATOM_NONE;
    bool m_has_randr = false;
};

// The mask replaces this client's earlier choice for the window and leaves other clients' choices
// alone; 0 ends the events. The request is not checked, so a failure arrives in the event queue
// with response type 0, which the loop in watch_desktop frees and ignores.
void select_events(xcb_connection_t* connection, xcb_window_t window, std::uint32_t mask)
{
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

} // namespace

// The result is never null, even without a display; its queries then return nothing.
std::unique_ptr<DesktopWindows> open_desktop_windows()
{
    return std::make_unique<XcbDesktopWindows>();
}

void watch_desktop(std::function<bool()> const& on_change)
{
    int screen_number = 0;
    auto* connection = xcb_connect(nullptr, &screen_number);
    // Declared before the first check so that every return, and an exception from the callback,
    // closes the connection, a failed one included.
    struct Closer {
        xcb_connection_t* connection;
        ~Closer() { xcb_disconnect(connection); }
    } const closer { connection };
    if (xcb_connection_has_error(connection))
        return;
    auto const* screen = screen_of(connection, screen_number);
    if (!screen)
        return;
    xcb_window_t const root = screen->root;
    xcb_atom_t const active = intern(connection, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return;
    // Chosen before the active window is first read: a change between the two steps then still
    // leaves an event in the queue instead of going unnoticed.
    select_events(connection, root, XCB_EVENT_MASK_PROPERTY_CHANGE);
    // Structure events of the active window alone: another client's window tells its listeners
    // when it is moved, resized, restacked, mapped or unmapped.
    xcb_window_t watched = active_window(connection, root, active);
    if (watched != XCB_WINDOW_NONE)
        select_events(connection, watched, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // xcb keeps requests in a buffer, and waiting for an event does not send them. Without a flush
    // the loop could wait for events the server was never asked for.
    xcb_flush(connection);

    while (auto* event = xcb_wait_for_event(connection)) {
        bool changed = false;
        // The top bit marks events that a client sent through the server; masking it lets them
        // count like the server's own.
        switch (event->response_type & 0x7F) {
        case XCB_PROPERTY_NOTIFY: {
            auto const* property = reinterpret_cast<xcb_property_notify_event_t const*>(event);
            if (property->window != root || property->atom != active)
                break;
            // Set even if the same window is written again, so the callback may run with nothing
            // different to see.
            changed = true;
            xcb_window_t const now = active_window(connection, root, active);
            if (now != watched) {
                // A window that is gone by now only makes these requests fail, which is harmless.
                if (watched != XCB_WINDOW_NONE)
                    select_events(connection, watched, 0);
                if (now != XCB_WINDOW_NONE)
                    select_events(connection, now, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
                xcb_flush(connection);
                watched = now;
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
            // Each names the window whose listeners it reaches at the same place.
            changed = reinterpret_cast<xcb_configure_notify_event_t const*>(event)->event == watched;
            break;
        default:
            break;
        }
        // The breaks above leave only the switch, so each event gets here. It is freed before the
        // callback, which may end the function.
        std::free(event);
        if (changed && !on_change())
            return;
    }
}

} // namespace platform
