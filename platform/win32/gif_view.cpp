#include "platform/win32/gif_view.h"

#include <algorithm>

#include "platform/win32/handles.h"

namespace plat {

UINT GifViewQueryMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"PlatGifViewPlayback");
    return message;
}

GifView::GifView(Form& parent) : Control(parent, L"TGifView") {}

GifView::~GifView() {
    // The clock goes first: no step may reach a view that is half gone.
    clock_.reset();
    sight_.reset();
}

void GifView::HandleCreated() {
    Control::HandleCreated();
    sight_.reset();
    sight_ = std::make_unique<SightNotifications>(WindowHandle(), [this](bool cloaked) {
        Notified(kCloaked, cloaked ? SystemAnswer::kYes : SystemAnswer::kNo,
                 CurrentSightQueries().cloaked(::GetAncestor(WindowHandle(), GA_ROOT)));
    });
    UpdateClock();
}

void GifView::SetImage(const std::uint8_t* data, std::size_t size) {
    auto gif = std::make_unique<GifFile>(DecodeGif(data, size));
    if (clock_) clock_->Stop();
    composer_.reset();
    gif_ = std::move(gif);
    pictureDC_.reset(); // the old picture leaves the DC before it goes
    picture_ = DibBitmap(gif_->screenWidth, gif_->screenHeight);
    pictureDC_ = MemoryDC(picture_.Handle());
    pictureBack_ = Parent().Color();
    composer_ = std::make_unique<GifComposer>(*gif_, PictureSurface(pictureBack_));
    frame_ = 0;
    steps_ = 0;
    ComposeFrame(0);
    if (autoSize_) SetBounds(Left(), Top(), gif_->screenWidth, gif_->screenHeight);
    Invalidate();
    UpdateClock();
}

void GifView::SetAnimate(bool on) {
    if (on == animate_) return;
    animate_ = on;
    UpdateClock();
}

void GifView::SetStretch(bool on) {
    if (on == stretch_) return;
    stretch_ = on;
    Invalidate();
}

unsigned GifView::FrameDelayMs(std::size_t index) const {
    return gif_ && index < gif_->frames.size() ? GifFrameDelayMs(gif_->frames[index].delayCs)
                                               : kGifMinDelayMs;
}

bool GifView::OnScreen() const {
    return HandleAllocated() && Parent().HandleAllocated() && ::IsWindowVisible(WindowHandle());
}

// The clock runs only while it has something to show to someone: no thread wakes up while
// nobody can see the view. Started again, it leaves the frame on screen for its whole delay.
void GifView::UpdateClock() {
    if (!OnScreen()) unseen_ |= kHidden;
    const bool wanted = animate_ && FrameCount() >= 2 && unseen_ == 0;
    if (!wanted) {
        if (clock_) clock_->Stop();
        return;
    }
    if (!clock_) clock_ = std::make_unique<FrameClock>([this] { Step(); });
    clock_->Start(FrameDelayMs(frame_));
}

void GifView::SetUnseen(unsigned reason, bool on) {
    const unsigned before = unseen_;
    unseen_ = on ? unseen_ | reason : unseen_ & ~reason;
    if (unseen_ != before) UpdateClock();
}

void GifView::Notified(unsigned reason, SystemAnswer message, SystemAnswer system) {
    const SystemAnswer answer = system != SystemAnswer::kUnknown ? system : message;
    if (answer != SystemAnswer::kUnknown) SetUnseen(reason, answer == SystemAnswer::kYes);
}

void GifView::Seen() {
    if (!unseen_) return;
    unsigned still = OnScreen() ? 0u : unsigned(kHidden);
    if ((unseen_ & kSessionAway) && CurrentSightQueries().sessionAway() == SystemAnswer::kYes)
        still |= kSessionAway;
    if ((unseen_ & kCloaked) &&
        CurrentSightQueries().cloaked(::GetAncestor(WindowHandle(), GA_ROOT)) == SystemAnswer::kYes)
        still |= kCloaked;
    if (still == unseen_) return;
    unseen_ = still;
    UpdateClock();
}

