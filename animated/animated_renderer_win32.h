#pragma once
// The renderer of the animated trees: the view "Gif" playing the tree, the mask of
// "Image1" that cuts the window to the tree's outline, whole-window alpha blending at
// ten levels, the drop shadow, and the countdown hint refreshed by "Timer". Everything
// it builds comes from the form description, so the three trees are one program.
#include <windows.h>

#include <functional>
#include <memory>

#include "animated/countdown.h"
#include "platform/image/bitmap.h"
#include "platform/win32/gif_view.h"
#include "platform/win32/timer.h"
#include "shell/frm_main_win32.h"
#include "shell/renderer.h"

namespace animated {

class AnimatedRenderer : public shell::Renderer {
public:
    void CreateParams(shell::TfrmMain& form, plat::CreateParams& params) override;
    void Created(shell::TfrmMain& form) override;
    void BeforeLoadSettings(shell::TfrmMain& form) override;
    void AfterLoadSettings(shell::TfrmMain& form) override;
    void ApplyLevel(shell::TfrmMain& form, int level) override;
    void DpiChanged(shell::TfrmMain& form, int dpi, const shell::Rect& suggested) override;
    void Destroying(shell::TfrmMain& form) override;

    // OnTimer of "Timer", and the first refresh of the show sequence (no sender):
    // the hint of "Gif" from one reading of the local clock.
    void TimerTimer(void* sender);
    // The clock the hint reads: the local time unless a test sets another.
    using Clock = std::function<LocalDateTime()>;
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    plat::GifView* Gif() const { return gif_.get(); }
    // The decoded mask; empty once the show sequence has made the outline from it.
    const plat::Bitmap& Mask() const { return mask_; }
    plat::Timer* Timer() const { return timer_.get(); }
    // The scale of the picture set shown, in per cent: 100 for the one in the form
    // description, otherwise that of the resources "GIF<scale>" and "MASK<scale>".
    int Scale() const { return scale_; }

private:
    void BuildGif(shell::TfrmMain& form, const plat::form::Component& d);
    void BuildTimer(const plat::form::Component& d);
    // Decodes the animation and the mask of one set, and only those.
    void LoadSet(const plat::form::Component& root, int scale);
    // Gives the window the outline of the decoded mask, then lets the mask go.
    void SetOutline(shell::TfrmMain& form, bool redraw);

    std::unique_ptr<plat::GifView> gif_;
    plat::Bitmap mask_; // the picture of "Image1", until the outline is made from it
    std::unique_ptr<plat::Timer> timer_;
    int scale_ = 100;
    bool outlined_ = false; // the show sequence has given the window its outline
    Clock clock_;
};

} // namespace animated
