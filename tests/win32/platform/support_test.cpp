// Timer, bitmaps and the GDI count, resources, GUI-thread calls, random numbers, hints.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/win32/application.h"
#include "platform/win32/dib_bitmap.h"
#include "platform/win32/gui_thread.h"
#include "platform/win32/handles.h"
#include "platform/win32/hint.h"
#include "platform/win32/resource_stream.h"
#include "platform/win32/runtime.h"
#include "platform/win32/system_library.h"
#include "platform/win32/timer.h"
#include "tests/win32/message_pump.h"

namespace plat {
namespace {

using wintest::PumpUntil;

// The handler turns the timer off from within its own second tick, so the test expects exactly two
// ticks and a disabled timer.
TEST(Timer, FiresWhileEnabledAndStopsWhenDisabled) {
    Timer timer;
    int ticks = 0;
    timer.OnTimer = [&](Timer& t) {
        if (++ticks == 2) t.SetEnabled(false);
    };
    timer.SetInterval(10);
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 2; }));
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(ticks, 2);
}

// While it lives, every timer request goes to a window that no longer exists: the system
// itself refuses the timer (the handle is stale, not made up).
class TimersRefused {
public:
    // Keeps the current SetTimer hook to put back later, and makes a window only to destroy it at
    // once, so its handle is stale.
    TimersRefused() : saved_(detail::TimerSystemCall()) {
        gone_ =
            ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        ::DestroyWindow(gone_);
        detail::TimerSystemCall() = &Refuse;
    }
    // Puts the saved hook back, so timers work again once the object leaves scope.
    ~TimersRefused() { detail::TimerSystemCall() = saved_; }
    // These counters are static because Refuse is installed as a plain function pointer and has no
    // object to reach.
    static DWORD lastError;
    static int calls;

private:
    // Ignores the window it was given and asks the real SetTimer for the destroyed one; the last
    // error is cleared first so the one recorded belongs to this call alone.
    static UINT_PTR WINAPI Refuse(HWND, UINT_PTR id, UINT ms, TIMERPROC proc) {
        ++calls;
        ::SetLastError(0);
        UINT_PTR r = ::SetTimer(gone_, id, ms, proc);
        lastError = ::GetLastError();
        return r;
    }
    static HWND gone_;
    detail::SetTimerCall saved_;
};
DWORD TimersRefused::lastError = 0;
int TimersRefused::calls = 0;
HWND TimersRefused::gone_ = nullptr;

