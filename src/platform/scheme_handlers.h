#pragma once

#include "platform/environment.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A scheme to give back: to `handler`, or, with none, to whatever the desktop picks by itself.
struct SchemeReturn {
    std::string scheme;
    std::optional<std::string> handler;
};

// Which program the desktop starts for a link of a URI scheme ("roblox-player:…"), as far as this
// program takes schemes over and gives them back. A handler is named by the desktop's own text for
// it (on a freedesktop desktop the value a "mimeapps.list" gives the scheme, one entry id or
// several), which can be handed back later exactly as it was read. Failures carry a message fit to
// show. Any thread; callers serialise changes.
class SchemeHandlers {
public:
    virtual ~SchemeHandlers() = default;

    // The handler the desktop starts for the scheme now; none when nothing names one.
    [[nodiscard]] virtual std::optional<std::string> default_handler(std::string_view scheme) const = 0;
    // Whether the handler is this program's own, whichever copy of the program set it up.
    [[nodiscard]] virtual bool is_own(std::string_view handler) const = 0;
    // Whether this program's own handler is in place and starts this very executable.
    [[nodiscard]] virtual bool own_handler_current() const = 0;
    // Whether a handler names an installed entry, even one whose program cannot be found right
    // now (Wine's entries while no Wine is on the PATH).
    [[nodiscard]] virtual bool exists(std::string_view handler) const = 0;
    // The handler that taking the scheme over puts aside, to be given back later: what the
    // desktop's settings name for it where this program's own would take its place, as written,
    // whether or not its program can be started right now; else the handler the desktop starts.
    [[nodiscard]] virtual std::optional<std::string> replaced_handler(std::string_view scheme) const
    {
        return default_handler(scheme);
    }

    // Sets up this program's own handler, starting this executable with "--uri" and the link, and
    // makes it the default of every scheme given where the desktop reads it first: done only when
    // the desktop's own lookup names this program for all of them afterwards, else none is changed.
    [[nodiscard]] virtual std::expected<void, std::string> take(std::vector<std::string> const& schemes) = 0;
    // Gives the schemes back, all of them or on failure none, then removes this program's own
    // handler (a handler that cannot be removed is left without a word). A handler given is put
    // back as it was read, whether or not it is installed right now.
    [[nodiscard]] virtual std::expected<void, std::string> give_back(std::vector<SchemeReturn> const&) = 0;
};

// The handlers of this user's desktop, for this executable.
[[nodiscard]] SchemeHandlers& system_scheme_handlers();

// The handlers of the desktop whose folders `environment` names (XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CONFIG_DIRS, XDG_DATA_DIRS, HOME, XDG_CURRENT_DESKTOP), for the program `own_exe`.
[[nodiscard]] std::unique_ptr<SchemeHandlers> desktop_scheme_handlers(Environment const&, std::filesystem::path own_exe);

} // namespace platform
