// The sight watcher against services on a private message bus: what a screensaver's owner
// and the login manager say counts, what anybody else says does not, and the word of the
// buses gives way to a sign that someone sees the window.
#include "platform/gtk/sight.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/gtk/temp_folder.h"

namespace {

using plat::gtk::BusAddresses;
using plat::gtk::SightWatcher;
using tree_test::TempFolder;

// The three screensaver names the watcher is expected to follow. A peer serves each one at the
// object path that PathOf derives from the name.
constexpr char kFreedesktop[] = "org.freedesktop.ScreenSaver";
constexpr char kGnome[] = "org.gnome.ScreenSaver";
constexpr char kMate[] = "org.mate.ScreenSaver";
// The login stub answers every session lookup with this one object path, and its LockedHint lives
// there.
constexpr char kSessionPath[] = "/org/freedesktop/login1/session/_32";
constexpr char kSession[] = "org.freedesktop.login1.Session";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

std::string PathOf(const std::string& name) {
    // Dots become slashes, so org.gnome.ScreenSaver is served at /org/gnome/ScreenSaver.
    std::string path = "/" + name;
    for (char& c : path)
        if (c == '.') c = '/';
    return path;
}

// Runs the main loop until done() holds or five seconds have passed; returns done().
bool Spin(const std::function<bool()>& done) {
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    // This no-op 10 ms timer keeps the blocking iteration from sleeping indefinitely. done() and
    // the deadline are then checked even when no bus message arrives.
    const guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    // done() is evaluated once more, so a condition met on the last iteration before the deadline
    // still counts.
    return done();
}

GDBusConnection* Connect(const std::string& address) {
    GError* error = nullptr;
    // The two flags make the connection authenticate and register with the bus daemon. That gives
    // it a unique name, so it can own names and call the daemon.
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // This is EXPECT, not ASSERT, because the function returns a value. A null connection then
    // makes every later call on it fail.
    EXPECT_NE(c, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
    return c;
}

GVariant* CallBus(GDBusConnection* c, const char* method, GVariant* args) {
    // The bus daemon is called synchronously with the default timeout. Errors are dropped, so any
    // failure shows only as a null reply. A non-null reply belongs to the caller.
    return g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                       -1, nullptr, nullptr);
}

// A connection on the test bus that may own names, answer as a screensaver or as the
// login manager, and send signals.
class Peer {
public:
    explicit Peer(const std::string& address) : c_(Connect(address)) {}
    // Objects are unregistered before the connection closes, so no method or property callback can
    // reach a Peer that is being destroyed. Closing also gives up every name this peer owned.
    ~Peer() {
        for (guint id : objects_)
            g_dbus_connection_unregister_object(c_, id);
        g_dbus_connection_close_sync(c_, nullptr, nullptr);
        g_object_unref(c_);
    }

    void Own(const char* name) {
        // 4: do not queue; 1: now the primary owner.
        GVariant* r = CallBus(c_, "RequestName", g_variant_new("(su)", name, 4u));
        // An ASSERT failure inside a void member returns from Own at once. The test itself carries
        // on.
        ASSERT_NE(r, nullptr);
        guint32 result = 0;
        g_variant_get(r, "(u)", &result);
        g_variant_unref(r);
        ASSERT_EQ(result, 1u) << name;
    }
    void Release(const char* name) {
        // The reply is discarded. A peer that does not own the name simply gets a negative answer.
        if (GVariant* r = CallBus(c_, "ReleaseName", g_variant_new("(s)", name))) g_variant_unref(r);
    }

    // A screensaver's object under its name.
    void ServeScreenSaver(const char* name) {
        // The interface is named after the bus name and offers only GetActive, which Called
        // answers from the active field.
        const std::string xml = std::string("<node><interface name='") + name +
                                "'><method name='GetActive'><arg type='b' direction='out'/></method>"
                                "</interface></node>";
        Register(PathOf(name).c_str(), xml.c_str());
    }
    // The login manager's object and one session.
    void ServeLogin() {
        // Two objects are registered: the manager with its two lookup methods, and the session
        // object that carries LockedHint.
        Register(
            "/org/freedesktop/login1",
            "<node><interface name='org.freedesktop.login1.Manager'>"
            "<method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/>"
            "</method><method name='GetSession'><arg type='s' direction='in'/><arg type='o' "
            "direction='out'/></method></interface></node>");
        Register(kSessionPath,
                 "<node><interface name='org.freedesktop.login1.Session'>"
                 "<property name='LockedHint' type='b' access='read'/></interface></node>");
    }

