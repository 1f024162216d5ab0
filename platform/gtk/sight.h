#pragma once
// Whether the desktop can be seen at all, as its message buses tell it: a screensaver or
// lock screen covers it (org.freedesktop.ScreenSaver on the session bus, and the GNOME and
// MATE names where they exist), or the login manager holds the session locked (the
// session's LockedHint on the system bus). Everything is asynchronous: nothing ever waits
// on a bus, and without a bus the desktop simply counts as seen.
//
// Only the current owner of a name is heard: a signal of the same name from any other
// connection, or with arguments of the wrong type, changes nothing, and a state ends when
// its owner leaves. An owner may still be anybody who took a free name, and LockedHint is
// set by the session's own processes, so the buses' word gives way to any sign that
// someone sees the window (Seen): what they said is set aside until they announce a change.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::gtk {

// The buses' addresses as the environment gives them; empty: no such bus. A missing
// session bus is never started for the question (GIO would have one launched on an X
// display).
struct BusAddresses {
    std::string session, system;
};
BusAddresses CurrentBusAddresses();

class SightWatcher {
public:
    // onChange runs on the main loop each time Away() changes.
    explicit SightWatcher(std::function<void()> onChange, const BusAddresses& buses = CurrentBusAddresses());
    ~SightWatcher();
    SightWatcher(const SightWatcher&) = delete;
    SightWatcher& operator=(const SightWatcher&) = delete;

    // A screensaver or lock screen is active.
    bool ScreenSaverActive() const;
    // The login manager says the session is locked.
    bool SessionLocked() const;
    bool Away() const { return ScreenSaverActive() || SessionLocked(); }

    // Someone sees the window (the pointer is over it, it came out from under a cover):
    // what the buses said is set aside until they announce a change again.
    void Seen();

    struct Source; // a name whose owner tells one state
    struct Bus;    // a connection and the names watched on it

private:
    void Changed();

    std::function<void()> onChange_;
    GCancellable* cancel_ = nullptr;
    std::vector<std::unique_ptr<Bus>> buses_;
    bool away_ = false; // as onChange_ last saw it
};

} // namespace plat::gtk
