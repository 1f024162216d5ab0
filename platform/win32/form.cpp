/*
 * A borderless top-level form, and the message handling it shares with Control. HandleViewMessage
 * sends painting to a Canvas, menu commands and context-menu requests to a popup menu, and button
 * presses to a press handler. DispatchPress records the nesting depth and the button, so code
 * running inside a press, such as the move command, can ask which button started it. Form mirrors
 * the window's bounds after every move and turns layering on or off with alpha blending. It runs
 * DoShow once, before the first show. Close ends the application for the main form and hides any
 * other form.
 */
#include "platform/win32/form.h"

#include <windowsx.h>

#include "platform/win32/application.h"
#include "platform/win32/handles.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_data.h"

namespace plat {

namespace {
// The number of press handlers now running. It goes above 1 when a press arrives while another
// handler is still running.
int g_pressDepth = 0;
// The button of the innermost running press.
MouseButton g_pressButton = MouseButton::Left;
} // namespace

bool DispatchingPress() { return g_pressDepth > 0; }
bool DispatchingPressOf(MouseButton button) { return g_pressDepth > 0 && g_pressButton == button; }

namespace {

// Runs the press handler for a button-down message, recording which button it is.
void DispatchPress(UINT msg, WPARAM wParam, LPARAM lParam,
                   const std::function<void(MouseButton, WPARAM, int, int)>& handler) {
    // The second press of a double click arrives as a double-click message: a press all the same.
    MouseButton button = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK   ? MouseButton::Left
                         : msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK ? MouseButton::Right
                                                                            : MouseButton::Middle;
    // The destructor restores the outer depth and button even when the handler throws.
    struct Depth {
        MouseButton saved = g_pressButton;
        Depth(MouseButton b) {
            ++g_pressDepth;
            g_pressButton = b;
        }
        ~Depth() {
            --g_pressDepth;
            g_pressButton = saved;
        }
    } depth(button);
    handler(button, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

void PopupForContextMenu(PopupMenu& menu, HWND window, LPARAM lParam) {
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (x == -1 && y == -1) { // from the keyboard: at the window's top-left corner
        RECT r{};
        ::GetWindowRect(window, &r);
        x = r.left;
        y = r.top;
    }
    menu.Popup(x, y, window);
}

bool ChooseMenuCommand(PopupMenu& menu, WPARAM wParam, LPARAM lParam) {
    // Only menu commands are taken: a control notification carries a window in lParam, and an
    // accelerator has a nonzero high word.
    if (lParam != 0 || HIWORD(wParam) != 0) return false;
    MenuItem* item = menu.Items().FindCommand(LOWORD(wParam));
    // Only enabled leaf items that have a parent are clicked. For anything else this returns
    // false, and the message goes on to the default procedure.
    if (!item || !item->Parent() || !item->Enabled() || item->IsSeparator() || item->Count() != 0)
        return false;
    item->Click();
    return true;
}

} // namespace

bool HandleViewMessage(HWND window, PopupMenu* menu, UINT msg, WPARAM wParam, LPARAM lParam,
                       const std::function<void(Canvas&)>& paint,
                       const std::function<void(MouseButton, WPARAM, int, int)>& press) {
    switch (msg) {
    case WM_PAINT: {
        PaintDC dc(window);
        Canvas canvas(dc.get());
        paint(canvas);
        return true;
    }
    // Without a menu the command is not handled.
    case WM_COMMAND: return menu && ChooseMenuCommand(*menu, wParam, lParam);
    case WM_CONTEXTMENU:
        if (!menu) return false;
        PopupForContextMenu(*menu, window, lParam);
        return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: DispatchPress(msg, wParam, lParam, press); return true;
    default: return false;
    }
}

void Canvas::FillRect(const RECT& r, COLORREF color) {
    UniqueBrush brush(::CreateSolidBrush(color));
    ::FillRect(dc_, &r, brush.get());
}

// The form starts in the button-face colour, which WM_ERASEBKGND fills in.
Form::Form(std::wstring className) : className_(std::move(className)), color_(::GetSysColor(COLOR_BTNFACE)) {}

Form::~Form() {
    if (HandleAllocated()) DestroyHandle();
}

void Form::FillCreateParams(plat::CreateParams& p) {
    p.caption = caption_;
    // Borderless: no caption bar, no frame, no system menu.
    p.style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    p.exStyle = WS_EX_CONTROLPARENT;
    // A form blended from the start is layered from its creation.
    if (alphaBlend_) p.exStyle |= WS_EX_LAYERED;
    p.x = left_;
    p.y = top_;
    p.width = width_;
    p.height = height_;
    // The form is owned by the application window when one exists, so it shows no taskbar button
    // of its own.
    if (Application* app = Application::Instance()) p.parent = app->Handle();
    p.classStyle = CS_DBLCLKS;
    p.classIcon = true;
    p.winClassName = className_;
    // CreateParams runs after every field is set, so it sees and can change all of them.
    CreateParams(p);
}

void Form::HandleCreated() {
    // The fields take the bounds the window actually got, which may differ from those requested.
    UpdateBoundsFromWindow();
    // A form stored with alpha blending on is layered from the moment it exists.
    if (alphaBlend_) ApplyLayered();
    DoCreate();
}

void Form::SetBounds(int left, int top, int width, int height) {
    if (HandleAllocated()) {
        // Each move or size of a window costs the window system a round of work: one that
        // changes nothing is not asked for.
        RECT r{};
        const bool there = ::GetWindowRect(WindowHandle(), &r) && r.left == left && r.top == top &&
                           r.right - r.left == width && r.bottom - r.top == height;
        if (!there)
            ::SetWindowPos(WindowHandle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        // The bounds are read back rather than assumed, even when no move was asked for.
        UpdateBoundsFromWindow();
    } else {
        left_ = left;
        top_ = top;
        width_ = width;
        height_ = height;
    }
}

void Form::UpdateBoundsFromWindow() {
    RECT r{};
    if (::GetWindowRect(WindowHandle(), &r)) {
        left_ = r.left;
        top_ = r.top;
        width_ = r.right - r.left;
        height_ = r.bottom - r.top;
    }
}

void Form::SetCaption(std::wstring caption) {
    caption_ = std::move(caption);
    if (HandleAllocated()) ::SetWindowTextW(WindowHandle(), caption_.c_str());
}

void Form::SetColor(COLORREF color) {
    color_ = color;
    if (HandleAllocated()) ::InvalidateRect(WindowHandle(), nullptr, TRUE);
}

void Form::SetAlphaBlend(bool on) {
    if (on == alphaBlend_) return;
    alphaBlend_ = on;
    if (!HandleAllocated()) return;
    if (on) {
        ApplyLayered();
    } else {
        HWND h = WindowHandle();
        LONG_PTR ex = ::GetWindowLongPtrW(h, GWL_EXSTYLE);
        ::SetWindowLongPtrW(h, GWL_EXSTYLE, ex & ~LONG_PTR(WS_EX_LAYERED));
        ::RedrawWindow(h, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

void Form::SetAlphaBlendValue(BYTE value) {
    if (value == alphaBlendValue_) return;
    alphaBlendValue_ = value;
    if (alphaBlend_ && HandleAllocated()) ApplyLayered();
}

void Form::ApplyLayered() {
    HWND h = WindowHandle();
    LONG_PTR ex = ::GetWindowLongPtrW(h, GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED)) ::SetWindowLongPtrW(h, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(h, 0, alphaBlendValue_, LWA_ALPHA);
}

void Form::Show() {
    HWND h = Handle();
    // DoShow runs only on the first Show and before ShowWindow, so the handler acts on a form that
    // is not yet visible. If it throws, the error box appears and the form is still shown.
    if (!shown_) {
        shown_ = true;
        try {
            DoShow();
        } catch (const std::exception& e) {
            Application::HandleException(e);
        }
    }
    ::ShowWindow(h, SW_SHOW);
}

void Form::Hide() {
    if (HandleAllocated()) ::ShowWindow(WindowHandle(), SW_HIDE);
}

bool Form::Visible() const { return HandleAllocated() && ::IsWindowVisible(WindowHandle()); }

bool Form::CloseQuery() {
    bool canClose = true;
    DoCloseQuery(canClose);
    return canClose;
}

void Form::Close() {
    // A false answer from DoCloseQuery leaves everything as it was.
    if (!CloseQuery()) return;
    Application* app = Application::Instance();
    if (app && app->MainForm() == this)
        app->Terminate();
    else
        Hide();
}

void Form::Destroy() {
    // A second call does nothing, so DoDestroy runs at most once.
    if (destroyed_) return;
    destroyed_ = true;
    DoDestroy();
    DestroyHandle();
}

void Form::DpiChanged(UINT, const RECT& r) {
    ::SetWindowPos(WindowHandle(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT Form::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The registered count query is answered with the number of live GDI objects. A message number
    // of 0 is never taken as the query.
    if (msg == gdi::CountQueryMessage() && msg != 0) return LRESULT(gdi::LiveObjects());
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT r{};
        ::GetClientRect(WindowHandle(), &r);
        // For this message, wParam carries the DC to erase.
        Canvas c(reinterpret_cast<HDC>(wParam));
        c.FillRect(r, color_);
        return 1;
    }
    case WM_WINDOWPOSCHANGED: UpdateBoundsFromWindow(); break;
    // Returning 0 keeps the default procedure from destroying the window; Close decides between
    // ending the program and hiding.
    case WM_CLOSE: Close(); return 0;
    // A form that refuses to close also refuses to let the session end.
    case WM_QUERYENDSESSION: return CloseQuery() ? TRUE : FALSE;
    case WM_DPICHANGED: {
        // Sent by another program with a stray address, it does no harm.
        RECT suggested{};
        // The low word of wParam is the new horizontal DPI.
        if (CopyFromMessage(lParam, suggested)) DpiChanged(LOWORD(wParam), suggested);
        return 0;
    }
    case WM_SYSCOMMAND:
        // The caption-drag form of the move command, asked for by a press of another
        // button than the left one, would leave the system's move loop waiting for a
        // left button that is not down; only the left button drags.
        if ((wParam & 0xFFF0) == SC_MOVE && (wParam & 0x000F) != 0 && DispatchingPress() &&
            !DispatchingPressOf(MouseButton::Left))
            return 0;
        break;
    default: break;
    }
    // Messages that fall through the switch, such as WM_WINDOWPOSCHANGED or an allowed move, still
    // reach the shared handler and then the default procedure.
    if (HandleViewMessage(
            WindowHandle(), popupMenu_, msg, wParam, lParam, [this](Canvas& c) { Paint(c); },
            [this](MouseButton b, WPARAM k, int x, int y) { MouseDown(b, k, x, y); }))
        return 0;
    return DefaultProc(msg, wParam, lParam);
}

} // namespace plat
