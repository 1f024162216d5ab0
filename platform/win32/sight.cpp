/*
 * Answers whether the user can see the program, as yes, no or unknown. Session state comes from
 * the terminal services library and window cloaking from the desktop window manager. Both are
 * loaded at run time, so a missing library or function gives unknown. Session-change codes and
 * console display power broadcasts are read into the same answers. SightNotifications registers a
 * window for session events, display-state power events and a cloak/uncloak event hook. Hooked
 * entries in a shared list lead each hook callback back to its window and handler.
 * CurrentSightQueries holds the query functions in use, starting as the real ones.
 */
#include "platform/win32/sight.h"

#include <cstring>
#include <vector>

#include "platform/win32/message_data.h"
#include "platform/win32/system_library.h"

namespace plat {

namespace {

// Values of the session and desktop-composition interfaces, spelt out here because those
// libraries are loaded only when used.
constexpr DWORD kWtsCurrentSession = DWORD(-1);
constexpr int kWtsSessionInfoEx = 25;
constexpr DWORD kWtsDisconnected = 4;
constexpr LONG kWtsSessionStateLock = 0, kWtsSessionStateUnlock = 1;
constexpr DWORD kNotifyForThisSession = 0;
constexpr DWORD kDwmCloaked = 14;
constexpr WPARAM kWtsConsoleConnect = 1, kWtsConsoleDisconnect = 2, kWtsRemoteConnect = 3,
                 kWtsRemoteDisconnect = 4, kWtsSessionLogon = 5, kWtsSessionLock = 7, kWtsSessionUnlock = 8;
const GUID kConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

using QuerySessionFn = BOOL(WINAPI*)(HANDLE, DWORD, int, LPWSTR*, DWORD*);
using FreeMemoryFn = void(WINAPI*)(void*);
using RegisterSessionFn = BOOL(WINAPI*)(HWND, DWORD);
using UnregisterSessionFn = BOOL(WINAPI*)(HWND);
using GetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, void*, DWORD);

// Windows 7 reports the lock flag of a session the wrong way round.
bool LockFlagTrusted() {
    using GetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    // Worked out once, on first use. If RtlGetVersion is missing or fails, the flag counts as
    // untrusted and lock state is reported as unknown.
    static const bool trusted = [] {
        auto get = SystemFunctionAs<GetVersionFn>(L"ntdll.dll", "RtlGetVersion");
        OSVERSIONINFOW v{};
        v.dwOSVersionInfoSize = sizeof v;
        if (!get || get(&v) != 0) return false;
        return !(v.dwMajorVersion == 6 && v.dwMinorVersion == 1);
    }();
    return trusted;
}

// onCloak points at the owning SightNotifications' handler. That object's destructor removes the
// entry.
struct Hooked {
    HWINEVENTHOOK hook;
    HWND window;
    std::function<void(bool)>* onCloak;
};
std::vector<Hooked>& Hooks() { // on the GUI thread only
    static std::vector<Hooked> hooks;
    return hooks;
}

} // namespace

// Returned by reference, so the query functions it holds can be replaced.
SightQueries& CurrentSightQueries() {
    static SightQueries queries{QuerySessionAway, QueryCloaked};
    return queries;
}

SystemAnswer QuerySessionAway() {
    auto query = SystemFunctionAs<QuerySessionFn>(L"wtsapi32.dll", "WTSQuerySessionInformationW");
    auto release = SystemFunctionAs<FreeMemoryFn>(L"wtsapi32.dll", "WTSFreeMemory");
    if (!query || !release) return SystemAnswer::kUnknown;
    LPWSTR buffer = nullptr;
    DWORD bytes = 0;
    // Any failure of the query, or no buffer, gives unknown.
    if (!query(nullptr, kWtsCurrentSession, kWtsSessionInfoEx, &buffer, &bytes) || !buffer)
        return SystemAnswer::kUnknown;
    // WTSINFOEX: the level (1), then its first level: the session id, its connection state
    // and its flags.
    DWORD words[4] = {};
    // The buffer is copied only when it holds all four words, and is freed before any of them is
    // examined.
    if (bytes >= sizeof words) std::memcpy(words, buffer, sizeof words);
    release(buffer);
    // A short buffer or any level other than 1 gives unknown.
    if (bytes < sizeof words || words[0] != 1) return SystemAnswer::kUnknown;
    // A disconnected session is away whatever its lock flag says.
    if (words[2] == kWtsDisconnected) return SystemAnswer::kYes;
    if (!LockFlagTrusted()) return SystemAnswer::kUnknown;
    const LONG flags = LONG(words[3]);
    if (flags == kWtsSessionStateLock) return SystemAnswer::kYes;
    if (flags == kWtsSessionStateUnlock) return SystemAnswer::kNo;
    // Any flag value other than locked or unlocked gives unknown.
    return SystemAnswer::kUnknown;
}