    // Sends a signal and returns once the bus has passed it on.
    void Emit(const std::string& path, const char* interface, const char* member, GVariant* args) {
        // A null destination broadcasts the signal, so any connection on the bus may receive it.
        g_dbus_connection_emit_signal(c_, nullptr, path.c_str(), interface, member, args, nullptr);
        g_dbus_connection_flush_sync(c_, nullptr, nullptr);
        // The daemon handles one connection's messages in order. Once the GetId reply returns, the
        // signal sent before it has already been routed to its receivers.
        if (GVariant* r = CallBus(c_, "GetId", nullptr)) g_variant_unref(r);
    }
    void EmitActive(const char* name, GVariant* args) { Emit(PathOf(name), name, "ActiveChanged", args); }
    void EmitLockedHint(GVariant* value, const char* interface = kSession) {
        GVariantBuilder changed;
        // The new value travels in the changed dictionary, and the invalidated list is left empty.
        // The interface argument lets a test speak for an interface other than the session's.
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", "LockedHint", value);
        Emit(kSessionPath, kProperties, "PropertiesChanged",
             g_variant_new("(sa{sv}as)", interface, &changed, nullptr));
    }

    // These fields are public. Tests set the answers before they are asked and read the counters
    // and recorded arguments afterwards.
    bool active = false;     // GetActive's answer
    bool locked = false;     // LockedHint
    bool knowsPid = true;    // GetSessionByPID finds the caller's session
    int activeQuestions = 0; // GetActive calls
    int lockedQuestions = 0; // reads of LockedHint
    // These record the arguments of each GetSessionByPID and GetSession call, in the order they
    // came.
    std::vector<guint32> pids;
    std::vector<std::string> sessionNames;

private:
    void Register(const char* path, const char* xml) {
        // One static vtable serves every object, with this Peer as user data. Only the first
        // interface of each XML is registered, so each XML must hold exactly one interface.
        static const GDBusInterfaceVTable vtable = {Called, Read, nullptr, {}};
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        ASSERT_NE(info, nullptr);
        const guint id =
            g_dbus_connection_register_object(c_, path, info->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        ASSERT_NE(id, 0u);
        objects_.push_back(id);
    }
    // Dispatches on the method name alone.
    static void Called(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* args, GDBusMethodInvocation* call, gpointer self) {
        auto* p = static_cast<Peer*>(self);
        if (std::strcmp(method, "GetActive") == 0) {
            ++p->activeQuestions;
            g_dbus_method_invocation_return_value(call, g_variant_new("(b)", p->active));
        } else if (std::strcmp(method, "GetSessionByPID") == 0) {
            guint32 pid = 0;
            g_variant_get(args, "(u)", &pid);
            p->pids.push_back(pid);
            // When knowsPid is false, the stub replies with a login1 error instead of a path,
            // which sends the watcher to its fallback lookup.
            if (p->knowsPid)
                g_dbus_method_invocation_return_value(call, g_variant_new("(o)", kSessionPath));
            else
                g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.login1.NoSessionForPID",
                                                           "none");
        } else {
            // GetSession is the only other registered method, so this branch records its session
            // name and answers with the same session path.
            const gchar* id = nullptr;
            g_variant_get(args, "(&s)", &id);
            p->sessionNames.push_back(id);
            g_dbus_method_invocation_return_value(call, g_variant_new("(o)", kSessionPath));
        }
    }
    // Answers any property read. LockedHint is the only property declared, so every read counts as
    // a LockedHint question.
    static GVariant* Read(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                          gpointer self) {
        auto* p = static_cast<Peer*>(self);
        ++p->lockedQuestions;
        return g_variant_new_boolean(p->locked);
    }

    GDBusConnection* c_;
    std::vector<guint> objects_;
};

class Sight : public ::testing::Test {
protected:
    void SetUp() override {
        // A private bus daemon is started for each test. Its one address stands in for the session
        // bus, the system bus, or both.
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        address_ = g_test_dbus_get_bus_address(bus_);
    }
    void TearDown() override {
        // The watcher goes first, so peers closing and releasing their names afterwards cannot
        // fire its callback. That callback reads watcher_. The peers then close before the bus
        // goes down.
        watcher_.reset();
        peers_.clear();
        // bus_ may already be null, because one test shuts the bus down itself.
        if (bus_) {
            g_test_dbus_down(bus_);
            g_object_unref(bus_);
        }
    }

