/*
 * A child window placed on a form. It keeps its bounds, hint text and hint switch in fields, and
 * applies changes to the window only once a handle exists. Its messages pass first through the
 * hint calls, then to HandleViewMessage, which paints through Paint, opens or picks from
 * popupMenu_ and reports presses to OnMouseDown. FillCreateParams copies the stored bounds, so
 * values set before the window is made become its first position and size.
 */
#include "platform/win32/control.h"

#include "platform/win32/hint.h"

namespace plat {

Control::Control(Form& parent, std::wstring className) : parent_(parent), className_(std::move(className)) {}

// The hint is forgotten before the handle goes, while the handle still names this window.
Control::~Control() {
    if (HandleAllocated()) {
        hint::Forget(WindowHandle());
        DestroyHandle();
    }
}

void Control::FillCreateParams(CreateParams& p) {
    p.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    p.x = left_;
    p.y = top_;
    p.width = width_;
    p.height = height_;
    p.parent = parent_.Handle();
    p.classStyle = CS_DBLCLKS;
    p.winClassName = className_;
}

void Control::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (HandleAllocated())
        ::SetWindowPos(WindowHandle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::SetHint(std::wstring text) {
    // Setting the same text again returns at once and reaches no hint call.
    if (text == hint_) return;
    hint_ = std::move(text);
    if (HandleAllocated() && showHint_) hint::TextChanged(WindowHandle(), hint_);
}

void Control::SetShowHint(bool on) {
    showHint_ = on;
    if (!on && HandleAllocated()) hint::Forget(WindowHandle());
}

void Control::Invalidate() {
    if (HandleAllocated()) ::InvalidateRect(WindowHandle(), nullptr, FALSE);
}

LRESULT Control::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND: return 1; // Paint covers the whole control
    case WM_MOUSEMOVE:
        if (showHint_ && !hint_.empty()) hint::MouseMoved(WindowHandle(), hint_);
        break;
    case WM_MOUSELEAVE: hint::MouseLeft(WindowHandle()); break;
    case WM_DESTROY: hint::Forget(WindowHandle()); break;
    default: break;
    }
    // The menu belongs to the control that shows it: a command sent here picks its item.
    if (HandleViewMessage(
            WindowHandle(), popupMenu_, msg, wParam, lParam, [this](Canvas& c) { Paint(c); },
            [this](MouseButton b, WPARAM k, int x, int y) {
                hint::MouseLeft(WindowHandle()); // a press puts the hint away
                if (OnMouseDown) OnMouseDown(*this, b, k, x, y);
            }))
        return 0;
    // Messages that HandleViewMessage does not take go to the default procedure.
    return DefaultProc(msg, wParam, lParam);
}

} // namespace plat