// Any nonzero cloak value counts as cloaked. A missing function or a failed call gives unknown.
SystemAnswer QueryCloaked(HWND top) {
    auto get = SystemFunctionAs<GetWindowAttributeFn>(L"dwmapi.dll", "DwmGetWindowAttribute");
    DWORD cloaked = 0;
    if (!get || FAILED(get(top, kDwmCloaked, &cloaked, sizeof cloaked))) return SystemAnswer::kUnknown;
    return cloaked ? SystemAnswer::kYes : SystemAnswer::kNo;
}

// Lock and both kinds of disconnect mean away. Unlock, both kinds of connect and logon mean back.
// Any other code gives unknown.
SystemAnswer SessionChangeSaysAway(WPARAM wParam) {
    switch (wParam) {
    case kWtsSessionLock:
    case kWtsConsoleDisconnect:
    case kWtsRemoteDisconnect: return SystemAnswer::kYes;
    case kWtsSessionUnlock:
    case kWtsConsoleConnect:
    case kWtsRemoteConnect:
    case kWtsSessionLogon: return SystemAnswer::kNo;
    default: return SystemAnswer::kUnknown;
    }
}

// Returns true only for a PBT_POWERSETTINGCHANGE whose data is the console display setting, with a
// four-byte value of 0, 1 or 2. In every other case, state is left untouched.
bool ReadDisplayState(WPARAM wParam, LPARAM lParam, DWORD& state) {
    if (wParam != PBT_POWERSETTINGCHANGE || lParam == 0) return false;
    // Only a message another thread sent can carry a setting; a posted one is anybody's.
    if (::InSendMessageEx(nullptr) == ISMEX_NOSEND) return false;
    // POWERBROADCAST_SETTING: the setting, the length of its data, the data.
    struct {
        GUID setting;
        DWORD length;
        DWORD value;
    } copy{};
    // The header and one DWORD are copied with a read that fails, instead of faulting, when the
    // address is not readable.
    if (!CopyFromMessage(lParam, copy)) return false;
    if (!::IsEqualGUID(copy.setting, kConsoleDisplayState) || copy.length != sizeof(DWORD) || copy.value > 2)
        return false;
    state = copy.value;
    return true;
}

// The three registrations are independent: one that fails leaves its flag or handle empty, and the
// destructor skips it.
SightNotifications::SightNotifications(HWND window, std::function<void(bool)> onCloak)
    : window_(window), onCloak_(std::move(onCloak)) {
    if (auto reg = SystemFunctionAs<RegisterSessionFn>(L"wtsapi32.dll", "WTSRegisterSessionNotification"))
        session_ = reg(window_, kNotifyForThisSession) != FALSE;
    display_ =
        ::RegisterPowerSettingNotification(window_, &kConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
    // Cloaking is done by another process, so every process's events of this one kind are
    // heard and those of other windows dropped.
    hook_ =
        ::SetWinEventHook(kEventCloaked, kEventUncloaked, nullptr, &OnWinEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    // Only a successful hook is listed, with its window and the address of this object's handler.
    if (hook_) Hooks().push_back({hook_, window_, &onCloak_});
}

// The hook is removed before its entry is erased, and each registration is undone only if it was
// made.
SightNotifications::~SightNotifications() {
    if (hook_) {
        ::UnhookWinEvent(hook_);
        auto& hooks = Hooks();
        for (auto it = hooks.begin(); it != hooks.end(); ++it)
            if (it->hook == hook_) {
                hooks.erase(it);
                break;
            }
    }
    if (display_) ::UnregisterPowerSettingNotification(display_);
    if (session_)
        if (auto unreg =
                SystemFunctionAs<UnregisterSessionFn>(L"wtsapi32.dll", "WTSUnRegisterSessionNotification"))
            unreg(window_);
}

// Only events about a whole window are considered. The entry is found by hook handle, and the
// handler runs only when the event's window is the root of the registered window, with true for
// cloaked and false for uncloaked.
void CALLBACK SightNotifications::OnWinEvent(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG object,
                                             LONG child, DWORD, DWORD) {
    if (object != OBJID_WINDOW || child != CHILDID_SELF || !hwnd) return;
    for (const Hooked& h : Hooks()) {
        if (h.hook != hook) continue;
        if (hwnd == ::GetAncestor(h.window, GA_ROOT)) (*h.onCloak)(event == kEventCloaked);
        return;
    }
}

} // namespace plat
