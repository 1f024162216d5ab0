// The animated main form of Vudododoz, built from its own description: drop shadow,
// layered at 225 from creation, the show sequence's final size and outline, the levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "animated/animated_renderer_win32.h"
#include "animated/mask_runs.h"
#include "platform/image/bmp_reader.h"
#include "platform/win32/application.h"
#include "platform/win32/dpi.h"
#include "platform/win32/resource_stream.h"
#include "shell/frm_main_win32.h"
#include "shell/opacity.h"
#include "tests/win32/message_pump.h"
#include "../platform/test_keys.h"

namespace animated {
namespace {

long long RegionArea(HWND h) {
    HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
    long long area = -1;
    if (::GetWindowRgn(h, rgn) != ERROR) {
        DWORD size = ::GetRegionData(rgn, 0, nullptr);
        std::vector<BYTE> data(size);
        if (size && ::GetRegionData(rgn, size, reinterpret_cast<RGNDATA*>(data.data()))) {
            auto* rd = reinterpret_cast<RGNDATA*>(data.data());
            auto* r = reinterpret_cast<RECT*>(rd->Buffer);
            area = 0;
            for (DWORD i = 0; i < rd->rdh.nCount; ++i)
                area += (long long)(r[i].right - r[i].left) * (r[i].bottom - r[i].top);
        }
    }
    ::DeleteObject(rgn);
    return area;
}

int LayeredAlpha(HWND h) {
    if (!(::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYERED)) return -1;
    BYTE alpha = 0;
    DWORD flags = 0;
    COLORREF key = 0;
    if (!::GetLayeredWindowAttributes(h, &key, &alpha, &flags)) return -2;
    return flags == LWA_ALPHA ? alpha : -3;
}

class AnimatedForm : public testing::Test {
protected:
    void SetUp() override {
        key_ = testing_keys::UniqueKey(L"animated");
        run_ = L"TreeTestAnimated" + std::to_wstring(::GetCurrentProcessId());
        profile_ = shell::TreeProfile{key_, run_, "a", "d"};
        app_ = std::make_unique<plat::Application>();
        form_ = std::make_unique<shell::TfrmMain>(profile_, renderer_, shell::LoadFormDescription());
    }
    void TearDown() override {
        form_.reset();
        app_.reset();
        testing_keys::RemoveKey(key_);
        // Showing is a first run, which registers the start-up value: it goes too.
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, std::wstring(shell::kRunKey).c_str(), run_.c_str());
    }
    std::wstring key_, run_;
    shell::TreeProfile profile_;
    AnimatedRenderer renderer_;
    std::unique_ptr<plat::Application> app_;
    std::unique_ptr<shell::TfrmMain> form_;
};

TEST_F(AnimatedForm, IsCreatedHiddenLayeredAt225WithADropShadowAndItsViewAtFrame0) {
    HWND h = form_->Handle();
    EXPECT_FALSE(::IsWindowVisible(h));
    EXPECT_EQ(::GetClassLongPtrW(h, GCL_STYLE) & (CS_DROPSHADOW | CS_DBLCLKS),
              ULONG_PTR(CS_DROPSHADOW | CS_DBLCLKS));
    EXPECT_EQ(LayeredAlpha(h), shell::kDescriptionBlendValue);
    ASSERT_NE(renderer_.Gif(), nullptr);
    EXPECT_EQ(renderer_.Gif()->Width(), 190);
    EXPECT_EQ(renderer_.Gif()->Height(), 225);
    EXPECT_EQ(renderer_.Gif()->FrameCount(), 50u);
    EXPECT_EQ(renderer_.Gif()->FrameIndex(), 0u);
    // Animated, but nobody sees the hidden form: its clock waits for the first show.
    EXPECT_TRUE(renderer_.Gif()->Animate());
    EXPECT_FALSE(renderer_.Gif()->ClockRunning());
    ASSERT_NE(renderer_.Timer(), nullptr);
    EXPECT_EQ(renderer_.Timer()->Interval(), 65555u);
    EXPECT_EQ(renderer_.Mask().width, 190);
}

TEST_F(AnimatedForm, ShowingGivesTheViewsSizeTheOutlineAndTheHint) {
    const long long inside = (long long)InsidePixelCount(renderer_.Mask());
    ASSERT_GT(inside, 0);
    form_->Show();
    HWND h = form_->Handle();
    EXPECT_EQ(form_->Width(), 190);
    EXPECT_EQ(form_->Height(), 225);
    EXPECT_EQ(RegionArea(h), inside);
    // The outline is made once: the decoded mask is freed with it.
    EXPECT_TRUE(renderer_.Mask().pixels.empty());
    EXPECT_EQ(renderer_.Mask().pixels.capacity(), 0u);
    EXPECT_EQ(::GetWindow(h, GW_OWNER), ::GetDesktopWindow());
    const std::wstring& hint = renderer_.Gif()->Hint();
    EXPECT_TRUE(hint.find(L"\rtill Vudododoz") != std::wstring::npos || hint == L"Merry Vudododoz!!!")
        << hint.size();
}

// The hint follows the clock on each tick of "Timer": the days count down, the day itself
// is merry, and once the holidays are over the hint goes off for good, while its text goes
// on counting toward the next year's.
TEST_F(AnimatedForm, EachTickRefreshesTheHintFromTheClockAndTheHolidaysSwitchItOffForGood) {
    LocalDateTime now{2026, 12, 24, 12, 0, 0, 0};
    int readings = 0;
    renderer_.SetClock([&] {
        ++readings;
        return now;
    });
    form_->Show(); // the show sequence refreshes once before any tick
    plat::GifView& gif = *renderer_.Gif();
    EXPECT_EQ(gif.Hint(), L"1 day\rtill Vudododoz");
    EXPECT_TRUE(gif.ShowHint());
    renderer_.Timer()->SetInterval(10); // the real timer, ticking often

    const struct {
        LocalDateTime now;
        const wchar_t* hint;
        bool shown;
    } steps[] = {
        {{2026, 12, 25, 23, 59, 59, 999}, L"Merry Vudododoz!!!", true},
        {{2026, 12, 27, 0, 0, 0, 0}, L"-1 days\rtill Vudododoz", false},
        {{2027, 1, 2, 0, 0, 0, 0}, L"358 days\rtill Vudododoz", false},
        {{2027, 12, 20, 0, 0, 0, 0}, L"6 days\rtill Vudododoz", false},
    };
    for (const auto& step : steps) {
        now = step.now;
        const int before = readings;
        EXPECT_TRUE(wintest::PumpUntil([&] { return readings > before && gif.Hint() == step.hint; }, 5000))
            << gif.Hint().size();
        EXPECT_EQ(gif.ShowHint(), step.shown)
            << step.now.year << "-" << step.now.month << "-" << step.now.day;
    }
}

TEST_F(AnimatedForm, LevelZeroTurnsBlendingOffAndTheOthersBlendAt255Minus25PerLevel) {
    form_->Show();
    HWND h = form_->Handle();
    const BYTE before = form_->AlphaBlendValue();
    form_->LevelClick(0);
    EXPECT_EQ(LayeredAlpha(h), -1);
    EXPECT_EQ(form_->AlphaBlendValue(), before) << "the value is kept while blending is off";
    for (int level = 1; level <= 9; ++level) {
        form_->LevelClick(level);
        EXPECT_EQ(LayeredAlpha(h), shell::BlendValueOfLevel(level)) << level;
    }
    form_->LevelClick(0);
    form_->LevelClick(5);
    EXPECT_EQ(LayeredAlpha(h), 130);
}

// The logical screen of a GIF resource: the size of its set.
SIZE GifScreen(const std::wstring& name) {
    plat::ResourceStream gif(name);
    const std::uint8_t* b = gif.Memory();
    return SIZE{b[6] | (b[7] << 8), b[8] | (b[9] << 8)};
}

// The inside pixels of a mask resource.
long long MaskInside(const std::wstring& name) {
    plat::ResourceStream bmp(name);
    return (long long)InsidePixelCount(plat::DecodeBmp(bmp.Memory(), bmp.Size()));
}

RECT WindowRect(HWND h) {
    RECT r{};
    ::GetWindowRect(h, &r);
    return r;
}

// The system sends WM_DPICHANGED when the tree crosses onto a monitor of another scale,
// with the rectangle it suggests there. At 168 DPI (175 %) it suggests 175 % of the
// window's size; the nearest set is that of 200 %. The cursor, a third into the window,
// stays over the same point of the tree.
TEST_F(AnimatedForm, ADpiChangeSwitchesToTheNearestSetAroundTheCursor) {
    const std::vector<int> scales = plat::ResourceScales(L"GIF");
    ASSERT_NE(std::find(scales.begin(), scales.end(), 200), scales.end()) << "no set for 200 %";
    form_->Show();
    HWND h = form_->Handle();
    ASSERT_EQ(renderer_.Scale(), 100);
    const long long firstArea = RegionArea(h);
    ::SetWindowPos(h, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT suggested{100, 100, 100 + 333, 100 + 394};
    const POINT cursor{100 + 111, 100 + 131};
    ASSERT_TRUE(::SetCursorPos(cursor.x, cursor.y));
    ::SendMessageW(h, WM_DPICHANGED, MAKEWPARAM(168, 168), reinterpret_cast<LPARAM>(&suggested));

    EXPECT_EQ(renderer_.Scale(), 200);
    const SIZE set = GifScreen(L"GIF200");
    const RECT r = WindowRect(h);
    EXPECT_EQ(r.right - r.left, set.cx);
    EXPECT_EQ(r.bottom - r.top, set.cy);
    EXPECT_EQ(form_->Width(), set.cx);
    EXPECT_EQ(form_->Left(), r.left);
    EXPECT_EQ(renderer_.Gif()->Width(), set.cx);
    EXPECT_EQ(renderer_.Gif()->FrameCount(), 50u);
    // The point under the cursor: a third across and a third down, before and after.
    EXPECT_NEAR(double(cursor.x - r.left) / set.cx, 111.0 / 333, 1.0 / set.cx);
    EXPECT_NEAR(double(cursor.y - r.top) / set.cy, 131.0 / 394, 1.0 / set.cy);
    // The outline is that of the set's own mask, which is freed once the outline is made.
    EXPECT_EQ(RegionArea(h), MaskInside(L"MASK200"));
    EXPECT_TRUE(renderer_.Mask().pixels.empty());

    // Back on a 100 % monitor, away from the cursor: the first set, centred on the
    // suggested rectangle.
    ::SetCursorPos(0, 0);
    RECT back{500, 400, 500 + 190, 400 + 225};
    ::SendMessageW(h, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(renderer_.Scale(), 100);
    const RECT b = WindowRect(h);
    EXPECT_EQ(b.left, 500);
    EXPECT_EQ(b.top, 400);
    EXPECT_EQ(b.right - b.left, 190);
    EXPECT_EQ(b.bottom - b.top, 225);
    EXPECT_EQ(RegionArea(h), firstArea);

    // Another monitor of 100 %: the same set, the outline kept, the window where suggested.
    RECT same{600, 400, 600 + 190, 400 + 225};
    ::SendMessageW(h, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&same));
    EXPECT_EQ(WindowRect(h).left, 600);
    EXPECT_EQ(RegionArea(h), firstArea);
}

// Another program may send the message with any address: nothing is read from one that
// is not there, and the tree stays as it is.
TEST_F(AnimatedForm, ADpiChangeWithAStrayAddressChangesNothing) {
    form_->Show();
    HWND h = form_->Handle();
    const RECT before = WindowRect(h);
    const long long area = RegionArea(h);
    for (LPARAM junk : {LPARAM(0), LPARAM(1), LPARAM(0x10), LPARAM(-16)})
        ::SendMessageW(h, WM_DPICHANGED, MAKEWPARAM(192, 192), junk);
    const RECT after = WindowRect(h);
    EXPECT_TRUE(::EqualRect(&before, &after));
    EXPECT_EQ(renderer_.Scale(), 100);
    EXPECT_EQ(RegionArea(h), area);
}

} // namespace
} // namespace animated
