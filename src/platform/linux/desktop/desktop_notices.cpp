#include "platform/desktop_notices.h"

#include "platform/loaded_library.h"

#include <libnotify/notify.h>

#include <mutex>

// The freedesktop notification service, reached through libnotify. The library is opened when a
// notice is first shown, which most runs never do.
namespace platform {

namespace {

constexpr char const* LIBRARY_FILE = "libnotify.so.4";
constexpr char const* PROGRAM_NAME = "Vask";
// The installed menu entry and icon share the application's identifier.
constexpr char const* PROGRAM_ID = "app.vask.launcher";

struct Notify {
    decltype(&::notify_init) init = nullptr;
    decltype(&::notify_notification_new) notification_new = nullptr;
    decltype(&::notify_notification_set_hint) set_hint = nullptr;
    decltype(&::notify_notification_show) show = nullptr;
};

std::expected<Notify, std::string> load_notify()
{
    auto library = LoadedLibrary::open(LIBRARY_FILE);
    if (!library)
        return std::unexpected(library.error());
    Notify found;
    library->resolve("notify_init", found.init);
    library->resolve("notify_notification_new", found.notification_new);
    library->resolve("notify_notification_set_hint", found.set_hint);
    library->resolve("notify_notification_show", found.show);
    if (auto complete = library->complete(); !complete)
        return std::unexpected(complete.error());
    if (!found.init(PROGRAM_NAME))
        return std::unexpected(std::string(LIBRARY_FILE) + " could not be set up");
    return found;
}

} // namespace

std::expected<void, std::string> show_desktop_notice(std::string const& body)
{
    // The library keeps process-wide state of its own; one notice at a time.
    static std::mutex showing;
    std::lock_guard lock(showing);
    static auto const notify = load_notify();
    if (!notify)
        return std::unexpected(notify.error());
    NotifyNotification* notice = notify->notification_new(PROGRAM_NAME, body.c_str(), PROGRAM_ID);
    if (!notice)
        return std::unexpected(std::string("the notice could not be made"));
    // Lets the desktop group the notice with the program's own menu entry.
    notify->set_hint(notice, "desktop-entry", g_variant_new_string(PROGRAM_ID));
    GError* error = nullptr;
    bool const shown = notify->show(notice, &error);
    g_object_unref(notice);
    if (shown)
        return {};
    std::string why = error && error->message ? error->message : "no notification service answered";
    g_clear_error(&error);
    return std::unexpected(why);
}

} // namespace platform
