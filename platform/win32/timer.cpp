/*
 * Runs a message timer through a hidden message window. Each change of interval or enablement goes
 * through Update, which stops any running system timer and asks for a new one when enabled with a
 * nonzero interval.
 */
#include "platform/win32/timer.h"

#include "platform/error.h"
#include "platform/win32/message_window.h"

namespace plat {

namespace {
constexpr UINT_PTR kTimerId = 1;
}

namespace detail {
SetTimerCall& TimerSystemCall() {
    static SetTimerCall call = &::SetTimer;
    return call;
}
} // namespace detail

Timer::Timer() {
    window_ = std::make_unique<MessageWindow>([this](UINT msg, WPARAM wParam, LPARAM, LRESULT&) {
        // Only this timer's own id is handled; other messages are left to the window.
        if (msg != WM_TIMER || wParam != kTimerId) return false;
        if (OnTimer) OnTimer(*this);
        return true;
    });
    Update();
}

Timer::~Timer() {
    if (running_) ::KillTimer(window_->WindowHandle(), kTimerId);
}

void Timer::SetInterval(unsigned ms) {
    if (ms == interval_) return;
    interval_ = ms;
    Update();
}

void Timer::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    Update();
}

void Timer::Update() {
    HWND h = window_->WindowHandle();
    if (running_) {
        ::KillTimer(h, kTimerId);
        running_ = false;
    }
    // An interval of 0 leaves the timer stopped even while enabled.
    if (enabled_ && interval_ != 0) {
        // Without its window a timer would tick nowhere: that is no timer either.
        if (!h || detail::TimerSystemCall()(h, kTimerId, interval_, nullptr) == 0)
            throw Error("Not enough timers available");
        running_ = true;
    }
}

} // namespace plat