void GifView::Step() {
    if (FrameCount() < 2) return;
    if (!OnScreen()) {
        SetUnseen(kHidden, true);
        return;
    }
    if (unseen_ & kHidden) {
        // Visible again: the frame on screen now gets its whole delay.
        SetUnseen(kHidden, false);
        return;
    }
    if (unseen_) return;
    frame_ = frame_ + 1 < FrameCount() ? frame_ + 1 : 0;
    DrawChanged(ComposeFrame(frame_));
    if (clock_) clock_->SetDelay(FrameDelayMs(frame_));
    ++steps_;
    if (OnStep) OnStep(*this);
}

LRESULT GifView::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == GifViewQueryMessage() && msg != 0) {
        switch (wParam) {
        case kGifQuerySteps: return LRESULT(steps_);
        case kGifQueryFrame: return LRESULT(frame_);
        case kGifQueryFrames: return LRESULT(FrameCount());
        default: return 0;
        }
    }
    switch (msg) {
    case WM_PAINT:
    case WM_MOUSEMOVE: Seen(); break;
    case WM_WTSSESSION_CHANGE:
        if (const SystemAnswer says = SessionChangeSaysAway(wParam); says != SystemAnswer::kUnknown)
            Notified(kSessionAway, says, CurrentSightQueries().sessionAway());
        break;
    case WM_POWERBROADCAST: {
        DWORD state = 0;
        if (ReadDisplayState(wParam, lParam, state)) SetUnseen(kDisplayOff, state == 0);
        break;
    }
    }
    return Control::WndProc(msg, wParam, lParam);
}

// Composes the frame straight into the DIB, with the form's colour wherever nothing is
// painted, and returns the part of the picture that changed. A new form colour recomposes
// the picture from the start.
GifSurface GifView::PictureSurface(COLORREF back) {
    GifSurface target;
    target.pixels = picture_.Row(0);
    target.stride = picture_.Stride();
    target.blank[0] = GetBValue(back);
    target.blank[1] = GetGValue(back);
    target.blank[2] = GetRValue(back);
    target.blank[3] = 0;
    target.fourth = 0;
    return target;
}

RECT GifView::ComposeFrame(std::size_t index) {
    const COLORREF back = Parent().Color();
    ::GdiFlush(); // GDI is done with the bits before they change
    if (back != pictureBack_) {
        composer_->Retarget(PictureSurface(back));
        pictureBack_ = back;
    }
    const GifRect changed = composer_->Compose(index);
    return changed.Empty() ? RECT{} : RECT{changed.left, changed.top, changed.right, changed.bottom};
}

// A step draws at once, without a paint cycle: under Wine each paint fetches the window's
// visible region again, which costs more than the drawing itself once the window has an
// outline of a few hundred rectangles. WM_PAINT still draws on exposure and at first show.
void GifView::DrawChanged(const RECT& changed) {
    if (::IsRectEmpty(&changed)) return;
    RECT client{};
    ::GetClientRect(WindowHandle(), &client);
    if (client.right != picture_.Width() || client.bottom != picture_.Height()) {
        // Stretched, or a view larger than its picture: the paint path knows those.
        ::RedrawWindow(WindowHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return;
    }
    WindowDC dc(WindowHandle());
    if (!dc.get()) return;
    ::BitBlt(dc.get(), changed.left, changed.top, changed.right - changed.left, changed.bottom - changed.top,
             pictureDC_.get(), changed.left, changed.top, SRCCOPY);
}

void GifView::Paint(Canvas& canvas) {
    RECT client{};
    ::GetClientRect(WindowHandle(), &client);
    if (picture_.Empty()) {
        canvas.FillRect(client, Parent().Color());
        return;
    }
    HDC memory = pictureDC_.get();
    const int w = picture_.Width(), h = picture_.Height();
    if (stretch_ && (client.right != w || client.bottom != h)) {
        ::SetStretchBltMode(canvas.Handle(), COLORONCOLOR);
        ::StretchBlt(canvas.Handle(), 0, 0, client.right, client.bottom, memory, 0, 0, w, h, SRCCOPY);
        return;
    }
    ::BitBlt(canvas.Handle(), 0, 0, w, h, memory, 0, 0, SRCCOPY);
    // Beyond the picture (a view larger than its GIF, not stretched): the form's colour.
    if (client.right > w) canvas.FillRect(RECT{w, 0, client.right, client.bottom}, Parent().Color());
    if (client.bottom > h) canvas.FillRect(RECT{0, h, w, client.bottom}, Parent().Color());
}

} // namespace plat
