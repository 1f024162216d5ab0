#include "animated/animated_renderer_win32.h"

#include "animated/countdown.h"
#include "animated/mask_region_win32.h"
#include "platform/error.h"
#include "platform/form/form.h"
#include "platform/image/bmp_reader.h"
#include "platform/win32/dpi.h"
#include "platform/win32/resource_stream.h"
#include "platform/win32/text.h"
#include "shell/opacity.h"
#include "shell/picture_scale.h"
#include "shell/placement.h"

namespace animated {

namespace {
LocalDateTime LocalNow() {
    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    LocalDateTime now;
    now.year = st.wYear;
    now.month = st.wMonth;
    now.day = st.wDay;
    now.hour = st.wHour;
    now.minute = st.wMinute;
    now.second = st.wSecond;
    now.millisecond = st.wMilliseconds;
    return now;
}
} // namespace

void AnimatedRenderer::CreateParams(shell::TfrmMain&, plat::CreateParams& params) {
    params.classStyle |= CS_DROPSHADOW;
}

void AnimatedRenderer::Created(shell::TfrmMain& form) {
    const plat::form::Component& root = form.Description();
    scale_ = NearestPictureSet(L"GIF", int(plat::WindowDpi(form.Handle())));
    // The sizes the form stores are those of the 100 % design; the placement of the show
    // sequence works with the stored height, so it takes the set's scale as well.
    form.SetBounds(form.Left(), form.Top(), shell::ScaleLength(form.Width(), scale_),
                   shell::ScaleLength(form.Height(), scale_));
    if (const auto* d = root.FindComponent("Gif")) BuildGif(form, *d);
    LoadSet(root, scale_);
    if (const auto* d = root.FindComponent("Timer")) BuildTimer(*d);
}

void AnimatedRenderer::LoadSet(const plat::form::Component& root, int scale) {
    const plat::form::Component* gifDescription = root.FindComponent("Gif");
    const plat::form::Component* maskDescription = root.FindComponent("Image1");
    if (scale == 100) {
        // The stored frame index is read before the image, while the view has no
        // frames: it has no effect, and playback starts at frame 0.
        if (gif_ && gifDescription)
            if (const auto* data = gifDescription->Find("Image.Data")) {
                const std::vector<std::uint8_t> bytes = plat::form::GifFromImageData(*data);
                gif_->SetImage(bytes.data(), bytes.size());
            }
        if (maskDescription)
            if (const auto* data = maskDescription->Find("Picture.Data")) {
                const std::vector<std::uint8_t> bmp = plat::form::BmpFromPictureData(*data);
                mask_ = plat::DecodeBmp(bmp.data(), bmp.size());
            }
    } else {
        if (gif_ && gifDescription) {
            plat::ResourceStream gif(plat::ScaledResourceName(L"GIF", scale));
            gif_->SetImage(gif.Memory(), gif.Size());
        }
        if (maskDescription) {
            plat::ResourceStream bmp(plat::ScaledResourceName(L"MASK", scale));
            mask_ = plat::DecodeBmp(bmp.Memory(), bmp.Size());
        }
    }
    scale_ = scale;
}

void AnimatedRenderer::BuildGif(shell::TfrmMain& form, const plat::form::Component& d) {
    gif_ = std::make_unique<plat::GifView>(form);
    gif_->SetBounds(shell::ScaleLength(int(d.Int("Left", 0)), scale_),
                    shell::ScaleLength(int(d.Int("Top", 0)), scale_),
                    shell::ScaleLength(int(d.Int("Width", 105)), scale_),
                    shell::ScaleLength(int(d.Int("Height", 105)), scale_));
    gif_->SetAutoSize(d.Bool("AutoSize", true));
    gif_->SetStretch(d.Bool("Stretch", false));
    gif_->SetAnimate(d.Bool("Animate", false));
    gif_->SetHint(plat::Widen(d.Text("Hint", "")));
    gif_->SetShowHint(d.Bool("ShowHint", false));
    gif_->SetPopupMenu(form.PopupMenuNamed(d.Text("PopupMenu", "")));
    if (auto handler = form.MouseDownNamed(d.Text("OnMouseDown", "")))
        gif_->OnMouseDown = [handler](plat::Control& sender, plat::MouseButton b, WPARAM k, int x, int y) {
            handler(&sender, b, k, x, y);
        };
    gif_->CreateHandle();
}

void AnimatedRenderer::BuildTimer(const plat::form::Component& d) {
    const std::string handler = d.Text("OnTimer", "");
    if (!handler.empty() && handler != "TimerTimer") throw plat::Error("Method " + handler + " not found");
    // Raises "Not enough timers available" when the system has no timer left.
    timer_ = std::make_unique<plat::Timer>();
    timer_->SetInterval(unsigned(d.Int("Interval", 1000)));
    timer_->SetEnabled(d.Bool("Enabled", true));
    if (!handler.empty()) timer_->OnTimer = [this](plat::Timer& sender) { TimerTimer(&sender); };
}

void AnimatedRenderer::BeforeLoadSettings(shell::TfrmMain& form) {
    if (gif_) form.SetWidth(gif_->Width());
    TimerTimer(nullptr);
}

void AnimatedRenderer::AfterLoadSettings(shell::TfrmMain& form) {
    if (gif_) {
        form.SetWidth(gif_->Width());
        form.SetHeight(gif_->Height());
    }
    SetOutline(form, true);
    outlined_ = true;
}

void AnimatedRenderer::SetOutline(shell::TfrmMain& form, bool redraw) {
    // Once set, the window system owns the region; a region it refused is deleted here.
    plat::UniqueRegion outline = MaskRegion(mask_);
    if (::SetWindowRgn(form.Handle(), outline.get(), redraw ? TRUE : FALSE)) outline.release();
    mask_ = plat::Bitmap(); // each outline is built once: its decoded mask is not needed again
}

void AnimatedRenderer::DpiChanged(shell::TfrmMain& form, int dpi, const shell::Rect& suggested) {
    const int scale = NearestPictureSet(L"GIF", dpi);
    const bool newSet = scale != scale_;
    if (newSet) LoadSet(form.Description(), scale);
    const int width = gif_ ? gif_->Width() : form.Width();
    const int height = gif_ ? gif_->Height() : form.Height();
    // The new set's outline first, so that the window never shows the new size with the
    // old outline; a region in the window's own coordinates stays right when it moves.
    if (newSet && outlined_) SetOutline(form, false);
    form.PlaceAtNewScale(suggested, width, height);
    if (newSet && outlined_) ::InvalidateRect(form.Handle(), nullptr, TRUE);
}

void AnimatedRenderer::ApplyLevel(shell::TfrmMain& form, int level) {
    if (!shell::BlendsAtLevel(level)) {
        form.SetAlphaBlend(false); // opaque, no longer layered; the value is kept
        return;
    }
    form.SetAlphaBlend(true);
    form.SetAlphaBlendValue(shell::BlendValueOfLevel(level));
}

void AnimatedRenderer::Destroying(shell::TfrmMain&) {
    timer_.reset();
    gif_.reset();
}

void AnimatedRenderer::TimerTimer(void*) {
    if (!gif_) return;
    // One reading of the clock: two could fall on either side of midnight.
    const CountdownHint hint = ComputeCountdownHint(clock_ ? clock_() : LocalNow());
    gif_->SetHint(plat::Widen(hint.text));
    // Once the holidays are over the hint stays off for the life of the process.
    if (hint.hideHint) gif_->SetShowHint(false);
}

} // namespace animated
