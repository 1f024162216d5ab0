// A stand-in for a desktop's services on a private message bus, for the end-to-end tests:
// a screensaver or lock screen, or the login manager with one session.
//
//   busfake screensaver [NAME]   owns NAME (org.freedesktop.ScreenSaver by default), whose
//                                interface has the same name, at the usual object path
//   busfake login                owns org.freedesktop.login1 with one session
//
// It connects to $DBUS_SESSION_BUS_ADDRESS (the bus dbus-run-session gives it), prints
// "ready ADDRESS" once it owns its name, then reads commands on stdin, one a line, and
// answers each with "ok" once what it sent has passed through the bus:
//   active 0|1       the screensaver's state: GetActive answers it, ActiveChanged tells it
//   bad              ActiveChanged with arguments of the wrong types, from the owner
//   forge IFACE 0|1  ActiveChanged of IFACE at its usual path, sent by another connection
//   release          gives the name up
//   locked 0|1       the session's LockedHint, told by PropertiesChanged
//   invalidate       PropertiesChanged that names LockedHint without its value
//   lock             the session's Lock signal (a request to the locker, not the state)
//   forge-locked 0|1 PropertiesChanged with LockedHint, sent by another connection
// Questions it is asked show as "asked METHOD [ARGUMENT]" lines.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kLoginName[] = "org.freedesktop.login1";
constexpr char kLoginPath[] = "/org/freedesktop/login1";
constexpr char kSessionPath[] = "/org/freedesktop/login1/session/_32";
constexpr char kSessionInterface[] = "org.freedesktop.login1.Session";

struct Fake {
    GMainLoop* loop = nullptr;
    GDBusConnection* bus = nullptr;
    GDBusConnection* other = nullptr; // the forger's connection
    std::string name, path;
    bool login = false;
    bool active = false, locked = false;
    guint owner = 0;
};

std::string PathOf(const std::string& name) {
    std::string path = "/" + name;
    for (char& c : path)
        if (c == '.') c = '/';
    return path;
}

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

GDBusNodeInfo* Parse(const char* xml) {
    GError* error = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, &error);
    if (!info) g_error("%s", error->message);
    return info;
}

// Everything sent so far has reached the bus daemon, and the daemon has routed it: a
// question to the daemon is answered only after what came before it on this connection.
void ThroughTheBus(GDBusConnection* c) {
    g_dbus_connection_flush_sync(c, nullptr, nullptr);
    GVariant* id = g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (id) g_variant_unref(id);
}

void Emit(GDBusConnection* c, const char* path, const char* interface, const char* member, GVariant* args) {
    g_dbus_connection_emit_signal(c, nullptr, path, interface, member, args, nullptr);
}

void MethodCalled(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                  GVariant* args, GDBusMethodInvocation* call, gpointer data) {
    auto* f = static_cast<Fake*>(data);
    if (std::strcmp(method, "GetActive") == 0) {
        Say("asked GetActive");
        g_dbus_method_invocation_return_value(call, g_variant_new("(b)", f->active));
    } else if (std::strcmp(method, "GetSessionByPID") == 0) {
        guint32 pid = 0;
        g_variant_get(args, "(u)", &pid);
        Say("asked GetSessionByPID " + std::to_string(pid));
        g_dbus_method_invocation_return_value(call, g_variant_new("(o)", kSessionPath));
    } else if (std::strcmp(method, "GetSession") == 0) {
        const gchar* id = nullptr;
        g_variant_get(args, "(&s)", &id);
        Say(std::string("asked GetSession ") + id);
        g_dbus_method_invocation_return_value(call, g_variant_new("(o)", kSessionPath));
    } else {
        g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   interface);
    }
}

GVariant* PropertyRead(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                       GError** error, gpointer data) {
    auto* f = static_cast<Fake*>(data);
    if (std::strcmp(property, "LockedHint") == 0) {
        Say("asked Get LockedHint");
        return g_variant_new_boolean(f->locked);
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", property);
    return nullptr;
}

void Register(Fake& f) {
    static const GDBusInterfaceVTable vtable = {MethodCalled, PropertyRead, nullptr, {}};
    GError* error = nullptr;
    if (!f.login) {
        const std::string xml = "<node><interface name='" + f.name +
                                "'><method name='GetActive'><arg type='b' direction='out'/></method>"
                                "<signal name='ActiveChanged'><arg type='b'/></signal></interface></node>";
        GDBusNodeInfo* info = Parse(xml.c_str());
        g_dbus_connection_register_object(f.bus, f.path.c_str(), info->interfaces[0], &vtable, &f, nullptr,
                                          &error);
        g_dbus_node_info_unref(info);
    } else {
        GDBusNodeInfo* manager = Parse(
            "<node><interface name='org.freedesktop.login1.Manager'>"
            "<method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' "
            "direction='out'/></method>"
            "<method name='GetSession'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>"
            "</interface></node>");
        g_dbus_connection_register_object(f.bus, kLoginPath, manager->interfaces[0], &vtable, &f, nullptr,
                                          &error);
        g_dbus_node_info_unref(manager);
        GDBusNodeInfo* session = Parse(
            "<node><interface name='org.freedesktop.login1.Session'>"
            "<property name='LockedHint' type='b' access='read'/>"
            "<signal name='Lock'/><signal name='Unlock'/></interface></node>");
        g_dbus_connection_register_object(f.bus, kSessionPath, session->interfaces[0], &vtable, &f, nullptr,
                                          &error);
        g_dbus_node_info_unref(session);
    }
    if (error) g_error("%s", error->message);
}

GVariant* LockedHintChanged(bool locked) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "LockedHint", g_variant_new_boolean(locked));
    return g_variant_new("(sa{sv}as)", kSessionInterface, &changed, nullptr);
}

