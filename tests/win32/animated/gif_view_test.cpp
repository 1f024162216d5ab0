// The animated view: its size, the composed pictures it paints, its steps and its clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gif_writer.h"
#include "platform/image/gif_composer.h"
#include "platform/win32/form.h"
#include "platform/win32/gif_view.h"
#include "platform/win32/menu.h"
#include "platform/win32/sight.h"
#include "tests/win32/message_pump.h"

namespace plat {
namespace {

using wintest::PumpUntil;
using wintest::RunWithDeadline;
using wintest::ThreadEnded;

class ViewForm : public Form {
public:
    ViewForm() : Form(L"TGifViewTestForm") {
        SetBounds(50, 50, 64, 64);
        SetColor(RGB(10, 200, 30));
        CreateHandle();
    }
    ~ViewForm() override { Destroy(); }
};

// Three frames on a 6 x 4 screen: a whole first frame with one transparent pixel, then
// two small ones that clear to the background after them.
std::vector<std::uint8_t> ThreeFrameGif(int delayCs) {
    giftest::GifLayout g;
    g.width = 6;
    g.height = 4;
    g.globalPalette = giftest::TestPalette(4);
    g.loopCount = 0;
    giftest::FrameLayout f0;
    f0.width = 6;
    f0.height = 4;
    f0.controls = {{1, delayCs, 3}};
    f0.indices.assign(24, 1);
    f0.indices[7] = 3; // transparent
    giftest::FrameLayout f1;
    f1.left = 1;
    f1.top = 1;
    f1.width = 2;
    f1.height = 2;
    f1.controls = {{2, delayCs, 3}};
    f1.indices = {2, 2, 0, 2};
    giftest::FrameLayout f2 = f1;
    f2.left = 3;
    f2.indices = {0, 0, 0, 3};
    g.frames = {f0, f1, f2};
    return giftest::WriteGif(g);
}

// The DIB shows the composed frame, with the form's colour where nothing is painted.
void ExpectPictureIs(const GifView& view, const Bitmap& composed, COLORREF back) {
    const DibBitmap& pic = view.Picture();
    ASSERT_EQ(pic.Width(), composed.width);
    ASSERT_EQ(pic.Height(), composed.height);
    for (int y = 0; y < composed.height; ++y)
        for (int x = 0; x < composed.width; ++x) {
            const std::uint8_t* c = composed.At(x, y);
            const std::uint8_t* p = pic.Row(y) + x * 4;
            const bool painted = c[3] != 0;
            EXPECT_EQ(p[0], painted ? c[0] : GetBValue(back)) << x << "," << y;
            EXPECT_EQ(p[1], painted ? c[1] : GetGValue(back)) << x << "," << y;
            EXPECT_EQ(p[2], painted ? c[2] : GetRValue(back)) << x << "," << y;
        }
}

TEST(GifView, TakesTheScreenSizeAndStepsThroughTheComposedFramesInALoop) {
    ViewForm form;
    GifView view(form);
    view.SetBounds(0, 0, 40, 40);
    auto bytes = ThreeFrameGif(10);
    view.SetImage(bytes.data(), bytes.size());
    view.CreateHandle();
    EXPECT_EQ(view.Width(), 6);
    EXPECT_EQ(view.Height(), 4);
    ASSERT_EQ(view.FrameCount(), 3u);

    GifFile gif = DecodeGif(bytes.data(), bytes.size());
    std::vector<Bitmap> frames = ComposeAll(gif);
    EXPECT_EQ(view.FrameIndex(), 0u);
    ExpectPictureIs(view, frames[0], form.Color());

    // Hidden: a step changes nothing.
    view.Step();
    EXPECT_EQ(view.FrameIndex(), 0u);

    form.Show();
    // The first step that finds the view on screen leaves frame 0 there for its delay.
    view.Step();
    EXPECT_EQ(view.FrameIndex(), 0u);
    const std::size_t order[] = {1, 2, 0, 1, 2, 0, 1};
    for (std::size_t want : order) {
        view.Step();
        ASSERT_EQ(view.FrameIndex(), want);
        ExpectPictureIs(view, frames[want], form.Color());
    }
    form.Hide();
    view.Step();
    EXPECT_EQ(view.FrameIndex(), 1u);
}

// Four frames on an 8 x 5 screen: a whole first frame, one that restores what lay under it,
// one that reaches past the screen's right and bottom edges and clears after itself, and
// one that stays.
std::vector<std::uint8_t> DisposalGif() {
    giftest::GifLayout g;
    g.width = 8;
    g.height = 5;
    g.globalPalette = giftest::TestPalette(8);
    giftest::FrameLayout f0;
    f0.width = 8;
    f0.height = 5;
    f0.controls = {{1, 10, -1}};
    for (int i = 0; i < 40; ++i)
        f0.indices.push_back(std::uint8_t(i % 3));
    giftest::FrameLayout f1;
    f1.left = 1;
    f1.top = 1;
    f1.width = 3;
    f1.height = 2;
    f1.controls = {{3, 10, 7}};
    f1.indices = {4, 7, 4, 5, 5, 7};
    giftest::FrameLayout f2;
    f2.left = 6;
    f2.top = 3;
    f2.width = 4;
    f2.height = 4;
    f2.controls = {{2, 10, -1}};
    f2.indices.assign(16, 6);
    giftest::FrameLayout f3;
    f3.left = 2;
    f3.top = 0;
    f3.width = 2;
    f3.height = 2;
    f3.controls = {{1, 10, -1}};
    f3.indices = {3, 3, 3, 3};
    g.frames = {f0, f1, f2, f3};
    return giftest::WriteGif(g);
}

// What the view's window shows, read back from its DC, against its picture.
void ExpectWindowShowsPicture(const GifView& view) {
    const DibBitmap& pic = view.Picture();
    HDC dc = ::GetDC(view.WindowHandle());
    ASSERT_NE(dc, nullptr);
    int wrong = 0;
    for (int y = 0; y < pic.Height(); ++y)
        for (int x = 0; x < pic.Width(); ++x) {
            const std::uint8_t* p = pic.Row(y) + x * 4;
            if (::GetPixel(dc, x, y) != RGB(p[2], p[1], p[0])) ++wrong;
        }
    ::ReleaseDC(view.WindowHandle(), dc);
    EXPECT_EQ(wrong, 0) << "pixels on screen that differ from the picture";
}

TEST(GifView, EachStepBringsPictureAndWindowUpToDateAtOnceWhateverTheDisposal) {
    ViewForm form;
    GifView view(form);
    auto bytes = DisposalGif();
    view.SetImage(bytes.data(), bytes.size());
    view.CreateHandle();
    ASSERT_EQ(view.FrameCount(), 4u);
    std::vector<Bitmap> frames = ComposeAll(DecodeGif(bytes.data(), bytes.size()));
    form.Show();
    ::UpdateWindow(form.Handle()); // painted: the view is seen, frame 0 is on screen
    ExpectWindowShowsPicture(view);
    // Twice round the loop: the second time frame 0 follows frame 3 and replaces all of it.
    for (std::size_t want : {1, 2, 3, 0, 1, 2, 3, 0}) {
        SCOPED_TRACE(testing::Message() << "frame " << want);
        view.Step();
        ASSERT_EQ(view.FrameIndex(), want);
        ExpectPictureIs(view, frames[want], form.Color());
        // Drawn at once: no paint is left pending, and the window already shows the frame.
        EXPECT_FALSE(::GetUpdateRect(view.WindowHandle(), nullptr, FALSE));
        ExpectWindowShowsPicture(view);
    }
}

TEST(GifView, ItsClockStepsOnTheGuiThreadOnlyWhileTheViewIsVisible) {
    ViewForm form;
    GifView view(form);
    std::vector<DWORD> stepThreads;
    view.OnStep = [&](GifView&) { stepThreads.push_back(::GetCurrentThreadId()); };
    view.SetAnimate(true);
    auto bytes = ThreeFrameGif(0); // 0 counts as 50 ms
    view.SetImage(bytes.data(), bytes.size());
    view.CreateHandle();
    // While the form is hidden the clock does not even run: nothing steps, nothing polls.
    EXPECT_FALSE(view.ClockRunning());
    EXPECT_EQ(view.FrameIndex(), 0u);
    EXPECT_FALSE(PumpUntil([&] { return view.FrameIndex() != 0 || view.ClockRunning(); }, 300));
    EXPECT_TRUE(stepThreads.empty());
    EXPECT_EQ(view.FrameSteps(), 0u);

    form.Show();
    std::vector<std::size_t> seen{view.FrameIndex()};
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (view.FrameIndex() != seen.back()) seen.push_back(view.FrameIndex());
            return seen.size() >= 5;
        },
        5000));
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 0, 1}));

    // Every step ran on the thread that made the window, never on the clock's own thread.
    const DWORD guiThread = ::GetWindowThreadProcessId(view.WindowHandle(), nullptr);
    ASSERT_EQ(guiThread, ::GetCurrentThreadId());
    ASSERT_NE(view.ClockThreadId(), 0u);
    EXPECT_NE(view.ClockThreadId(), guiThread);
    ASSERT_GE(stepThreads.size(), 4u);
    for (DWORD t : stepThreads)
        EXPECT_EQ(t, guiThread);
    // The counters read from outside: every step counted, each one frame further on.
    const UINT query = GifViewQueryMessage();
    ASSERT_NE(query, 0u);
    const HWND h = view.WindowHandle();
    EXPECT_EQ(view.FrameSteps(), stepThreads.size());
    EXPECT_EQ(std::size_t(::SendMessageW(h, query, kGifQuerySteps, 0)), stepThreads.size());
    EXPECT_EQ(std::size_t(::SendMessageW(h, query, kGifQueryFrame, 0)), stepThreads.size() % 3);
    EXPECT_EQ(::SendMessageW(h, query, kGifQueryFrames, 0), 3);
}

