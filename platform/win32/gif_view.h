#pragma once
// The animated GIF view: a child control that takes the size of the GIF's logical
// screen, composes the frames as GIF89a prescribes straight into a 32-bit DIB and
// paints that DIB, so a step never decodes and a repaint never flickers. Transparent
// pixels show the parent form's colour. Playback starts at frame 0 and loops without
// end; each frame stays for its delay, clamped to 50 ... 10 000 ms. A GIF of fewer than
// two frames stands still. The frame clock is a thread of its own (frame_clock.h).
//
// While nobody can see the view the clock does not run at all: while the view or its form
// is hidden, the session is locked or disconnected, the display is off or the form is
// cloaked (sight.h). When it can be seen again, the frame on screen stays for its whole
// delay and playback goes on. Any sign that someone sees the view (it is painted, the
// mouse moves over it) ends a state that the system could not confirm, so that a forged
// notification cannot stop the animation for good.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/image/gif_composer.h"
#include "platform/image/gif_decoder.h"
#include "platform/image/gif_timing.h"
#include "platform/win32/control.h"
#include "platform/win32/dib_bitmap.h"
#include "platform/win32/frame_clock.h"
#include "platform/win32/sight.h"

namespace plat {

// The message a view answers with its playback counters, for tools that watch a running
// tree from outside (the answer is truncated to the message result's width):
//   wParam kGifQuerySteps: the steps that showed a next frame since the image was set;
//   wParam kGifQueryFrame: the index of the frame on screen;
//   wParam kGifQueryFrames: the number of frames.
UINT GifViewQueryMessage();
enum : WPARAM { kGifQuerySteps = 0, kGifQueryFrame = 1, kGifQueryFrames = 2 };

class GifView : public Control {
public:
    explicit GifView(Form& parent);
    ~GifView() override;

    // Decodes a GIF file (plat::Error when it is not one), shows its frame 0 and, with
    // AutoSize, takes the logical screen's size. Starts the clock when Animate is on.
    void SetImage(const std::uint8_t* data, std::size_t size);

    bool Animate() const { return animate_; }
    void SetAnimate(bool on);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on) { autoSize_ = on; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on);

    std::size_t FrameCount() const { return gif_ ? gif_->frames.size() : 0; }
    std::size_t FrameIndex() const { return frame_; }
    unsigned FrameDelayMs(std::size_t index) const;
    // The composed picture that is painted, B, G, R, unused, rows top-down.
    const DibBitmap& Picture() const { return picture_; }
    bool ClockRunning() const { return clock_ && clock_->Running(); }
    // Why nobody can see the view now (none: 0).
    enum Unseen : unsigned { kHidden = 1, kSessionAway = 2, kDisplayOff = 4, kCloaked = 8 };
    unsigned UnseenReasons() const { return unseen_; }
    DWORD ClockThreadId() const { return clock_ ? clock_->ThreadId() : 0; }
    // Steps that showed a next frame since the image was set; with the frame index it
    // shows whether a long run lost a step (each one advances the index by exactly one).
    std::uint64_t FrameSteps() const { return steps_; }

    // Runs at the end of every step that showed a next frame, on the thread of the step. It
    // may set a new image or turn the animation off; it must not destroy the view.
    std::function<void(GifView& sender)> OnStep;

    // One step of the clock, on the GUI thread: the next frame (frame 0 after the last),
    // repainted at once, and the clock set to its delay. Nothing happens while nobody can
    // see the view or it has fewer than two frames; a step that finds the view or its form
    // hidden or without a window stops the clock, and the first step that finds it visible
    // again leaves the frame on screen for its delay.
    void Step();

protected:
    void Paint(Canvas& canvas) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void HandleCreated() override;

private:
    // Composes the frame and brings the picture up to date; returns the rectangle of the
    // picture that changed (the whole picture for frame 0 or after a jump).
    RECT ComposeFrame(std::size_t index);
    // The DIB as the composer's target, with `back` wherever nothing is painted.
    GifSurface PictureSurface(COLORREF back);
    // Draws the changed part of the picture on screen at once, through the view's own DC.
    void DrawChanged(const RECT& changed);
    void UpdateClock();
    bool OnScreen() const;
    void SetUnseen(unsigned reason, bool on);
    // A notification of a state the system may confirm: its answer wins over the message's.
    void Notified(unsigned reason, SystemAnswer message, SystemAnswer system);
    // Someone sees the view: what the system does not confirm ends.
    void Seen();

    std::unique_ptr<GifFile> gif_;
    std::unique_ptr<GifComposer> composer_;
    DibBitmap picture_;
    MemoryDC pictureDC_; // keeps picture_ selected; declared after it, so it goes first
    std::size_t frame_ = 0;
    COLORREF pictureBack_ = 0; // the form's colour the picture was composed on
    std::uint64_t steps_ = 0;
    unsigned unseen_ = 0; // Unseen flags
    std::unique_ptr<SightNotifications> sight_;
    bool animate_ = false;
    bool autoSize_ = true;
    bool stretch_ = false;
    std::unique_ptr<FrameClock> clock_;
};

} // namespace plat
