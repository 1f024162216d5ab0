/*
 * Tracks whether a screensaver or a locked session hides the desktop by watching well-known names
 * on the session and system buses, without ever blocking. SightWatcher opens one Bus per non-empty
 * address; once a connection is up, Bus::Connected makes one Source per watched name and starts a
 * name watch. When a name gains an owner, its Source subscribes to that owner's signals and asks
 * for the current state, each question carrying the Source's generation so that replies made stale
 * by a later signal, owner change or Seen() are dropped. Every state change goes through
 * Source::Set to SightWatcher::Changed, which calls onChange_ only when Away() flips.
 */
#include "platform/gtk/sight.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace plat::gtk {

namespace {

// Screensavers and lock screens: each name has its interface under the same name.
struct ScreenSaverName {
    const char* name;
    const char* path;
};
constexpr ScreenSaverName kScreenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver"},
};

constexpr char kLogin[] = "org.freedesktop.login1";
constexpr char kLoginPath[] = "/org/freedesktop/login1";
constexpr char kLoginManager[] = "org.freedesktop.login1.Manager";
constexpr char kLoginSession[] = "org.freedesktop.login1.Session";
constexpr char kLockedHint[] = "LockedHint";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr char kSystemSocket[] = "/var/run/dbus/system_bus_socket";

// The address of a bus socket, if there is one at that path.
std::string SocketAddress(const std::string& path) {
    // Only an existing socket at the path gives an address; a missing file or any other kind of
    // file gives the empty string, which the watcher takes as no bus. The path is escaped for
    // D-Bus address syntax before "unix:path=" is put in front.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    gchar* escaped = g_dbus_address_escape_value(path.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

// Tells a call cut short by the watcher's destruction apart from an ordinary failure, which still
// reaches the answer as a null reply.
bool Cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

} // namespace

BusAddresses CurrentBusAddresses() {
    BusAddresses buses;
    const char* session = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    // The environment's address wins; otherwise the socket under the runtime directory, e.g.
    // XDG_RUNTIME_DIR=/run/user/1000 gives "unix:path=/run/user/1000/bus" if that socket exists.
    if (session && *session)
        buses.session = session;
    else if (runtime && *runtime)
        buses.session = SocketAddress(std::string(runtime) + "/bus");
    const char* system = g_getenv("DBUS_SYSTEM_BUS_ADDRESS");
    buses.system = system && *system ? std::string(system) : SocketAddress(kSystemSocket);
    return buses;
}

// Owned through a unique_ptr, so its address, handed to GIO as callback data, stays fixed while
// buses_ grows. connection stays null and sources stays empty until Connected succeeds, which is
// why the destructor can skip a bus without a connection.
struct SightWatcher::Bus {
    SightWatcher* watcher = nullptr;
    bool system = false;
    GDBusConnection* connection = nullptr;
    gulong closedHandler = 0;
    std::vector<std::unique_ptr<Source>> sources;

    static void Connected(GObject*, GAsyncResult* result, gpointer self);
    static void Closed(GDBusConnection*, gboolean, GError*, gpointer self);
};

// One watched name on one bus; kind decides whether its active flag counts toward
// ScreenSaverActive or SessionLocked. Its address is GIO's callback data for the name watch, the
// subscription and every question: the first two are undone by Stop and Forget, open questions are
// cut off by the watcher's cancellable.
struct SightWatcher::Source {
    enum class Kind { kScreenSaver, kLogin };

    SightWatcher* watcher = nullptr;
    Bus* bus = nullptr;
    Kind kind = Kind::kScreenSaver;
    const char* name = nullptr; // a screensaver's interface too
    const char* path = nullptr; // a screensaver's object
    std::string owner;          // the name's unique owner; empty: nobody owns it
    std::string session;        // the login manager's object of this process's session
    guint watch = 0, subscription = 0;
    unsigned generation = 0; // answers to questions asked before the last change are dropped
    bool active = false;

    void Start();
    void Stop();
    // The owner changed, or left: its subscription and every open question are dropped.
    void Forget();
    void Set(bool on);
    void Subscribe(const char* path, const char* interface, const char* member, const char* arg0);

    using Answer = void (Source::*)(GVariant* reply); // reply: null when there is none
    void Ask(const char* path, const char* interface, const char* method, GVariant* args,
             const char* replyType, Answer answer);
    void ActiveAnswered(GVariant* reply);
    void SessionByProcess(GVariant* reply);
    void SessionByName(GVariant* reply);
    void UseSession(const char* object);
    void LockedAnswered(GVariant* reply);