    Peer& NewPeer() {
        // Each Peer is held by pointer, so the references handed out stay valid as the vector
        // grows.
        peers_.push_back(std::make_unique<Peer>(address_));
        return *peers_.back();
    }
    // The watcher with the test bus as the session bus, the system bus, or both.
    SightWatcher& Watch(bool session, bool system) {
        BusAddresses buses;
        if (session) buses.session = address_;
        if (system) buses.system = address_;
        // A new watcher replaces and destroys the previous one. Its callback records Away() at
        // each reported change. An address left unset stays empty in BusAddresses.
        watcher_ = std::make_unique<SightWatcher>([this] { changes_.push_back(watcher_->Away()); }, buses);
        return *watcher_;
    }
    SightWatcher& WatchScreenSavers() { return Watch(true, false); }
    SightWatcher& WatchLogin() { return Watch(false, true); }

    // The owner's ActiveChanged(false), and the watcher's question that follows it: the
    // watcher has read everything the bus passed on before.
    void SettleScreenSaver(Peer& owner, const char* name) {
        const int asked = owner.activeQuestions;
        // The settling signal says "not active" while the owner's answer is also false. Settling
        // therefore never raises Away by itself.
        owner.EmitActive(name, g_variant_new("(b)", FALSE));
        // Because the bus delivers in order, a rise in the question count means the watcher has
        // handled every earlier message, including any stray one sent just before.
        ASSERT_TRUE(Spin([&] { return owner.activeQuestions > asked; }));
    }
    // The same for the login manager: LockedHint invalidated, and read again.
    void SettleLogin(Peer& owner) {
        const int asked = owner.lockedQuestions;
        const char* names[] = {"LockedHint", nullptr};
        // The changed dictionary is empty and LockedHint is named only in the invalidated list.
        // "@a{sv}" takes a ready GVariant and "^as" takes a null-terminated string array.
        owner.Emit(kSessionPath, kProperties, "PropertiesChanged",
                   g_variant_new("(s@a{sv}^as)", kSession,
                                 g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), names));
        ASSERT_TRUE(Spin([&] { return owner.lockedQuestions > asked; }));
    }

    GTestDBus* bus_ = nullptr;
    std::string address_;
    std::vector<std::unique_ptr<Peer>> peers_;
    std::unique_ptr<SightWatcher> watcher_;
    std::vector<bool> changes_; // Away() at each change the watcher reported
};

TEST_F(Sight, EachScreenSaverNameIsHeardFromItsOwner) {
    // Each name gets a fresh peer and watcher. The watcher is reset before the name is released,
    // so the release is never reported.
    for (const char* name : {kFreedesktop, kGnome, kMate}) {
        SCOPED_TRACE(name);
        changes_.clear();
        Peer& owner = NewPeer();
        owner.ServeScreenSaver(name);
        owner.Own(name);
        SightWatcher& w = WatchScreenSavers();
        // The watcher asks the owner exactly once when it starts.
        ASSERT_TRUE(Spin([&] { return owner.activeQuestions == 1; }));
        owner.active = true;
        owner.EmitActive(name, g_variant_new("(b)", TRUE));
        ASSERT_TRUE(Spin([&] { return w.Away(); }));
        EXPECT_TRUE(w.ScreenSaverActive());
        EXPECT_FALSE(w.SessionLocked());
        owner.active = false;
        owner.EmitActive(name, g_variant_new("(b)", FALSE));
        ASSERT_TRUE(Spin([&] { return !w.Away(); }));
        // Exactly two changes are expected: away when the screensaver turns active, back when it
        // stops.
        EXPECT_EQ(changes_, (std::vector<bool>{true, false}));
        watcher_.reset();
        owner.Release(name);
    }
}

TEST_F(Sight, AnOwnerActiveAtTheStartIsAskedAndCounts) {
    Peer& owner = NewPeer();
    owner.ServeScreenSaver(kGnome);
    owner.active = true;
    owner.Own(kGnome);
    SightWatcher& w = WatchScreenSavers();
    ASSERT_TRUE(Spin([&] { return w.Away(); }));
    // The starting question alone decides; no signal is needed.
    EXPECT_EQ(owner.activeQuestions, 1);
}

