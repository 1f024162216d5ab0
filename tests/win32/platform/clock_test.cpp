// The frame clock, the calls it makes to the GUI thread, and the notifications that tell
// whether anyone can see a window.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/win32/frame_clock.h"
#include "platform/win32/gui_thread.h"
#include "platform/win32/handles.h"
#include "platform/win32/message_window.h"
#include "platform/win32/sight.h"
#include "tests/win32/message_pump.h"

namespace plat {
namespace {

using wintest::PumpUntil;
using wintest::RunWithDeadline;
using wintest::ThreadEnded;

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

// A step that stops, restarts or re-times its own clock: none of it may block, and the clock
// does what was asked once the step has returned.
TEST(FrameClock, AStepMayStopOrRestartItsOwnClock) {
    enum Action { kStop, kStopThenStart, kStopThenStartLater };
    struct Case {
        const char* name;
        Action action;
        int stepsAfter; // steps expected after the one that acted
        bool runningAfter;
    } cases[] = {
        {"stop", kStop, 0, false},
        {"stop, then start again inside the step", kStopThenStart, 3, true},
        {"stop, then start again after the step", kStopThenStartLater, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int steps = 0, stepsAt = -1;
        bool running = false;
        DWORD firstThread = 0, lastThread = 0;
        bool firstThreadEnded = false;
        RunWithDeadline(
            [&] {
                std::unique_ptr<FrameClock> clock;
                clock = std::make_unique<FrameClock>([&] {
                    ++steps;
                    if (steps != 2) return;
                    clock->Stop();
                    if (c.action == kStopThenStart) clock->Start(20);
                    stepsAt = steps;
                });
                clock->Start(20);
                PumpUntil([&] { return stepsAt >= 0; }, 5000);
                firstThread = clock->ThreadId();
                if (c.action == kStopThenStartLater) {
                    PumpUntil([] { return false; }, 100);
                    clock->Start(20);
                }
                PumpUntil([&] { return steps >= stepsAt + 3; }, c.stepsAfter ? 5000 : 300);
                running = clock->Running();
                lastThread = clock->ThreadId();
                clock->Stop();
                firstThreadEnded = ThreadEnded(firstThread, 5000);
            },
            20000, c.name);
        EXPECT_EQ(stepsAt, 2);
        EXPECT_EQ(steps, 2 + c.stepsAfter);
        EXPECT_EQ(running, c.runningAfter);
        EXPECT_TRUE(firstThreadEnded);
        // Restarted inside the step, the same thread goes on; after it, a new one starts.
        if (c.action == kStopThenStart) {
            EXPECT_EQ(lastThread, firstThread);
        }
        if (c.action == kStopThenStartLater) {
            EXPECT_NE(lastThread, firstThread);
        }
    }
}

TEST(FrameClock, AStoppedClocksThreadHasEnded) {
    RunWithDeadline(
        [] {
            int steps = 0;
            FrameClock clock([&] { ++steps; });
            clock.Start(20);
            EXPECT_TRUE(PumpUntil([&] { return steps >= 2; }, 5000));
            const DWORD thread = clock.ThreadId();
            clock.Stop();
            EXPECT_FALSE(clock.Running());
            EXPECT_TRUE(ThreadEnded(thread, 0));
            const int atStop = steps;
            PumpUntil([] { return false; }, 100);
            EXPECT_EQ(steps, atStop);
        },
        20000, "stop");
}

TEST(Sight, WhatASessionChangeSays) {
    const struct {
        WPARAM code;
        SystemAnswer away;
    } cases[] = {
        {WTS_CONSOLE_CONNECT, SystemAnswer::kNo},
        {WTS_CONSOLE_DISCONNECT, SystemAnswer::kYes},
        {WTS_REMOTE_CONNECT, SystemAnswer::kNo},
        {WTS_REMOTE_DISCONNECT, SystemAnswer::kYes},
        {WTS_SESSION_LOGON, SystemAnswer::kNo},
        {WTS_SESSION_LOGOFF, SystemAnswer::kUnknown},
        {WTS_SESSION_LOCK, SystemAnswer::kYes},
        {WTS_SESSION_UNLOCK, SystemAnswer::kNo},
        {WTS_SESSION_REMOTE_CONTROL, SystemAnswer::kUnknown},
        {0, SystemAnswer::kUnknown},
        {0x12345678, SystemAnswer::kUnknown},
    };
    for (auto c : cases)
        EXPECT_EQ(SessionChangeSaysAway(c.code), c.away) << c.code;
}

// The display state is read only out of a message another thread sent, and only from
// memory that holds a whole console display setting.
TEST(Sight, TheDisplayStateIsReadOnlyFromASentWellFormedSetting) {
    struct Setting {
        GUID guid;
        DWORD length;
        DWORD value;
    };
    const GUID display = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
    const GUID other = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x48}};
    // A page that cannot be read.
    BYTE* page = static_cast<BYTE*>(::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(page, nullptr);

    Setting off{display, 4, 0}, on{display, 4, 1}, dimmed{display, 4, 2}, wrongGuid{other, 4, 0},
        wrongLength{display, 1, 0}, outOfRange{display, 4, 3};
    struct Case {
        const char* name;
        WPARAM wParam;
        LPARAM lParam;
        bool send;
        bool read;
        DWORD state;
    } cases[] = {
        {"off", PBT_POWERSETTINGCHANGE, LPARAM(&off), true, true, 0},
        {"on", PBT_POWERSETTINGCHANGE, LPARAM(&on), true, true, 1},
        {"dimmed", PBT_POWERSETTINGCHANGE, LPARAM(&dimmed), true, true, 2},
        {"posted", PBT_POWERSETTINGCHANGE, LPARAM(&off), false, false, 0},
        {"another setting", PBT_POWERSETTINGCHANGE, LPARAM(&wrongGuid), true, false, 0},
        {"a short setting", PBT_POWERSETTINGCHANGE, LPARAM(&wrongLength), true, false, 0},
        {"an unknown state", PBT_POWERSETTINGCHANGE, LPARAM(&outOfRange), true, false, 0},
        {"another event", PBT_APMRESUMEAUTOMATIC, LPARAM(&off), true, false, 0},
        {"a null pointer", PBT_POWERSETTINGCHANGE, 0, true, false, 0},
        {"a junk pointer", PBT_POWERSETTINGCHANGE, 0x10, true, false, 0},
        {"a pointer to memory that cannot be read", PBT_POWERSETTINGCHANGE, LPARAM(page), true, false, 0},
    };
    struct Seen {
        bool read;
        DWORD state;
    };
    std::vector<Seen> seen;
    MessageWindow window([&](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (msg != WM_POWERBROADCAST) return false;
        DWORD state = 99;
        const bool read = ReadDisplayState(wParam, lParam, state);
        seen.push_back({read, state});
        result = TRUE;
        return true;
    });
    const HWND h = window.WindowHandle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        std::thread other([&] {
            if (c.send)
                ::SendMessageW(h, WM_POWERBROADCAST, c.wParam, c.lParam);
            else
                ::PostMessageW(h, WM_POWERBROADCAST, c.wParam, c.lParam);
        });
        ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }, 5000));
        other.join();
        EXPECT_EQ(seen[0].read, c.read);
        if (c.read) {
            EXPECT_EQ(seen[0].state, c.state);
        }
    }
    // Sent on the window's own thread, it is a call of this program: not trusted either.
    seen.clear();
    ::SendMessageW(h, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, LPARAM(&off));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].read);
    ::VirtualFree(page, 0, MEM_RELEASE);
}

} // namespace
} // namespace plat