    void ScreenSaverSignal(GVariant* args);
    void LoginSignal(GVariant* args);

    static void Appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self);
    static void Vanished(GDBusConnection*, const gchar*, gpointer self);
    static void Signalled(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                          GVariant* args, gpointer self);
    static void Replied(GObject* connection, GAsyncResult* result, gpointer pending);
};

namespace {
// Carries one question from Ask to Replied on the heap; Replied frees it whatever the outcome.
// generation is the Source's value at asking time, so a later Forget, signal or Seen() makes the
// answer be ignored.
struct Pending {
    SightWatcher::Source* source;
    unsigned generation;
    SightWatcher::Source::Answer answer;
};
} // namespace

SightWatcher::SightWatcher(std::function<void()> onChange, const BusAddresses& buses)
    : onChange_(std::move(onChange)), cancel_(g_cancellable_new()) {
    // Session bus first, then system; an empty address is skipped, so with both empty the watcher
    // never reports away.
    for (const bool system : {false, true}) {
        const std::string& address = system ? buses.system : buses.session;
        if (address.empty()) continue;
        auto bus = std::make_unique<Bus>();
        bus->watcher = this;
        bus->system = system;
        // The Bus pointer goes to GIO before buses_ takes ownership; the cancellable lets the
        // destructor stop a connection still being opened.
        g_dbus_connection_new_for_address(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancel_, Bus::Connected, bus.get());
        buses_.push_back(std::move(bus));
    }
}

SightWatcher::~SightWatcher() {
    // Answers still on their way find the cancellation and touch nothing of this object.
    g_cancellable_cancel(cancel_);
    // Name watches and subscriptions are undone before the connection is closed and unreffed,
    // since both are made on that connection.
    for (auto& bus : buses_) {
        for (auto& source : bus->sources)
            source->Stop();
        if (!bus->connection) continue;
        // Disconnecting the handler first keeps the close below from running Bus::Closed on
        // sources being torn down.
        g_signal_handler_disconnect(bus->connection, bus->closedHandler);
        g_dbus_connection_close(bus->connection, nullptr, nullptr, nullptr);
        g_object_unref(bus->connection);
    }
    g_object_unref(cancel_);
}

bool SightWatcher::ScreenSaverActive() const {
    for (const auto& bus : buses_)
        for (const auto& source : bus->sources)
            if (source->kind == Source::Kind::kScreenSaver && source->active) return true;
    return false;
}

bool SightWatcher::SessionLocked() const {
    for (const auto& bus : buses_)
        for (const auto& source : bus->sources)
            if (source->kind == Source::Kind::kLogin && source->active) return true;
    return false;
}

// Does nothing unless the watcher last reported away. Bumping the generation drops answers still
// on their way, and active is cleared directly rather than through Set so that Changed runs once
// for all sources. Subscriptions stay, so the next signal sets the state again.
void SightWatcher::Seen() {
    if (!away_) return;
    for (auto& bus : buses_)
        for (auto& source : bus->sources)
            if (source->active) {
                ++source->generation;
                source->active = false;
            }
    Changed();
}

// Several sources flipping, or Set calls that leave Away() as it was, give at most one onChange_
// per real transition.
void SightWatcher::Changed() {
    const bool away = Away();
    if (away == away_) return;
    away_ = away;
    if (onChange_) onChange_();
}

void SightWatcher::Bus::Connected(GObject*, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (!connection) {
        // Cancelled: the watcher is gone. Any other failure: no such bus, nothing to hear.
        g_error_free(error);
        return;
    }
    // Only on success is self touched: on cancellation the Bus may already be freed.
    auto* bus = static_cast<Bus*>(self);
    bus->connection = connection;
    // A bus that goes away must not take the program with it.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    bus->closedHandler = g_signal_connect(connection, "closed", G_CALLBACK(Closed), bus);
    auto add = [bus](Source::Kind kind, const char* name, const char* path) {
        auto source = std::make_unique<Source>();
        source->watcher = bus->watcher;
        source->bus = bus;
        source->kind = kind;
        source->name = name;
        source->path = path;
        bus->sources.push_back(std::move(source));
    };
    // The system bus carries only the login manager; the session bus gets the three screensaver
    // names, each its own Source, so any one of them being active counts.
    if (bus->system) {
        add(Source::Kind::kLogin, kLogin, kLoginPath);
    } else {
        for (const ScreenSaverName& s : kScreenSavers)
            add(Source::Kind::kScreenSaver, s.name, s.path);
    }
    for (auto& source : bus->sources)
        source->Start();
}