// Each message of this table comes from someone who does not own the name it speaks for;
// none may change anything, not even for a moment.
TEST_F(Sight, SignalsNotFromTheCurrentOwnerChangeNothing) {
    Peer& owner = NewPeer();
    owner.ServeScreenSaver(kFreedesktop);
    owner.Own(kFreedesktop);
    Peer& gnome = NewPeer(); // owns another name
    gnome.ServeScreenSaver(kGnome);
    gnome.Own(kGnome);
    Peer& stranger = NewPeer();
    SightWatcher& w = WatchScreenSavers();
    // The watcher must have asked both owners once before any stray signal is sent.
    ASSERT_TRUE(Spin([&] { return owner.activeQuestions == 1 && gnome.activeQuestions == 1; }));

    struct Case {
        const char* what;
        Peer* from;
        const char* interface; // at its usual path
    };
    const Case cases[] = {
        {"another connection", &stranger, kFreedesktop},
        {"the owner of another name", &gnome, kFreedesktop},
        {"a name nobody owns", &stranger, kMate},
        {"a name nobody owns, by the owner of another", &owner, kMate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.from->EmitActive(c.interface, g_variant_new("(b)", TRUE));
        // Settling after each case makes sure the stray signal was handled before Away is checked.
        SettleScreenSaver(owner, kFreedesktop);
        EXPECT_FALSE(w.Away());
    }
    // No reported change at all, which rules out even a brief flip.
    EXPECT_TRUE(changes_.empty());
}

TEST_F(Sight, SignalsOfTheWrongTypeChangeNothing) {
    Peer& owner = NewPeer();
    owner.ServeScreenSaver(kFreedesktop);
    owner.Own(kFreedesktop);
    SightWatcher& w = WatchScreenSavers();
    ASSERT_TRUE(Spin([&] { return owner.activeQuestions == 1; }));
    // GetActive would say active: a malformed signal that slipped through would be confirmed.
    owner.active = true;
    // Each argument list has a different wrong shape: a string, nothing, two booleans, an unsigned
    // integer, and a boolean inside a variant.
    GVariant* bad[] = {g_variant_new("(s)", "true"), g_variant_new("()"), g_variant_new("(bb)", TRUE, TRUE),
                       g_variant_new("(u)", 1u), g_variant_new("(v)", g_variant_new_boolean(TRUE))};
    for (GVariant* args : bad)
        owner.EmitActive(kFreedesktop, args);
    const int asked = owner.activeQuestions;
    owner.active = false;
    SettleScreenSaver(owner, kFreedesktop);
    // Had any malformed signal been taken up, it would have raised the question count beyond the
    // single settling question.
    EXPECT_EQ(owner.activeQuestions, asked + 1); // only the good signal was confirmed
    EXPECT_FALSE(w.Away());
    EXPECT_TRUE(changes_.empty());
}

TEST_F(Sight, TheOwnersAnswerHasTheLastWord) {
    struct Case {
        bool signal, answer;
    };
    // {true,false}: the signal reports active and the answer denies it, so two changes follow.
    // {false,true}: the signal changes nothing, since the watcher is not away, and the answer
    // raises the only change.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.signal);
        changes_.clear();
        Peer& owner = NewPeer();
        owner.ServeScreenSaver(kMate);
        owner.Own(kMate);
        SightWatcher& w = WatchScreenSavers();
        ASSERT_TRUE(Spin([&] { return owner.activeQuestions == 1; }));
        owner.active = c.answer;
        owner.EmitActive(kMate, g_variant_new("(b)", c.signal));
        // This waits for the second question, the one the signal triggered, and for Away to match
        // its answer.
        ASSERT_TRUE(Spin([&] { return owner.activeQuestions == 2 && w.Away() == c.answer; }));
        // The signal's word held until the answer came.
        const std::vector<bool> want = c.signal ? std::vector<bool>{true, false} : std::vector<bool>{true};
        EXPECT_EQ(changes_, want);
        watcher_.reset();
        owner.Release(kMate);
    }
}

TEST_F(Sight, AnActiveStateEndsWhenItsOwnerLeavesAndTheNextOwnerIsHeard) {
    Peer& first = NewPeer();
    first.ServeScreenSaver(kFreedesktop);
    first.active = true;
    first.Own(kFreedesktop);
    SightWatcher& w = WatchScreenSavers();
    ASSERT_TRUE(Spin([&] { return w.Away(); }));
    // The owner leaving must clear the active state without any ActiveChanged(false).
    first.Release(kFreedesktop);
    ASSERT_TRUE(Spin([&] { return !w.Away(); }));

    Peer& second = NewPeer();
    second.ServeScreenSaver(kFreedesktop);
    second.Own(kFreedesktop);
    // The new owner is asked once as it takes the name.
    ASSERT_TRUE(Spin([&] { return second.activeQuestions == 1; }));
    // The old owner still speaks, for nobody now.
    first.EmitActive(kFreedesktop, g_variant_new("(b)", TRUE));
    SettleScreenSaver(second, kFreedesktop);
    EXPECT_FALSE(w.Away());
    second.active = true;
    second.EmitActive(kFreedesktop, g_variant_new("(b)", TRUE));
    ASSERT_TRUE(Spin([&] { return w.Away(); }));
    // Away, then back when the first owner left, then away again on the new owner's word.
    EXPECT_EQ(changes_, (std::vector<bool>{true, false, true}));
}

