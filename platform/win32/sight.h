#pragma once
// Whether anyone can see a window: the notifications the system sends when the session is
// locked or disconnected, the display goes off or a window is cloaked (another virtual
// desktop), and the queries that confirm such a state where the system can answer.
//
// The notifications arrive as messages, which another process can forge. Hence the rule of
// their users: a state the system confirms or denies is taken from the system; a state it
// cannot tell is taken from the message; a pointer is never read out of a posted message.
#include <windows.h>

#include <functional>

namespace plat {

enum class SystemAnswer { kUnknown, kYes, kNo };

// The events of a window hidden by, or shown again by, the desktop composition.
constexpr DWORD kEventCloaked = 0x8017, kEventUncloaked = 0x8018;

// The queries in use; tests replace them (and put back what they found).
struct SightQueries {
    // Whether this session is locked or disconnected.
    std::function<SystemAnswer()> sessionAway;
    // Whether a top-level window is cloaked.
    std::function<SystemAnswer(HWND top)> cloaked;
};
SightQueries& CurrentSightQueries();
// The system's own answers (the libraries that give them are loaded on first use).
SystemAnswer QuerySessionAway();
SystemAnswer QueryCloaked(HWND top);

// What a WM_WTSSESSION_CHANGE says of the session: kYes for a lock or a disconnection,
// kNo for an unlock, a connection or a logon, kUnknown for anything else.
SystemAnswer SessionChangeSaysAway(WPARAM wParam);

// The display state that a WM_POWERBROADCAST carries, if it is a console display state
// change: false when the message was posted (its lParam is then not trusted), when the
// memory it points at cannot be read, or when it is some other setting. state: 0 off,
// 1 on, 2 dimmed.
bool ReadDisplayState(WPARAM wParam, LPARAM lParam, DWORD& state);

// Registers a window for the notifications of its session, of the display state and of the
// cloaking of its top-level window, for as long as this object lives. onCloak runs on the
// thread of the window with what the event says (true: cloaked).
class SightNotifications {
public:
    SightNotifications(HWND window, std::function<void(bool cloaked)> onCloak);
    ~SightNotifications();
    SightNotifications(const SightNotifications&) = delete;
    SightNotifications& operator=(const SightNotifications&) = delete;

private:
    static void CALLBACK OnWinEvent(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG object, LONG child,
                                    DWORD thread, DWORD time);

    HWND window_;
    std::function<void(bool)> onCloak_;
    bool session_ = false;
    HPOWERNOTIFY display_ = nullptr;
    HWINEVENTHOOK hook_ = nullptr;
};

} // namespace plat