TEST(GifView, NoStepComesAfterTheViewIsDestroyedWhereverItsClockStands) {
    // Destroyed at several points of a 50 ms period after a step, the messages pumped up to
    // then or not at all; the last case leaves the clock waiting on the GUI thread for a step
    // when the view goes.
    struct Case {
        DWORD pumpMs, sleepMs;
    } cases[] = {{0, 0}, {25, 0}, {45, 0}, {0, 70}, {20, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pumped " << c.pumpMs << " ms, slept " << c.sleepMs << " ms");
        ViewForm form;
        auto steps = std::make_shared<int>(0);
        auto view = std::make_unique<GifView>(form);
        view->OnStep = [steps](GifView&) { ++*steps; };
        view->SetAnimate(true);
        auto bytes = ThreeFrameGif(0);
        view->SetImage(bytes.data(), bytes.size());
        view->CreateHandle();
        form.Show();
        ASSERT_TRUE(PumpUntil([&] { return *steps >= 2; }, 5000));
        const int before = *steps;
        ASSERT_TRUE(PumpUntil([&] { return *steps > before; }, 5000));
        PumpUntil([] { return false; }, c.pumpMs);
        ::Sleep(c.sleepMs);
        HANDLE clockThread = ::OpenThread(SYNCHRONIZE, FALSE, view->ClockThreadId());
        ASSERT_NE(clockThread, nullptr);
        const int atDestruction = *steps;

        view.reset();
        // The clock thread has ended by the time the view is gone, so nothing can step later.
        EXPECT_EQ(::WaitForSingleObject(clockThread, 0), WAIT_OBJECT_0);
        ::CloseHandle(clockThread);
        PumpUntil([] { return false; }, 200); // four periods
        EXPECT_EQ(*steps, atDestruction);
    }
}

// The system's answers, as a test sets them; the real queries come back afterwards.
struct FakeSystem {
    SystemAnswer session = SystemAnswer::kUnknown;
    SystemAnswer cloaked = SystemAnswer::kUnknown;
    SightQueries saved = CurrentSightQueries();
    FakeSystem() {
        CurrentSightQueries().sessionAway = [this] { return session; };
        CurrentSightQueries().cloaked = [this](HWND) { return cloaked; };
    }
    ~FakeSystem() { CurrentSightQueries() = saved; }
};

// A running view on a shown form, and what tells whether its clock runs.
struct PlayingView {
    ViewForm form;
    GifView view{form};
    explicit PlayingView(int delayCs = 0) {
        view.SetAnimate(true);
        auto bytes = ThreeFrameGif(delayCs);
        view.SetImage(bytes.data(), bytes.size());
        view.CreateHandle();
        form.Show();
    }
    HWND Handle() const { return view.WindowHandle(); }
    // Steps go on: the clock runs and the counter moves.
    bool Playing() {
        const auto before = view.FrameSteps();
        return PumpUntil([&] { return view.FrameSteps() > before; }, 3000) && view.ClockRunning();
    }
    // Nothing steps: the clock's thread has ended and the counter stays for a few periods.
    bool StandsStill() {
        PumpUntil([&] { return !view.ClockRunning(); }, 1000);
        if (view.ClockRunning() || (view.ClockThreadId() && !ThreadEnded(view.ClockThreadId(), 2000)))
            return false;
        const auto before = view.FrameSteps();
        PumpUntil([] { return false; }, 250);
        return view.FrameSteps() == before && !view.ClockRunning();
    }
};

void SendFromAnotherThread(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::atomic<bool> done{false};
    std::thread other([&] {
        ::SendMessageW(h, msg, wParam, lParam);
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 5000);
    other.join();
}

struct DisplaySetting {
    GUID guid;
    DWORD length;
    DWORD state;
};
const GUID kDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

// Each notification, and the system's answer to it, drives the clock: a state the system
// confirms or cannot tell stops it, one the system denies does not, and a state the system
// does not confirm ends with any sign that someone sees the view.
TEST(GifView, ItsClockStopsWhileNobodyCanSeeItAndGoesOnWhenSomeoneCan) {
    FakeSystem system;
    struct Action {
        const char* what;
        std::function<void(PlayingView&)> act;
        bool playing; // after it
    };
    auto session = [](WPARAM code) {
        return [code](PlayingView& p) { ::SendMessageW(p.Handle(), WM_WTSSESSION_CHANGE, code, 1); };
    };
    auto display = [](DWORD state, bool sent) {
        return [state, sent](PlayingView& p) {
            DisplaySetting setting{kDisplayState, 4, state};
            if (sent)
                SendFromAnotherThread(p.Handle(), WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                                      LPARAM(&setting));
            else
                ::PostMessageW(p.Handle(), WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, LPARAM(&setting));
            PumpUntil([] { return false; }, 20);
        };
    };
    auto cloak = [](bool on) {
        return [on](PlayingView& p) {
            ::NotifyWinEvent(on ? kEventCloaked : kEventUncloaked, p.form.WindowHandle(), OBJID_WINDOW,
                             CHILDID_SELF);
            PumpUntil([] { return false; }, 50); // the event arrives as a message
        };
    };
    auto mouse = [](PlayingView& p) { ::SendMessageW(p.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2)); };
    auto paint = [](PlayingView& p) {
        ::InvalidateRect(p.Handle(), nullptr, FALSE);
        ::UpdateWindow(p.Handle());
    };
    auto S = &FakeSystem::session;
    auto C = &FakeSystem::cloaked;
    auto set = [&system](SystemAnswer FakeSystem::*which, SystemAnswer a) {
        return [&system, which, a](PlayingView&) { system.*which = a; };
    };
    const SystemAnswer Y = SystemAnswer::kYes, N = SystemAnswer::kNo;
    struct Case {
        const char* name;
        std::vector<Action> actions;
    } cases[] = {
        {"a lock the system cannot tell, then an unlock",
         {{"lock", session(WTS_SESSION_LOCK), false}, {"unlock", session(WTS_SESSION_UNLOCK), true}}},
        {"a disconnection, then a connection",
         {{"disconnect", session(WTS_CONSOLE_DISCONNECT), false},
          {"connect", session(WTS_CONSOLE_CONNECT), true}}},
        {"a lock the system denies",
         {{"system: unlocked", set(S, N), true}, {"lock", session(WTS_SESSION_LOCK), true}}},
        {"a lock the system confirms outlasts signs of sight",
         {{"system: locked", set(S, Y), true},
          {"lock", session(WTS_SESSION_LOCK), false},
          {"mouse", mouse, false},
          {"paint", paint, false},
          {"unlock, still locked says the system", session(WTS_SESSION_UNLOCK), false},
          {"system: unlocked", set(S, N), false},
          {"unlock", session(WTS_SESSION_UNLOCK), true}}},
        {"a lock nobody confirms ends when the mouse moves over the view",
         {{"lock", session(WTS_SESSION_LOCK), false}, {"mouse", mouse, true}}},
        {"a lock nobody confirms ends when the view is painted",
         {{"lock", session(WTS_SESSION_LOCK), false}, {"paint", paint, true}}},
        {"other session changes change nothing",
         {{"logoff", session(WTS_SESSION_LOGOFF), true}, {"junk", session(0x5a5a), true}}},
        {"the display off, then on",
         {{"off", display(0, true), false},
          {"dimmed", display(2, true), true},
          {"off", display(0, true), false},
          {"on", display(1, true), true}}},
        {"a posted display state", {{"off, posted", display(0, false), true}}},
        {"the display off ends with a sign of sight",
         {{"off", display(0, true), false}, {"mouse", mouse, true}}},
        {"cloaked, then uncloaked", {{"cloak", cloak(true), false}, {"uncloak", cloak(false), true}}},
        {"a cloak the system denies",
         {{"system: not cloaked", set(C, N), true}, {"cloak", cloak(true), true}}},
        {"a cloak the system confirms",
         {{"system: cloaked", set(C, Y), true},
          {"cloak", cloak(true), false},
          {"paint", paint, false},
          {"system: not cloaked", set(C, N), false},
          {"mouse", mouse, true}}},
        {"two reasons at once",
         {{"lock", session(WTS_SESSION_LOCK), false},
          {"off", display(0, true), false},
          {"unlock", session(WTS_SESSION_UNLOCK), false},
          {"on", display(1, true), true}}},
        {"the form hidden, then shown",
         {{"hide", [](PlayingView& p) { p.form.Hide(); }, false},
          {"show", [](PlayingView& p) { p.form.Show(); }, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system.session = SystemAnswer::kUnknown;
        system.cloaked = SystemAnswer::kUnknown;
        PlayingView p;
        ASSERT_TRUE(p.Playing());
        for (const Action& a : c.actions) {
            SCOPED_TRACE(a.what);
            a.act(p);
            if (a.playing)
                EXPECT_TRUE(p.Playing());
            else
                EXPECT_TRUE(p.StandsStill());
        }
    }
}

// Seen again, the frame on screen stays for its whole delay, however much of it had passed.
TEST(GifView, AfterALockTheFrameOnScreenStaysForItsWholeDelay) {
    FakeSystem system;
    PlayingView p(30); // 300 ms a frame
    ASSERT_TRUE(p.Playing());
    const std::size_t frame = p.view.FrameIndex();
    PumpUntil([] { return false; }, 200); // most of the period
    ::SendMessageW(p.Handle(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);
    ASSERT_TRUE(p.StandsStill());
    ASSERT_EQ(p.view.FrameIndex(), frame);
    const auto steps = p.view.FrameSteps();
    const DWORD unlocked = ::GetTickCount();
    ::SendMessageW(p.Handle(), WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1);
    ASSERT_TRUE(PumpUntil([&] { return p.view.FrameSteps() > steps; }, 3000));
    EXPECT_GE(::GetTickCount() - unlocked, 280u);
    EXPECT_EQ(p.view.FrameSteps(), steps + 1);
}

// A step that changes the image or turns the animation off stops the clock from inside its
// own step; none of it may block.
TEST(GifView, AStepMayChangeTheImageOrStopTheAnimation) {
    struct Case {
        const char* name;
        std::function<void(GifView&)> onStep;
        bool playingAfter;
    } cases[] = {
        {"animation off", [](GifView& v) { v.SetAnimate(false); }, false},
        {"new image",
         [](GifView& v) {
             auto bytes = ThreeFrameGif(0);
             v.SetImage(bytes.data(), bytes.size());
         },
         true},
        {"animation off and on",
         [](GifView& v) {
             v.SetAnimate(false);
             v.SetAnimate(true);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool acted = false, playing = false;
        std::size_t frameAfter = 99;
        // A step that blocks never ends: the program ends with a failure instead of hanging.
        RunWithDeadline(
            [&] {
                PlayingView p;
                p.view.OnStep = [&](GifView& v) {
                    if (acted) return;
                    acted = true;
                    c.onStep(v);
                    frameAfter = v.FrameIndex();
                };
                PumpUntil([&] { return acted; }, 5000);
                playing = c.playingAfter ? p.Playing() : p.StandsStill();
            },
            20000, c.name);
        EXPECT_TRUE(acted);
        EXPECT_TRUE(playing);
        if (std::string(c.name) == "new image") {
            EXPECT_EQ(frameAfter, 0u);
        }
    }
}

TEST(GifView, AMenuCommandSentToTheViewChoosesThatItemOfItsPopupMenu) {
    ViewForm form;
    GifView view(form);
    view.CreateHandle();
    PopupMenu menu;
    MenuItem& sub = menu.Items().Add(L"Transparent");
    int clicked = -1;
    for (int i = 0; i < 3; ++i)
        sub.Add(std::to_wstring(i)).OnClick = [&clicked, i](MenuItem&) { clicked = i; };
    MenuItem& separator = menu.Items().Add(L"-");
    MenuItem& disabled = menu.Items().Add(L"off");
    disabled.SetEnabled(false);
    disabled.OnClick = [&clicked](MenuItem&) { clicked = 99; };

    const HWND h = view.WindowHandle();
    // Without a popup menu the view lets the command pass.
    ::SendMessageW(h, WM_COMMAND, sub[1].Command(), 0);
    EXPECT_EQ(clicked, -1);
    view.SetPopupMenu(&menu);
    struct Case {
        WPARAM wParam;
        LPARAM lParam;
        int clicked;
    } cases[] = {
        {sub[2].Command(), 0, 2},
        {sub[0].Command(), 0, 0},
        {MAKEWPARAM(sub[1].Command(), 1), 0, -1}, // a notification, not a menu command
        {sub[1].Command(), LPARAM(h), -1},        // from a control
        {sub.Command(), 0, -1},                   // an item that opens a submenu
        {separator.Command(), 0, -1},
        {disabled.Command(), 0, -1},
        {sub[1].Command() + 100, 0, -1}, // no such item
    };
    for (const Case& c : cases) {
        clicked = -1;
        ::SendMessageW(h, WM_COMMAND, c.wParam, c.lParam);
        EXPECT_EQ(clicked, c.clicked) << std::hex << c.wParam << " " << c.lParam;
    }
}

TEST(GifView, OneFrameStandsStill) {
    ViewForm form;
    GifView view(form);
    view.SetAnimate(true);
    giftest::GifLayout g;
    g.width = 3;
    g.height = 2;
    g.globalPalette = giftest::TestPalette(2);
    giftest::FrameLayout f;
    f.width = 3;
    f.height = 2;
    f.indices.assign(6, 1);
    g.frames = {f};
    auto bytes = giftest::WriteGif(g);
    view.SetImage(bytes.data(), bytes.size());
    view.CreateHandle();
    form.Show();
    EXPECT_FALSE(view.ClockRunning());
    view.Step();
    EXPECT_EQ(view.FrameIndex(), 0u);
}

TEST(GifView, ANonGifIsAnError) {
    ViewForm form;
    GifView view(form);
    const std::uint8_t junk[] = {'G', 'I', 'F', '8', '9'};
    EXPECT_THROW(view.SetImage(junk, sizeof junk), std::exception);
}

} // namespace
} // namespace plat