// A closed connection takes every owner with it: each Source drops its subscription and open
// questions, clears its owner so that no signal matches, and stops counting as active.
void SightWatcher::Bus::Closed(GDBusConnection*, gboolean, GError*, gpointer self) {
    auto* bus = static_cast<Bus*>(self);
    for (auto& source : bus->sources) {
        source->Forget();
        source->owner.clear();
        source->Set(false);
    }
}

void SightWatcher::Source::Start() {
    // A name nobody owns is not started for us: the desktop has no such service then.
    watch = g_bus_watch_name_on_connection(bus->connection, name, G_BUS_NAME_WATCHER_FLAGS_NONE, Appeared,
                                           Vanished, this, nullptr);
}

// Unwatching first means Appeared and Vanished can no longer run for this Source.
void SightWatcher::Source::Stop() {
    if (watch) g_bus_unwatch_name(watch);
    watch = 0;
    Forget();
}

// The generation bump is what invalidates open questions, as Replied compares it with the one
// saved in Pending. session is cleared because a new owner must look the session up again.
void SightWatcher::Source::Forget() {
    ++generation;
    if (subscription) g_dbus_connection_signal_unsubscribe(bus->connection, subscription);
    subscription = 0;
    session.clear();
}

// Only a real change of this source's flag reaches Changed.
void SightWatcher::Source::Set(bool on) {
    if (active == on) return;
    active = on;
    watcher->Changed();
}

// Forget comes first so that nothing from a previous owner survives a change of owner. The login
// source asks for this process's session object; its subscription waits until that object is
// known.
void SightWatcher::Source::Appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
    auto* s = static_cast<Source*>(self);
    s->Forget();
    s->owner = owner;
    // Subscribed before the first question, so that no change falls between its answer and
    // the signals.
    if (s->kind == Kind::kScreenSaver) {
        s->Subscribe(nullptr, s->name, "ActiveChanged", nullptr);
        s->Ask(s->path, s->name, "GetActive", nullptr, "(b)", &Source::ActiveAnswered);
    } else {
        s->Ask(kLoginPath, kLoginManager, "GetSessionByPID", g_variant_new("(u)", guint32(getpid())), "(o)",
               &Source::SessionByProcess);
    }
}

// With owner empty, Signalled rejects every sender until a new owner appears.
void SightWatcher::Source::Vanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* s = static_cast<Source*>(self);
    s->Forget();
    s->owner.clear();
    s->Set(false);
}

// Signals are taken from the owner's unique name alone: the bus stamps every message with
// its sender, so nobody else can speak for the owner.
void SightWatcher::Source::Subscribe(const char* object, const char* interface, const char* member,
                                     const char* arg0) {
    // The id is kept so that Forget can undo it; a null object path (screensaver) matches the
    // signal on any object, and for the login source arg0 limits PropertiesChanged to the session
    // interface.
    subscription =
        g_dbus_connection_signal_subscribe(bus->connection, owner.c_str(), interface, member, object, arg0,
                                           G_DBUS_SIGNAL_FLAGS_NONE, Signalled, this, nullptr);
}

void SightWatcher::Source::Signalled(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                     const gchar*, GVariant* args, gpointer self) {
    auto* s = static_cast<Source*>(self);
    // A signal queued before an owner change may still arrive; comparing against the current owner
    // drops it.
    if (!sender || s->owner != sender) return;
    if (s->kind == Kind::kScreenSaver)
        s->ScreenSaverSignal(args);
    else
        s->LoginSignal(args);
}

void SightWatcher::Source::ScreenSaverSignal(GVariant* args) {
    // Checking the type first keeps g_variant_get from being handed arguments that do not match
    // its format.
    if (!g_variant_is_of_type(args, G_VARIANT_TYPE("(b)"))) return;
    gboolean on = FALSE;
    g_variant_get(args, "(b)", &on);
    // The bump drops any GetActive answer asked before this signal, so an older answer cannot undo
    // it; the question below carries the new generation.
    ++generation;
    Set(on);
    // The owner's own answer has the last word.
    Ask(path, name, "GetActive", nullptr, "(b)", &Source::ActiveAnswered);
}

