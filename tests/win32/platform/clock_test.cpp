// The frame clock and the calls it makes to the GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/win32/gui_thread.h"
#include "platform/win32/handles.h"

namespace plat {
namespace {

// Dispatches messages until done() holds or the deadline passes.
bool PumpUntil(const std::function<bool()>& done, DWORD deadlineMs) {
    DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start > deadlineMs) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return true;
}

constexpr UINT kCallMessage = WM_APP + 0x101;

TEST(GuiThreadCaller, MessagesOfAnyNumberWithJunkParametersCallNothing) {
    GuiThreadCaller caller;
    const HWND h = caller.WindowHandle();
    ASSERT_NE(h, nullptr);
    int local = 0;
    const LPARAM junk[] = {0, 1, 0x12345678, LPARAM(-1), LPARAM(&local), LPARAM(h)};
    // Sent and posted, from this thread and from another one, the call message first.
    for (LPARAM lp : junk) {
        ::SendMessageW(h, kCallMessage, WPARAM(lp), lp);
        ::PostMessageW(h, kCallMessage, WPARAM(lp), lp);
    }
    std::atomic<bool> posted{false};
    std::thread other([&] {
        for (LPARAM lp : junk)
            ::PostMessageW(h, kCallMessage, WPARAM(lp), lp);
        for (UINT msg = WM_USER; msg < 0xC000; ++msg)
            while (!::PostMessageW(h, msg, 0x5a5a5a5a, 0x12345678))
                ::Sleep(1); // the queue is full
        posted = true;
    });
    // Pumped meanwhile, so that the queue drains.
    ASSERT_TRUE(PumpUntil([&] { return posted.load(); }, 60000));
    other.join();
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(local, 0);

    // Calls still run, each once.
    int runs = 0;
    std::atomic<bool> called{false};
    std::thread worker([&] {
        caller.Call([&] { ++runs; });
        called = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return called.load(); }, 10000));
    worker.join();
    EXPECT_EQ(runs, 1);
}

TEST(GuiThreadCaller, AForgedMessageRunsAQueuedCallEarlyAndItsCallerWaitsUntilItIsDone) {
    GuiThreadCaller caller;
    const HWND h = caller.WindowHandle();
    std::atomic<int> runs{0};
    std::atomic<bool> returned{false};
    std::atomic<int> runsAtReturn{-1};
    std::atomic<DWORD> ranOn{0};
    std::thread worker([&] {
        caller.Call([&] {
            ranOn = ::GetCurrentThreadId();
            // Still running when the forged message returns? Not in this test, but the caller
            // must not have returned yet either way.
            EXPECT_FALSE(returned.load());
            ++runs;
        });
        runsAtReturn = runs.load();
        returned = true;
    });
    // Sent from this very thread, the message is handled at once, without serving the
    // worker's own message: it runs the worker's call if it is queued by now.
    const DWORD start = ::GetTickCount();
    while (runs.load() == 0 && ::GetTickCount() - start < 10000) {
        ::SendMessageW(h, kCallMessage, 0, 0x7777);
        ::Sleep(1);
    }
    EXPECT_EQ(runs.load(), 1);
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }, 10000));
    worker.join();
    EXPECT_EQ(runs.load(), 1); // the worker's own message found nothing more to run
    EXPECT_EQ(runsAtReturn.load(), 1);
    EXPECT_EQ(ranOn.load(), ::GetCurrentThreadId());
}

} // namespace
} // namespace plat
