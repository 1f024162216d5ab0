/*
 * Tests of the Form window class through TestForm, a subclass that overrides the creation
 * parameters and the show, close-query and mouse-down hooks, then forwards each hook to a test's
 * std::function and records what it saw. Small helpers read the layered style and alpha back from
 * the window system, so the alpha tests check the real window and not only the values the form
 * stores. The tests cover alpha blending, class registration per class style, owner, style and
 * bounds, the show handler, the close query, menu command routing and mouse presses. Each test
 * builds its own forms.
 */
#include "platform/win32/form.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/win32/application.h"
#include "platform/win32/control.h"
#include "platform/win32/menu.h"

namespace plat {
namespace {

// Each hook does nothing unless its std::function is set, so a test sets only the hooks it
// watches; the bounds given in the constructor (10,20 size 120x80) are the ones
// BorderlessPopupAtItsBounds expects.
class TestForm : public Form {
public:
    TestForm() : Form(L"TTestForm") { SetBounds(10, 20, 120, 80); }
    std::function<void()> onShow;
    std::function<void(bool&)> onCloseQuery;
    std::function<void(MouseButton, WPARAM, int, int)> onMouseDown;
    // ORed into the class style in CreateParams, so it has to be set before the window is created,
    // that is before the first Handle().
    UINT extraClassStyle = 0;
    int shows = 0;
    // Starts true, so a false after Show proves DoShow ran while the window was still hidden.
    bool visibleAtShow = true;

protected:
    void CreateParams(plat::CreateParams& p) override { p.classStyle |= extraClassStyle; }
    void DoShow() override {
        ++shows;
        // Read inside the hook, so the test can tell the handler ran before the window became
        // visible.
        visibleAtShow = ::IsWindowVisible(WindowHandle()) != FALSE;
        if (onShow) onShow();
    }
    void DoCloseQuery(bool& canClose) override {
        if (onCloseQuery) onCloseQuery(canClose);
    }
    void MouseDown(MouseButton button, WPARAM keys, int x, int y) override {
        if (onMouseDown) onMouseDown(button, keys, x, y);
    }
};

bool Layered(HWND h) { return (::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }

// The constant alpha the window system holds for the window, or -1 when it has none.
int LayerAlpha(HWND h) {
    BYTE alpha = 0;
    DWORD flags = 0;
    COLORREF key = 0;
    // A failed query gives -1, and so does a layer that holds no LWA_ALPHA value, such as one set
    // with a colour key only.
    if (!::GetLayeredWindowAttributes(h, &key, &alpha, &flags)) return -1;
    return (flags & LWA_ALPHA) ? int(alpha) : -1;
}

// Both the value and the switch are set while there is no window yet; the window must come out
// layered at 225 from its creation.
TEST(FormAlphaBlend, StoredOnIsLayeredAtItsValueRightAfterCreation) {
    TestForm f;
    f.SetAlphaBlendValue(225);
    f.SetAlphaBlend(true);
    HWND h = f.Handle();
    EXPECT_TRUE(Layered(h));
    EXPECT_EQ(LayerAlpha(h), 225);
    BYTE alpha = 0;
    DWORD flags = 0;
    COLORREF key = 0;
    ASSERT_TRUE(::GetLayeredWindowAttributes(h, &key, &alpha, &flags));
    EXPECT_EQ(flags, DWORD(LWA_ALPHA)); // no colour key
}

TEST(FormAlphaBlend, OffIsNotLayered) {
    TestForm f;
    EXPECT_FALSE(Layered(f.Handle()));
    f.SetAlphaBlendValue(130); // value alone changes nothing while blending is off
    EXPECT_FALSE(Layered(f.Handle()));
}

TEST(FormAlphaBlend, SwitchingOffAndOnAndChangingTheValue) {
    TestForm f;
    f.SetAlphaBlendValue(225);
    f.SetAlphaBlend(true);
    HWND h = f.Handle();
    f.Show();

    f.SetAlphaBlend(false); // level 0
    EXPECT_FALSE(Layered(h));
    EXPECT_EQ(f.AlphaBlendValue(), 225);

    f.SetAlphaBlend(true); // back on: blended at once with the value it kept
    EXPECT_TRUE(Layered(h));
    EXPECT_EQ(LayerAlpha(h), 225);
    f.SetAlphaBlendValue(130);
    EXPECT_EQ(LayerAlpha(h), 130);

    f.SetAlphaBlend(false);
    f.SetAlphaBlendValue(55); // remembered, not applied
    EXPECT_FALSE(Layered(h));
    f.SetAlphaBlend(true);
    EXPECT_EQ(LayerAlpha(h), 55);
}

// The setters compare with the stored values and return without touching the window when nothing
// changed; changing the layer to 77 behind the form's back and seeing 77 survive shows this.
TEST(FormAlphaBlend, AssigningTheSameValueDoesNothing) {
    TestForm f;
    f.SetAlphaBlendValue(230);
    f.SetAlphaBlend(true);
    HWND h = f.Handle();
    // Someone else changes the layer; assignments of the current values must not touch it.
    ::SetLayeredWindowAttributes(h, 0, 77, LWA_ALPHA);
    f.SetAlphaBlend(true);
    f.SetAlphaBlendValue(230);
    EXPECT_EQ(LayerAlpha(h), 77);

    // The form already holds blending off, so the second SetAlphaBlend(false) leaves the
    // WS_EX_LAYERED added from outside in place.
    f.SetAlphaBlend(false);
    ::SetWindowLongPtrW(h, GWL_EXSTYLE, ::GetWindowLongPtrW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    f.SetAlphaBlend(false);
    EXPECT_TRUE(Layered(h));
}

// The class style is shared by every window of a class, so a form with another style needs its own
// registered class; CS_DBLCLKS is the style the plain form is expected to carry.
TEST(FormCreateParams, ClassStyleOfTheSubclassIsRegisteredSeparately) {
    TestForm plain;
    TestForm shadowed;
    shadowed.extraClassStyle = 0x20000; // CS_DROPSHADOW
    EXPECT_EQ(::GetClassLongPtrW(plain.Handle(), GCL_STYLE), ULONG_PTR(CS_DBLCLKS));
    EXPECT_EQ(::GetClassLongPtrW(shadowed.Handle(), GCL_STYLE), ULONG_PTR(CS_DBLCLKS | 0x20000));
    // The plain form's class is not changed by the other one.
    TestForm plainAgain;
    EXPECT_EQ(::GetClassLongPtrW(plainAgain.Handle(), GCL_STYLE), ULONG_PTR(CS_DBLCLKS));
}

// The first form is destroyed at the end of its block, before any Application exists, so it has no
// owner; forms created after the Application get its window as owner.
TEST(FormWindow, OwnedByTheApplicationWindowWhenThereIsOneElseByNone) {
    {
        TestForm alone;
        EXPECT_EQ(::GetWindow(alone.Handle(), GW_OWNER), nullptr);
    }
    Application app;
    TestForm owned;
    EXPECT_EQ(::GetWindow(owned.Handle(), GW_OWNER), app.Handle());
    EXPECT_EQ(::GetParent(owned.Handle()), app.Handle()); // owned, not a child
    EXPECT_FALSE(::GetWindowLongPtrW(owned.Handle(), GWL_STYLE) & WS_CHILD);
}

TEST(FormWindow, BorderlessPopupAtItsBounds) {
    TestForm f;
    HWND h = f.Handle();
    LONG_PTR style = ::GetWindowLongPtrW(h, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_BORDER));
    // WS_EX_CONTROLPARENT lets dialog-style keyboard navigation go into the form's child controls.
    EXPECT_TRUE(::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    RECT r{};
    ::GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 80);
}

// The form's bounds must follow a move made directly on the window, and a later SetWidth must keep
// the new left of -300 and the old height of 80.
TEST(FormWindow, BoundsFollowTheWindowWhenItMoves) {
    TestForm f;
    HWND h = f.Handle();
    ::SetWindowPos(h, nullptr, -300, 700, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(f.Left(), -300);
    EXPECT_EQ(f.Top(), 700);
    f.SetWidth(77);
    EXPECT_EQ(f.Left(), -300);
    EXPECT_EQ(f.Width(), 77);
    EXPECT_EQ(f.Height(), 80);
}

// The show handler runs on the first Show only: after Hide and a second Show, shows stays 1.
TEST(FormShow, ShowHandlerRunsOnceBeforeTheWindowIsVisible) {
    TestForm f;
    f.Show();
    EXPECT_EQ(f.shows, 1);
    EXPECT_FALSE(f.visibleAtShow);
    EXPECT_TRUE(f.Visible());
    f.Hide();
    f.Show();
    EXPECT_EQ(f.shows, 1);
}

// WM_QUERYENDSESSION answers TRUE or FALSE from canClose; each message runs the query once, so the
// count goes 1, 2, 3, 4 across the four messages.
TEST(FormClose, WmCloseAndTheEndSessionQuestionRunTheCloseQuery) {
    TestForm f;
    int queries = 0;
    bool allow = true;
    f.onCloseQuery = [&](bool& canClose) {
        ++queries;
        canClose = allow;
    };
    HWND h = f.Handle();
    f.Show();
    EXPECT_EQ(::SendMessageW(h, WM_QUERYENDSESSION, 0, 0), TRUE);
    allow = false;
    EXPECT_EQ(::SendMessageW(h, WM_QUERYENDSESSION, 0, 0), FALSE);
    EXPECT_EQ(queries, 2);
    ::SendMessageW(h, WM_CLOSE, 0, 0); // refused: stays
    EXPECT_EQ(queries, 3);
    EXPECT_TRUE(f.Visible());
    allow = true;
    f.Perform(WM_CLOSE, 0, 0); // Perform goes through the form's own procedure
    EXPECT_EQ(queries, 4);
    EXPECT_FALSE(f.Visible()); // not the main form: hidden
}

// Each case sends WM_COMMAND with the item's command id; only an enabled item without sub-items
// runs its handler and flips its auto-check mark.
TEST(FormMenuCommand, OnlyAnEnabledItemWithoutSubmenuRunsSeparatorsHeadingsAndSubmenusDoNothing) {
    TestForm f;
    PopupMenu menu;
    f.SetPopupMenu(&menu);
    std::vector<std::string> ran;
    // Every item has a handler and an auto-check, so running one would show either way.
    auto add = [&](MenuItem& parent, const wchar_t* caption, const std::string& name) -> MenuItem& {
        MenuItem& item = parent.Add(caption);
        item.Name = name;
        item.SetAutoCheck(true);
        item.OnClick = [&ran](MenuItem& sender) { ran.push_back(sender.Name); };
        return item;
    };
    MenuItem& download = add(menu.Items(), L"Download", "download");
    MenuItem& heading = add(download, L"   >>> Software <<<", "heading");
    heading.SetEnabled(false);
    MenuItem& innerSeparator = add(download, L"-", "inner separator");
    MenuItem& link = add(download, L"Tockwise", "link");
    MenuItem& separator = add(menu.Items(), L"-", "separator");
    MenuItem& exit = add(menu.Items(), L"Exit", "exit");
    HWND h = f.Handle();

    struct {
        MenuItem* item;
        bool runs;
    } cases[] = {
        {&heading, false}, {&innerSeparator, false}, {&separator, false}, {&download, false}, {&link, true},
        {&exit, true},
    };
    for (const auto& c : cases) {
        ran.clear();
        // Taken before the message, so the test can check the mark flipped exactly when the
        // handler ran.
        const bool markBefore = c.item->Checked();
        ::SendMessageW(h, WM_COMMAND, MAKEWPARAM(c.item->Command(), 0), 0);
        EXPECT_EQ(ran, c.runs ? std::vector<std::string>{c.item->Name} : std::vector<std::string>{})
            << c.item->Name;
        EXPECT_EQ(c.item->Checked(), c.runs ? !markBefore : markBefore) << c.item->Name;
    }
    // A command that names no item, or comes from a control, is left alone as well.
    ran.clear();
    ::SendMessageW(h, WM_COMMAND, MAKEWPARAM(0xFFFF, 0), 0);
    ::SendMessageW(h, WM_COMMAND, MAKEWPARAM(exit.Command(), BN_CLICKED), LPARAM(h));
    EXPECT_TRUE(ran.empty());
}

// A press as the handler saw it; dispatching is DispatchingPressOf(button) inside the handler.
struct Press {
    MouseButton button;
    WPARAM keys;
    int x, y;
    bool dispatching;
    bool operator==(const Press&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Press& p) {
        return os << "button " << int(p.button) << " keys " << p.keys << " at " << p.x << "," << p.y
                  << (p.dispatching ? " while dispatching" : "");
    }
};

// Every press reaches the press handler of the form or control under the mouse, the
// second press of a double click too: a quick second press must start a drag as the first did.
TEST(Presses, EveryButtonDownAndDoubleClickRunsThePressHandlerOfFormAndControl) {
    // The control covers the right half of the form, at x 60 to 120; each message is sent straight
    // to one window, so no hit-testing is involved.
    TestForm form;
    Control view(form);
    view.SetBounds(60, 0, 60, 80);
    std::vector<Press> formPresses, viewPresses;
    form.onMouseDown = [&](MouseButton b, WPARAM k, int x, int y) {
        formPresses.push_back({b, k, x, y, DispatchingPressOf(b)});
    };
    view.OnMouseDown = [&](Control&, MouseButton b, WPARAM k, int x, int y) {
        viewPresses.push_back({b, k, x, y, DispatchingPressOf(b)});
    };
    HWND formWindow = form.Handle();
    HWND viewWindow = view.Handle();
    const struct {
        UINT message;
        MouseButton button;
        WPARAM keys;
    } cases[] = {
        {WM_LBUTTONDOWN, MouseButton::Left, MK_LBUTTON},
        {WM_LBUTTONDBLCLK, MouseButton::Left, MK_LBUTTON},
        {WM_RBUTTONDOWN, MouseButton::Right, MK_RBUTTON},
        {WM_RBUTTONDBLCLK, MouseButton::Right, MK_RBUTTON | MK_SHIFT},
        {WM_MBUTTONDOWN, MouseButton::Middle, MK_MBUTTON},
        {WM_MBUTTONDBLCLK, MouseButton::Middle, MK_MBUTTON | MK_CONTROL},
    };
    for (const auto& c : cases) {
        formPresses.clear();
        viewPresses.clear();
        // Both must return 0, the handled answer; the -3 in MAKELPARAM must come back as -3 in the
        // handler, so the coordinates are read as signed 16-bit values.
        EXPECT_EQ(::SendMessageW(formWindow, c.message, c.keys, MAKELPARAM(7, 9)), 0);
        EXPECT_EQ(::SendMessageW(viewWindow, c.message, c.keys, MAKELPARAM(-3, 11)), 0);
        EXPECT_EQ(formPresses, (std::vector<Press>{{c.button, c.keys, 7, 9, true}}))
            << "message " << c.message;
        EXPECT_EQ(viewPresses, (std::vector<Press>{{c.button, c.keys, -3, 11, true}}))
            << "message " << c.message;
        EXPECT_FALSE(DispatchingPress()); // only while the handler runs
    }
}

} // namespace
} // namespace plat