// Each case meets the refusal at a different point: building the timer, changing the interval of a
// running one, or enabling a disabled one. Every case must throw the same message after exactly
// one system call.
TEST(Timer, NoTimerLeftIsNotEnoughTimersAvailableWhereverATimerIsAskedFor) {
    struct Case {
        const char* where;
        std::function<void(std::unique_ptr<Timer>&)> ask; // runs while timers are refused
    } cases[] = {
        {"creation", [](std::unique_ptr<Timer>& t) { t = std::make_unique<Timer>(); }},
        {"a new interval", [](std::unique_ptr<Timer>& t) { t->SetInterval(15); }},
        {"enabling again", [](std::unique_ptr<Timer>& t) { t->SetEnabled(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::unique_ptr<Timer> timer;
        // Apart from creation, the timer is made before the hook is in place; for re-enabling it
        // is switched off first, so that the enable has to ask for a timer.
        if (std::string(c.where) != "creation") {
            timer = std::make_unique<Timer>();
            if (std::string(c.where) == "enabling again") timer->SetEnabled(false);
        }
        TimersRefused::calls = 0;
        TimersRefused::lastError = 0;
        std::string message;
        {
            // The hook lives only around the call, so the checks that follow use the real
            // SetTimer.
            TimersRefused refused;
            try {
                c.ask(timer);
            } catch (const Error& e) {
                message = e.what();
            }
        }
        EXPECT_EQ(message, "Not enough timers available");
        EXPECT_EQ(TimersRefused::calls, 1);
        // The system's own refusal (Windows says invalid window handle, Wine invalid handle).
        EXPECT_TRUE(TimersRefused::lastError == ERROR_INVALID_WINDOW_HANDLE ||
                    TimersRefused::lastError == ERROR_INVALID_HANDLE)
            << TimersRefused::lastError;
        // In the creation case the constructor threw, so timer is still null and there is nothing
        // more to check.
        if (!timer) continue;
        // Nothing ticks after the refusal; once timers can be had again it runs as before.
        int ticks = 0;
        timer->OnTimer = [&](Timer&) { ++ticks; };
        EXPECT_FALSE(PumpUntil([&] { return ticks > 0; }, 200));
        // Disabling, setting an interval and enabling again is the sequence that gets a working
        // timer back after the refusal.
        timer->SetEnabled(false);
        timer->SetInterval(10);
        timer->SetEnabled(true);
        EXPECT_TRUE(PumpUntil([&] { return ticks > 0; }, 5000));
    }
}

TEST(DibBitmap, TopDownRowsOverADibSectionAndCountedGdiObjects) {
    // The bitmap adds one to the live GDI count while it exists, and its destructor returns the
    // count to where it started.
    long before = gdi::LiveObjects();
    {
        DibBitmap bmp(3, 2);
        EXPECT_EQ(gdi::LiveObjects(), before + 1);
        EXPECT_EQ(bmp.Width(), 3);
        EXPECT_EQ(bmp.Height(), 2);
        bmp.Row(0)[0] = 0x11;         // B of the top-left pixel
        bmp.Row(1)[3 * 4 - 1] = 0x22; // A of the bottom-right pixel
        BITMAP info{};
        ASSERT_EQ(::GetObjectW(bmp.Handle(), sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmBitsPixel, 32);
        // Row 0 is the top: the DIB is top-down, so its first bytes are row 0.
        const BYTE* bits = static_cast<const BYTE*>(info.bmBits);
        EXPECT_EQ(bits[0], 0x11);
        // A 3x2 bitmap at 32 bits per pixel has 12-byte rows, so Row(1)[11] is the last byte of
        // the bottom-right pixel; finding it at bmWidthBytes + 11 from the start of the bits shows
        // row 1 is stored second.
        EXPECT_EQ(bits[info.bmWidthBytes + 11], 0x22);
    }
    EXPECT_EQ(gdi::LiveObjects(), before);
}

TEST(GdiCount, OwnersCountWhatTheyHoldAndReleaseGivesItAway) {
    long before = gdi::LiveObjects();
    {
        UniqueRegion region(::CreateRectRgn(0, 0, 10, 10));
        UniqueDC dc(::CreateCompatibleDC(nullptr));
        EXPECT_EQ(gdi::LiveObjects(), before + 2);
        // Moving an owner hands its object over without adding to the count.
        UniqueRegion moved = std::move(region);
        EXPECT_EQ(gdi::LiveObjects(), before + 2);
        // After release the caller owns the region and must delete it; the count drops at once.
        HRGN given = moved.release();
        EXPECT_EQ(gdi::LiveObjects(), before + 1);
        ::DeleteObject(given);
        {
            // A WindowDC counts like any other owner while it is in scope.
            WindowDC screen(nullptr);
            EXPECT_EQ(gdi::LiveObjects(), before + 2);
        }
    }
    EXPECT_EQ(gdi::LiveObjects(), before);
}

TEST(ResourceStream, AMissingResourceIsAClearError) {
    // Exists probes without throwing; only the constructor throws, with the resource name in the
    // message.
    EXPECT_FALSE(ResourceStream::Exists(L"NOSUCHTREE"));
    try {
        ResourceStream s(L"NOSUCHTREE");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Resource NOSUCHTREE not found");
    }
}

TEST(GuiThreadCaller, RunsWorkOnTheGuiThreadAndReturnsWhenItIsDone) {
    GuiThreadCaller caller;
    const DWORD gui = ::GetCurrentThreadId();
    std::set<DWORD> ranOn;
    int steps = 0;
    // A manual-reset event, initially unset, tells the waiting GUI thread that the worker has
    // finished.
    UniqueKernelHandle finished(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            int before = steps;
            // Call must run the work on the GUI thread and return only after it has run, which the
            // step count checked right after each call shows.
            caller.Call([&] {
                ranOn.insert(::GetCurrentThreadId());
                ++steps;
            });
            EXPECT_EQ(steps, before + 1); // synchronous: done when Call returns
        }
        ::SetEvent(finished.get());
    });
    // The GUI thread waits for the worker and serves its calls meanwhile.
    EXPECT_EQ(GuiThreadCaller::WaitServingCalls(finished.get(), 20000), WAIT_OBJECT_0);
    worker.join();
    EXPECT_EQ(steps, 5);
    // Every call ran on the thread that made the caller, and none on the worker.
    EXPECT_EQ(ranOn, std::set<DWORD>{gui});
    caller.Call([&] { ++steps; }); // on the GUI thread itself: directly
    EXPECT_EQ(steps, 6);
}

// The file a function's module was loaded from, in lower case.
std::wstring ModuleFileOf(FARPROC function) {
    // UNCHANGED_REFCOUNT leaves the module's load count alone, so nothing has to be freed
    // afterwards; an address outside any module gives an empty string.
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(function), &module))
        return L"";
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(module, path, MAX_PATH);
    // Lowering the path lets the caller compare it with the lowered system folder regardless of
    // case.
    std::wstring out(path, n);
    ::CharLowerBuffW(out.data(), DWORD(out.size()));
    return out;
}

