// Stands in for the desktop's notification service (org.freedesktop.Notifications) on the session
// bus, for the end-to-end tests, which run it on a private bus of their own (dbus-run-session).
// It prints "ready" once it owns the service's name, then every notice it is given as one line of
// JSON on its standard output: the program's name, its icon, the summary, the body and the
// "desktop-entry" hint. It runs until it is ended.
#include <gio/gio.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

constexpr char const* INTERFACE_XML = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

guint32 last_id = 0;

void on_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant* parameters,
    GDBusMethodInvocation* invocation, gpointer)
{
    std::string const name = method;
    if (name == "Notify") {
        char const* app_name = nullptr;
        char const* icon = nullptr;
        char const* summary = nullptr;
        char const* body = nullptr;
        GVariant* hints = nullptr;
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app_name, nullptr, &icon, &summary, &body, nullptr, &hints, nullptr);
        char const* entry = nullptr;
        g_variant_lookup(hints, "desktop-entry", "&s", &entry);
        nlohmann::json const line = {
            { "appName", app_name },
            { "icon", icon },
            { "summary", summary },
            { "body", body },
            { "desktopEntry", entry ? entry : "" },
        };
        std::puts(line.dump().c_str());
        std::fflush(stdout);
        g_variant_unref(hints);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++last_id));
    } else if (name == "GetCapabilities") {
        char const* capabilities[] = { "body", nullptr };
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "vask tests", "1", "1.2"));
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

GDBusInterfaceVTable const VTABLE { on_call, nullptr, nullptr, { nullptr } };

} // namespace

int main()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "fake_notification_service: no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTERFACE_XML, nullptr);
    g_dbus_connection_register_object(
        bus, "/org/freedesktop/Notifications", node->interfaces[0], &VTABLE, nullptr, nullptr, nullptr);
    g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, char const*, gpointer) {
            std::puts("ready");
            std::fflush(stdout);
        },
        [](GDBusConnection*, char const*, gpointer) {
            std::fputs("fake_notification_service: the service's name is taken\n", stderr);
            std::exit(1);
        },
        nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