TEST_F(Sight, ASignOfBeingSeenSetsTheWordAsideUntilTheNextChange) {
    Peer& owner = NewPeer();
    owner.ServeScreenSaver(kFreedesktop);
    owner.active = true;
    owner.Own(kFreedesktop);
    Peer& login = NewPeer();
    login.ServeLogin();
    login.locked = true;
    login.Own("org.freedesktop.login1");
    SightWatcher& w = Watch(true, true);
    // Both sources report their state before Seen is called.
    ASSERT_TRUE(Spin([&] { return w.ScreenSaverActive() && w.SessionLocked(); }));
    // Seen clears Away at once. The screensaver and lock states keep their values until they
    // change again.
    w.Seen();
    EXPECT_FALSE(w.Away());
    // Still not away once everything on its way has arrived: only a new change counts.
    SettleScreenSaver(owner, kFreedesktop);
    EXPECT_FALSE(w.Away());
    owner.EmitActive(kFreedesktop, g_variant_new("(b)", TRUE));
    ASSERT_TRUE(Spin([&] { return w.ScreenSaverActive(); }));
    // The screensaver's new signal raised only its own state. The lock state stays set aside until
    // the login manager speaks again.
    EXPECT_FALSE(w.SessionLocked());
    login.EmitLockedHint(g_variant_new_boolean(TRUE));
    ASSERT_TRUE(Spin([&] { return w.SessionLocked(); }));
}

TEST_F(Sight, TheLockedHintOfThisProcessSession) {
    Peer& login = NewPeer();
    login.ServeLogin();
    login.Own("org.freedesktop.login1");
    SightWatcher& w = WatchLogin();
    ASSERT_TRUE(Spin([&] { return login.lockedQuestions == 1; }));
    // The session is looked up by this process's pid, and GetSession is not called when that
    // succeeds.
    EXPECT_EQ(login.pids, std::vector<guint32>{guint32(getpid())});
    EXPECT_TRUE(login.sessionNames.empty());
    login.locked = true;
    login.EmitLockedHint(g_variant_new_boolean(TRUE));
    ASSERT_TRUE(Spin([&] { return w.Away(); }));
    EXPECT_TRUE(w.SessionLocked());
    EXPECT_FALSE(w.ScreenSaverActive());
    login.locked = false;
    login.EmitLockedHint(g_variant_new_boolean(FALSE));
    ASSERT_TRUE(Spin([&] { return !w.Away(); }));
    // An invalidated hint is read again.
    login.locked = true;
    // LockedHint is invalidated while locked is true, so the state can only become locked by
    // reading it again.
    SettleLogin(login);
    ASSERT_TRUE(Spin([&] { return w.SessionLocked(); }));
}

TEST_F(Sight, AProcessOutsideAnySessionTakesTheSessionOfItsUser) {
    Peer& login = NewPeer();
    login.ServeLogin();
    login.knowsPid = false;
    login.locked = true;
    login.Own("org.freedesktop.login1");
    SightWatcher& w = WatchLogin();
    ASSERT_TRUE(Spin([&] { return w.SessionLocked(); }));
    // When the pid lookup fails, the watcher falls back to GetSession with the name "auto".
    EXPECT_EQ(login.sessionNames, std::vector<std::string>{"auto"});
}