void Command(Fake& f, const std::string& line) {
    char word[64] = {}, arg[256] = {};
    int value = 0;
    const int n = std::sscanf(line.c_str(), "%63s %255s %d", word, arg, &value);
    const std::string cmd = n >= 1 ? word : "";
    const bool on = n >= 2 && std::strcmp(arg, "1") == 0;
    if (cmd == "active") {
        f.active = on;
        Emit(f.bus, f.path.c_str(), f.name.c_str(), "ActiveChanged", g_variant_new("(b)", f.active));
    } else if (cmd == "bad") {
        Emit(f.bus, f.path.c_str(), f.name.c_str(), "ActiveChanged", g_variant_new("(s)", "true"));
        Emit(f.bus, f.path.c_str(), f.name.c_str(), "ActiveChanged", g_variant_new("()"));
        Emit(f.bus, f.path.c_str(), f.name.c_str(), "ActiveChanged", g_variant_new("(bb)", TRUE, TRUE));
        Emit(f.bus, f.path.c_str(), f.name.c_str(), "ActiveChanged", g_variant_new("(u)", 1u));
    } else if (cmd == "forge" && n == 3) {
        Emit(f.other, PathOf(arg).c_str(), arg, "ActiveChanged", g_variant_new("(b)", value != 0));
        ThroughTheBus(f.other);
    } else if (cmd == "release") {
        g_bus_unown_name(f.owner);
        f.owner = 0;
    } else if (cmd == "locked") {
        f.locked = on;
        Emit(f.bus, kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
             LockedHintChanged(f.locked));
    } else if (cmd == "invalidate") {
        const char* names[] = {"LockedHint", nullptr};
        Emit(f.bus, kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
             g_variant_new("(s@a{sv}^as)", kSessionInterface,
                           g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), names));
    } else if (cmd == "lock") {
        Emit(f.bus, kSessionPath, kSessionInterface, "Lock", nullptr);
    } else if (cmd == "forge-locked") {
        Emit(f.other, kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
             LockedHintChanged(on));
        ThroughTheBus(f.other);
    } else {
        Say("unknown command: " + line);
        return;
    }
    ThroughTheBus(f.bus);
    Say("ok");
}

gboolean Input(GIOChannel* channel, GIOCondition, gpointer data) {
    auto* f = static_cast<Fake*>(data);
    gchar* text = nullptr;
    gsize length = 0;
    if (g_io_channel_read_line(channel, &text, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(f->loop); // stdin closed: the test is done with us
        return G_SOURCE_REMOVE;
    }
    std::string line(text, length);
    g_free(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    Command(*f, line);
    return G_SOURCE_CONTINUE;
}

void Acquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* f = static_cast<Fake*>(data);
    Say(std::string("ready ") + g_getenv("DBUS_SESSION_BUS_ADDRESS"));
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP), Input, f);
}

void Lost(GDBusConnection*, const gchar* name, gpointer data) {
    auto* f = static_cast<Fake*>(data);
    if (f->owner) g_error("could not own %s", name);
}

GDBusConnection* Connect() {
    GError* error = nullptr;
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) g_error("DBUS_SESSION_BUS_ADDRESS is not set");
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!c) g_error("%s", error->message);
    return c;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "screensaver") != 0 && std::strcmp(argv[1], "login") != 0)) {
        std::fprintf(stderr, "usage: busfake screensaver [NAME] | busfake login\n");
        return 2;
    }
    Fake f;
    f.login = std::strcmp(argv[1], "login") == 0;
    f.name = f.login ? kLoginName : argc > 2 ? argv[2] : "org.freedesktop.ScreenSaver";
    f.path = PathOf(f.name);
    f.loop = g_main_loop_new(nullptr, FALSE);
    f.bus = Connect();
    f.other = Connect();
    Register(f);
    f.owner = g_bus_own_name_on_connection(f.bus, f.name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, Acquired, Lost,
                                           &f, nullptr);
    g_main_loop_run(f.loop);
    return 0;
}