void SightWatcher::Source::LoginSignal(GVariant* args) {
    if (!g_variant_is_of_type(args, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    const gchar** invalidated = nullptr;
    // &s borrows the interface name from args, @a{sv} gives a new reference to the changed
    // properties, ^a&s a newly allocated array of borrowed strings: hence the unref and g_free
    // below, and no free for the strings themselves.
    g_variant_get(args, "(&s@a{sv}^a&s)", &interface, &changed, &invalidated);
    // Other interfaces on the session object change nothing.
    if (std::strcmp(interface, kLoginSession) == 0) {
        // A new value in the signal is taken as it stands; a property that is only invalidated is
        // fetched again with Get.
        if (GVariant* hint = g_variant_lookup_value(changed, kLockedHint, G_VARIANT_TYPE_BOOLEAN)) {
            ++generation;
            Set(g_variant_get_boolean(hint));
            g_variant_unref(hint);
        } else if (invalidated && g_strv_contains(invalidated, kLockedHint)) {
            ++generation;
            Ask(session.c_str(), kProperties, "Get", g_variant_new("(ss)", kLoginSession, kLockedHint), "(v)",
                &Source::LockedAnswered);
        }
    }
    g_variant_unref(changed);
    g_free(invalidated);
}

// Questions go to the owner's unique name, so that the answer is the owner's.
void SightWatcher::Source::Ask(const char* object, const char* interface, const char* method, GVariant* args,
                               const char* replyType, Answer answer) {
    // NO_AUTO_START keeps a question from starting a service; -1 is GIO's default timeout. The
    // Pending made here is freed in Replied.
    g_dbus_connection_call(bus->connection, owner.c_str(), object, interface, method, args,
                           G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, watcher->cancel_,
                           Replied, new Pending{this, generation, answer});
}

void SightWatcher::Source::Replied(GObject* connection, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    GError* error = nullptr;
    // A reply of another type than asked for arrives as an error.
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
    const bool cancelled = error && Cancelled(error);
    if (error) g_error_free(error);
    // cancelled is tested first: on cancellation the Source may already be destroyed, so its
    // generation must not be read.
    if (!cancelled && pending->generation == pending->source->generation)
        (pending->source->*pending->answer)(reply);
    // The reply is released after the answer returns, so answers may borrow strings from it only
    // while they run.
    if (reply) g_variant_unref(reply);
    delete pending;
}

void SightWatcher::Source::ActiveAnswered(GVariant* reply) {
    // No answer (no such method, an error): what the signal said stands.
    if (!reply) return;
    gboolean on = FALSE;
    g_variant_get(reply, "(b)", &on);
    Set(on);
}

void SightWatcher::Source::SessionByProcess(GVariant* reply) {
    if (reply) {
        const gchar* object = nullptr;
        g_variant_get(reply, "(&o)", &object);
        UseSession(object);
        return;
    }
    // A process outside any session (started by a service manager, say): the session the
    // login manager picks for its user.
    Ask(kLoginPath, kLoginManager, "GetSession", g_variant_new("(s)", "auto"), "(o)", &Source::SessionByName);
}

void SightWatcher::Source::SessionByName(GVariant* reply) {
    if (!reply) return; // no session: nothing is locked for us
    const gchar* object = nullptr;
    g_variant_get(reply, "(&o)", &object);
    UseSession(object);
}

// The object path is copied into session because it is borrowed from a reply freed once this
// answer returns; the subscription on that object comes before the Get for the same reason as in
// Appeared.
void SightWatcher::Source::UseSession(const char* object) {
    session = object;
    Subscribe(session.c_str(), kProperties, "PropertiesChanged", kLoginSession);
    Ask(session.c_str(), kProperties, "Get", g_variant_new("(ss)", kLoginSession, kLockedHint), "(v)",
        &Source::LockedAnswered);
}

// Unpacking (v) gives a new reference to the inner value, released below; a value of any type but
// boolean leaves the state as it was.
void SightWatcher::Source::LockedAnswered(GVariant* reply) {
    if (!reply) return;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) Set(g_variant_get_boolean(value));
    g_variant_unref(value);
}

} // namespace plat::gtk