TEST_F(Sight, LoginMessagesThatAreNotTheLockedStateChangeNothing) {
    Peer& login = NewPeer();
    login.ServeLogin();
    login.Own("org.freedesktop.login1");
    Peer& stranger = NewPeer();
    SightWatcher& w = WatchLogin();
    ASSERT_TRUE(Spin([&] { return login.lockedQuestions == 1; }));
    struct Case {
        const char* what;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"another connection", [&] { stranger.EmitLockedHint(g_variant_new_boolean(TRUE)); }},
        {"another interface",
         [&] { login.EmitLockedHint(g_variant_new_boolean(TRUE), "org.example.Other"); }},
        {"a hint that is no boolean", [&] { login.EmitLockedHint(g_variant_new_string("yes")); }},
        {"arguments of the wrong type",
         [&] {
             // The right member and interface, but the arguments are a string and a boolean
             // instead of the PropertiesChanged signature.
             login.Emit(kSessionPath, kProperties, "PropertiesChanged",
                        g_variant_new("(sb)", kSession, TRUE));
         }},
        {"a request to lock", [&] { login.Emit(kSessionPath, kSession, "Lock", nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.send();
        SettleLogin(login);
        EXPECT_FALSE(w.Away());
    }
    EXPECT_TRUE(changes_.empty());
}

TEST_F(Sight, ABusThatGoesAwayTakesItsStatesWithIt) {
    Peer& owner = NewPeer();
    owner.ServeScreenSaver(kFreedesktop);
    owner.active = true;
    owner.Own(kFreedesktop);
    SightWatcher& w = WatchScreenSavers();
    ASSERT_TRUE(Spin([&] { return w.Away(); }));
    // The peers are closed before the daemon is shut down. The watcher must then drop the active
    // state when its connection goes away.
    peers_.clear();
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    bus_ = nullptr;
    ASSERT_TRUE(Spin([&] { return !w.Away(); }));
}

TEST_F(Sight, WithoutBusesNothingIsEverAway) {
    // With both addresses empty, no bus is used. Seen and Away still behave.
    SightWatcher w([] {}, BusAddresses{});
    EXPECT_FALSE(w.Away());
    w.Seen();
    EXPECT_FALSE(w.Away());
}

// The addresses come from the environment; a session bus that is not there is never
// started for the question.
TEST(BusAddresses, FromTheEnvironment) {
    TempFolder folder;
    const std::string socketPath = folder.Path() + "/bus";
    // A real Unix socket is bound at <folder>/bus so that a bus socket exists in that runtime
    // directory. The folder called empty has none.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    TempFolder empty;

    struct Case {
        const char* session;
        std::string runtime;
        const char* system;
        std::string wantSession;
        const char* wantSystem; // null: not checked (the machine's own socket may be there)
    };
    const Case cases[] = {
        {"unix:path=/x/session", folder.Path(), "unix:path=/x/system", "unix:path=/x/session",
         "unix:path=/x/system"},
        {nullptr, folder.Path(), nullptr, "unix:path=" + socketPath, nullptr},
        {"", folder.Path(), "", "unix:path=" + socketPath, nullptr},
        {nullptr, empty.Path(), nullptr, "", nullptr},
        {nullptr, "", nullptr, "", nullptr},
    };
    // Copies are kept because a later g_setenv may overwrite the strings that g_getenv returned.
    // saved still records which variables were unset, so they can be unset again.
    const char* saved[3] = {g_getenv("DBUS_SESSION_BUS_ADDRESS"), g_getenv("XDG_RUNTIME_DIR"),
                            g_getenv("DBUS_SYSTEM_BUS_ADDRESS")};
    std::string keep[3];
    for (int i = 0; i < 3; ++i)
        keep[i] = saved[i] ? saved[i] : "";
    auto set = [](const char* var, const char* value) {
        if (value)
            g_setenv(var, value, TRUE);
        else
            g_unsetenv(var);
    };
    // Explicit addresses are used verbatim. An unset or empty session address falls back to the
    // runtime folder's bus socket, but only when that socket exists. An empty runtime value yields
    // no session address.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime + " " + (c.session ? c.session : "(unset)"));
        set("DBUS_SESSION_BUS_ADDRESS", c.session);
        set("XDG_RUNTIME_DIR", c.runtime.c_str());
        set("DBUS_SYSTEM_BUS_ADDRESS", c.system);
        const BusAddresses got = plat::gtk::CurrentBusAddresses();
        EXPECT_EQ(got.session, c.wantSession);
        if (c.wantSystem) {
            EXPECT_EQ(got.system, c.wantSystem);
        }
    }
    set("DBUS_SESSION_BUS_ADDRESS", saved[0] ? keep[0].c_str() : nullptr);
    set("XDG_RUNTIME_DIR", saved[1] ? keep[1].c_str() : nullptr);
    set("DBUS_SYSTEM_BUS_ADDRESS", saved[2] ? keep[2].c_str() : nullptr);
    // The socket stays bound until the cases are done, so the fallback always finds it.
    close(fd);
}

} // namespace
