#pragma once
// Waiting in the Windows-layer tests: the GUI thread dispatches its messages while it waits,
// and a deadlock ends the test program with a failure instead of hanging the run.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <thread>

namespace wintest {

// Dispatches messages until done() holds (true) or the deadline passes (false).
inline bool PumpUntil(const std::function<bool()>& done, DWORD deadlineMs) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start >= deadlineMs) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return true;
}

// Whether a thread has ended, or ends within the wait (a thread that is gone has).
inline bool ThreadEnded(DWORD id, DWORD waitMs) {
    HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, id);
    if (!thread) return true;
    const bool ended = ::WaitForSingleObject(thread, waitMs) == WAIT_OBJECT_0;
    ::CloseHandle(thread);
    return ended;
}

// Runs body on a thread of its own, the GUI thread of whatever it creates. A body that has
// not ended by the deadline is deadlocked: nothing can free that thread, so the program
// ends at once with a failure instead of hanging the run.
inline void RunWithDeadline(const std::function<void()>& body, DWORD deadlineMs, const char* what) {
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread gui([&] {
        body();
        ::SetEvent(done);
    });
    if (::WaitForSingleObject(done, deadlineMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "FAILED: %s: still blocked after %lu ms (deadlock)\n", what,
                     (unsigned long)deadlineMs);
        std::fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), 3);
    }
    gui.join();
    ::CloseHandle(done);
}

} // namespace wintest
