#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace test {

// Whether the test runs on a virtual display of its own, as CTest's x11 runs start it.
inline bool under_xvfb()
{
    return std::getenv("VASK_TEST_XVFB") && std::getenv("DISPLAY");
}

// A connection of a test's own to the X display in DISPLAY, to make windows and set on them the
// hints a window manager and programs would. For virtual test displays only.
class XTestDisplay {
public:
    XTestDisplay()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_screen(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data)
    { }
    XTestDisplay(XTestDisplay const&) = delete;
    XTestDisplay& operator=(XTestDisplay const&) = delete;
    ~XTestDisplay() { xcb_disconnect(m_connection); }

    xcb_window_t root() const { return m_screen->root; }

    xcb_atom_t atom(char const* name)
    {
        auto* reply = xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        auto const atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // A top-level window; `override_redirect` makes it one that bypasses window managers (a menu).
    xcb_window_t window(bool override_redirect = false)
    {
        auto const id = xcb_generate_id(m_connection);
        std::uint32_t const values[] = { override_redirect ? 1u : 0u };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, id, root(), 10, 10, 100, 100, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
        m_windows.push_back(id);
        return id;
    }

    // A property of 32-bit values.
    void set(xcb_window_t window, char const* property, xcb_atom_t type, std::initializer_list<std::uint32_t> values)
    {
        std::vector<std::uint32_t> const list(values);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
            static_cast<std::uint32_t>(list.size()), list.data());
    }
    void remove(xcb_window_t window, char const* property)
    {
        xcb_delete_property(m_connection, window, atom(property));
    }

    void map(xcb_window_t window) { xcb_map_window(m_connection, window); }
    void unmap(xcb_window_t window) { xcb_unmap_window(m_connection, window); }

    // Which events of the window this connection receives (a window manager selects
    // XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT on the root window, for one).
    void select(xcb_window_t window, std::uint32_t mask)
    {
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    }

    // The client messages that reached this connection up to now, in order.
    std::vector<xcb_client_message_event_t> client_messages()
    {
        sync();
        std::vector<xcb_client_message_event_t> messages;
        while (auto* event = xcb_poll_for_queued_event(m_connection)) {
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE)
                messages.push_back(*reinterpret_cast<xcb_client_message_event_t const*>(event));
            std::free(event);
        }
        return messages;
    }

    // Waits until the server has done everything asked so far.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    // Takes down every window this connection made.
    void clear()
    {
        for (auto id : m_windows)
            xcb_destroy_window(m_connection, id);
        m_windows.clear();
        sync();
    }

private:
    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen;
    std::vector<xcb_window_t> m_windows;
};

} // namespace test