TEST(SystemFunction, ComesFromTheSystemFolderAndIsNullWhenMissing) {
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::wstring system(folder, n);
    ::CharLowerBuffW(system.data(), DWORD(system.size()));
    // Loaded on demand and already loaded alike.
    for (const auto& [library, name] :
         {std::pair{L"wtsapi32.dll", "WTSFreeMemory"}, std::pair{L"dwmapi.dll", "DwmGetWindowAttribute"},
          std::pair{L"user32.dll", "GetWindowTextW"}}) {
        const FARPROC f = SystemFunction(library, name);
        ASSERT_NE(f, nullptr) << name;
        // rfind at position 0 is a starts-with test: the module file must lie under the system
        // folder plus a backslash.
        EXPECT_EQ(ModuleFileOf(f).rfind(system + L"\\", 0), 0u) << name;
        EXPECT_EQ(SystemFunction(library, name), f) << name << ": the same function the second time";
    }
    // A function missing from a present library and a library that cannot be found both give null
    // rather than an error.
    EXPECT_EQ(SystemFunction(L"user32.dll", "NoSuchFunctionAnywhere"), nullptr);
    EXPECT_EQ(SystemFunction(L"no-such-library-here.dll", "Anything"), nullptr);
}

// With a fixed seed the 2000 draws are repeatable and must hit each of 0 to 6 at least once, while
// a range of zero, below zero or one can only give 0.
TEST(Random, StaysBelowTheRangeAndZeroForNone) {
    SetRandSeed(12345);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-3), 0);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int r = Random(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(Random(1), 0);
}

TEST(Random, RandomizeSeedsFromThePerformanceCounter) {
    SetRandSeed(0);
    LARGE_INTEGER a{}, b{};
    ::QueryPerformanceCounter(&a);
    Randomize();
    ::QueryPerformanceCounter(&b);
    std::uint32_t seed = RandSeed();
    // The seed must be the low 32 bits of a counter reading taken between the two samples, so it
    // lies between their low halves.
    EXPECT_GE(seed, std::uint32_t(a.QuadPart & 0xFFFFFFFF));
    EXPECT_LE(seed, std::uint32_t(b.QuadPart & 0xFFFFFFFF));
}

TEST(ParamStr, ZeroIsTheExecutableAndTheRestComesFromTheCommandLine) {
    EXPECT_EQ(ParamStr(0), ModuleFileName());
    EXPECT_GE(ParamCount(), 1); // CTest passes --gtest_color=no
    EXPECT_EQ(ParamStr(1), L"--gtest_color=no");
    // An index past the last argument gives an empty string rather than failing.
    EXPECT_EQ(ParamStr(ParamCount() + 1), L"");
}

TEST(Hint, CarriageReturnsBreakLines) {
    // A lone CR and a CR LF pair each become one LF; text without a CR is left as it is.
    EXPECT_EQ(HintLines(L"12 days\rto go"), L"12 days\nto go");
    EXPECT_EQ(HintLines(L"a\r\nb\rc"), L"a\nb\nc");
    EXPECT_EQ(HintLines(L"plain"), L"plain");
}

} // namespace
} // namespace plat
