// A program with one window on the X display in DISPLAY, for the tests of asking applications to
// close: its window names its process (_NET_WM_PID), and it ignores SIGTERM, so that only a close
// request ends it.
//   close_request_window quits|stays|deaf READY_FILE
// quits: takes close requests (WM_DELETE_WINDOW) and ends on one, with exit code 0.
// stays: takes close requests and keeps its window open, as a program asking whether to save its
//        work does; each request makes the file READY_FILE.asked.
// deaf:  takes no close requests (a window that only a cut connection ends).
// Once its window is shown, it writes the window's id into READY_FILE.
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, char const* name)
{
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t const found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// Whole or not at all, so that the test never reads half of it.
bool write_file(std::string const& path, std::string const& text)
{
    auto const partial = path + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "w");
    if (!file)
        return false;
    bool const written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written && std::rename(partial.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string_view const mode = argc == 3 ? argv[1] : "";
    if (mode != "quits" && mode != "stays" && mode != "deaf") {
        std::fputs("usage: close_request_window quits|stays|deaf READY_FILE\n", stderr);
        return 2;
    }
    std::string const ready = argv[2];
    std::signal(SIGTERM, SIG_IGN);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("no X display\n", stderr);
        return 1;
    }
    xcb_screen_t const* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_window_t const window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 20, 20, 200, 100, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    std::uint32_t const pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_atom_t const protocols = atom(connection, "WM_PROTOCOLS");
    xcb_atom_t const delete_window = atom(connection, "WM_DELETE_WINDOW");
    if (mode != "deaf")
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &delete_window);
    xcb_map_window(connection, window);
    // Every request above is done once a reply comes back.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!write_file(ready, std::to_string(window) + "\n"))
        return 1;

    while (auto* event = xcb_wait_for_event(connection)) {
        bool close_request = false;
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            auto const* message = reinterpret_cast<xcb_client_message_event_t const*>(event);
            close_request = message->type == protocols && message->data.data32[0] == delete_window;
        }
        std::free(event);
        if (!close_request)
            continue;
        if (mode == "quits") {
            xcb_disconnect(connection);
            return 0;
        }
        if (!write_file(ready + ".asked", "asked\n"))
            return 1;
    }
    // The display went away.
    xcb_disconnect(connection);
    return 1;
}
