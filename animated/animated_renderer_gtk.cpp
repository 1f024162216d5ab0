#include "animated/animated_renderer_gtk.h"

#include <glib-unix.h>
#include <malloc.h>

#include <csignal>

#include "animated/mask_runs.h"
#include "animated/outline_rects.h"
#include "platform/error.h"
#include "platform/form/form.h"
#include "platform/gtk/application.h"
#include "platform/gtk/resources.h"
#include "platform/image/bmp_reader.h"
#include "platform/image/gif_timing.h"
#include "shell/frm_main_gtk.h"
#include "shell/opacity.h"
#include "shell/picture_scale.h"

namespace animated {

namespace {

LocalDateTime LocalNow() {
    GDateTime* t = g_date_time_new_now_local();
    LocalDateTime now;
    now.year = g_date_time_get_year(t);
    now.month = g_date_time_get_month(t);
    now.day = g_date_time_get_day_of_month(t);
    now.hour = g_date_time_get_hour(t);
    now.minute = g_date_time_get_minute(t);
    now.second = g_date_time_get_second(t);
    now.millisecond = g_date_time_get_microsecond(t) / 1000;
    g_date_time_unref(t);
    return now;
}

// The form's colour from its description: the system's face colour, or a colour number
// as the description stores it (0x00BBGGRR).
void FormColour(const plat::form::Component& root, std::uint8_t bgra[4]) {
    const plat::form::Value* colour = root.Find("Color");
    if (!colour || colour->kind != plat::form::Value::Kind::Int) return;
    const auto value = std::uint32_t(colour->integer);
    bgra[0] = std::uint8_t(value >> 16);
    bgra[1] = std::uint8_t(value >> 8);
    bgra[2] = std::uint8_t(value);
}

} // namespace

AnimatedRenderer::~AnimatedRenderer() {
    StopClock();
    if (countdownTimer_) g_source_remove(countdownTimer_);
    if (reportSignal_) g_source_remove(reportSignal_);
    sight_.reset();
    composer_.reset();
}

void AnimatedRenderer::Created(shell::TfrmMain& form) {
    form_ = &form;
    const plat::form::Component& root = form.Description();
    FormColour(root, blank_);
    scale_ = NearestPictureSet("tree", "gif", form.Dpi(), true);
    // The sizes the form stores are those of the 100 % design; the placement of the show
    // sequence works with the stored height, so it takes the set's scale as well.
    form.SetBounds(form.Left(), form.Top(), shell::ScaleLength(form.Width(), scale_),
                   shell::ScaleLength(form.Height(), scale_));
    if (const auto* gif = root.FindComponent("Gif")) animate_ = gif->Bool("Animate", false);
    LoadSet(root, scale_);
    // The opacity the description gives, until a level is applied.
    if (root.Bool("AlphaBlend", false))
        form.Window().SetOpacity(std::uint8_t(root.Int("AlphaBlendValue", shell::kDescriptionBlendValue)));
    if (const auto* timer = root.FindComponent("Timer")) {
        const std::string handler = timer->Text("OnTimer", "");
        if (!handler.empty() && handler != "TimerTimer")
            throw plat::Error("Method " + handler + " not found");
        if (!handler.empty() && timer->Bool("Enabled", true))
            countdownTimer_ = g_timeout_add(guint(timer->Int("Interval", 1000)), CountdownTick, this);
    }
    // Any sign that someone sees the tree outweighs what the buses said.
    form.Window().OnSeen = [this] {
        if (sight_) sight_->Seen();
    };
    sight_ = std::make_unique<plat::gtk::SightWatcher>([this] { UpdateClock(); });
    if (!reportSignal_) reportSignal_ = g_unix_signal_add(SIGUSR1, Report, this);
}

plat::GifFile AnimatedRenderer::DecodeSet(const plat::form::Component& root, int scale,
                                          const plat::GifLimits& limits) {
    if (scale == 100) {
        const auto* gif = root.FindComponent("Gif");
        const auto* data = gif ? gif->Find("Image.Data") : nullptr;
        if (!data) throw plat::Error("The form holds no animation");
        const std::vector<std::uint8_t> bytes = plat::form::GifFromImageData(*data);
        return plat::DecodeGif(bytes.data(), bytes.size(), limits);
    }
    // Decoded straight from the bytes inside the program, without a copy of them.
    plat::gtk::Resource gif(plat::gtk::ScaledResourceName("tree", scale, "gif"));
    return plat::DecodeGif(gif.Data(), gif.Size(), limits);
}

void AnimatedRenderer::LoadSet(const plat::form::Component& root, int scale) {
    StopClock();
    composer_.reset();
    loop_.reset();
    // Frame 0 is all the first picture needs; the first step decodes the rest.
    plat::GifLimits first;
    first.pixelFrames = 1;
    gif_ = std::make_unique<plat::GifFile>(DecodeSet(root, scale, first));
    decodedAll_ = gif_->frames.size() < 2;
    if (scale == 100) {
        const auto* image = root.FindComponent("Image1");
        const auto* picture = image ? image->Find("Picture.Data") : nullptr;
        if (picture) {
            const std::vector<std::uint8_t> bmp = plat::form::BmpFromPictureData(*picture);
            mask_ = plat::DecodeBmp(bmp.data(), bmp.size());
        }
    } else {
        plat::gtk::Resource bmp(plat::gtk::ScaledResourceName("mask", scale, "bmp"));
        mask_ = plat::DecodeBmp(bmp.Data(), bmp.Size());
    }
    picture_ = std::make_unique<plat::gtk::WindowPicture>(gif_->screenWidth, gif_->screenHeight);
    surface_.pixels = picture_->Pixels();
    surface_.stride = picture_->Stride();
    for (int i = 0; i < 4; ++i)
        surface_.blank[i] = blank_[i];
    surface_.fourth = 255;
    composer_ = std::make_unique<plat::GifComposer>(*gif_, surface_);
    frame_ = 0;
    composer_->Compose(0);
    scale_ = scale;
    StartClock();
}

void AnimatedRenderer::BeforeLoadSettings(shell::TfrmMain& form) {
    form.SetWidth(GifWidth());
    TimerTimer(nullptr);
}

void AnimatedRenderer::AfterLoadSettings(shell::TfrmMain& form) {
    form.SetBounds(form.Left(), form.Top(), GifWidth(), GifHeight());
    SetOutline(form);
    outlined_ = true;
}

void AnimatedRenderer::SetOutline(shell::TfrmMain& form) {
    std::vector<plat::gtk::PixelRect> shape;
    for (const MaskRect& r : InsideRects(mask_))
        shape.push_back({r.left, r.top, r.right, r.bottom});
    form.Window().SetShape(std::move(shape));
    mask_ = plat::Bitmap(); // each outline is made once: its decoded mask is not needed again
}

void AnimatedRenderer::ApplyLevel(shell::TfrmMain& form, int level) {
    if (!shell::BlendsAtLevel(level))
        form.Window().SetOpacity(std::nullopt);
    else
        form.Window().SetOpacity(shell::BlendValueOfLevel(level));
}

void AnimatedRenderer::Draw(shell::TfrmMain&, cairo_t* cr, int scale) {
    if (!picture_) return;
    cairo_surface_t* surface = picture_->Surface();
    cairo_surface_mark_dirty(surface); // the steps write the pixels behind cairo's back
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
}

void AnimatedRenderer::DpiChanged(shell::TfrmMain& form, int dpi) {
    const int scale = NearestPictureSet("tree", "gif", dpi, true);
    if (scale == scale_) return;
    LoadSet(form.Description(), scale);
    if (outlined_) {
        form.Resize(GifWidth(), GifHeight());
        SetOutline(form);
    } else {
        mask_ = plat::Bitmap();
    }
    form.Window().QueueDraw();
}

void AnimatedRenderer::VisibilityChanged(shell::TfrmMain&, bool visible) {
    visible_ = visible;
    UpdateClock();
}

void AnimatedRenderer::Destroying(shell::TfrmMain& form) {
    StopClock();
    if (countdownTimer_) g_source_remove(countdownTimer_);
    countdownTimer_ = 0;
    if (reportSignal_) g_source_remove(reportSignal_);
    reportSignal_ = 0;
    form.Window().OnSeen = nullptr;
    sight_.reset();
    form_ = nullptr;
}

// While nobody can see the tree its clock is not set at all: no step, no paint, no wake-up.
// Started again, it leaves the frame on screen for the frame's whole delay.
void AnimatedRenderer::UpdateClock() {
    if (Seen())
        StartClock();
    else
        StopClock();
}

void AnimatedRenderer::StartClock() {
    if (stepTimer_ || !animate_ || !Seen() || !gif_ || gif_->frames.size() < 2) return;
    stepTimer_ = g_timeout_add(plat::GifFrameDelayMs(gif_->frames[frame_].delayCs), Step, this);
}

void AnimatedRenderer::StopClock() {
    if (stepTimer_) g_source_remove(stepTimer_);
    stepTimer_ = 0;
}

gboolean AnimatedRenderer::Step(gpointer self) {
    auto* r = static_cast<AnimatedRenderer*>(self);
    r->stepTimer_ = 0;
    r->frame_ = r->frame_ + 1 < r->gif_->frames.size() ? r->frame_ + 1 : 0;
    const plat::GifRect changed = r->NextPicture();
    ++r->steps_;
    if (r->form_) {
        // Only the changed part goes to the window, at once; GTK paints where it cannot.
        if (r->picture_->Put(r->form_->Window().Widget(), changed.left, changed.top, changed.right,
                             changed.bottom)) {
            r->drawn_ = r->picture_->Shared() ? "shared" : "sent";
        } else {
            r->form_->Window().QueueDraw();
            r->drawn_ = "painted";
        }
    }
    // The next delay counts from the end of this step.
    r->StartClock();
    return G_SOURCE_REMOVE;
}

// The first step decodes every frame and makes the loop of changes, rather than the start,
// so that the first frame shows sooner. The decoded frames go once the loop holds them.
plat::GifRect AnimatedRenderer::NextPicture() {
    if (!decodedAll_ && form_) {
        decodedAll_ = true;
        auto all = std::make_unique<plat::GifFile>(DecodeSet(form_->Description(), scale_, {}));
        loop_ = plat::GifDeltaLoop::Build(*all, surface_);
        composer_.reset();
        gif_ = std::move(all);
        if (loop_) {
            for (plat::GifFrame& f : gif_->frames) {
                std::vector<std::uint8_t>().swap(f.indices);
                plat::GifPalette().swap(f.localPalette);
            }
            // The frames were many small blocks amid the heap: give their pages back.
            malloc_trim(0);
        } else {
            composer_ = std::make_unique<plat::GifComposer>(*gif_, surface_);
        }
    }
    return loop_ ? loop_->Apply(frame_, surface_) : composer_->Compose(frame_);
}

std::string AnimatedRenderer::UnseenReasons() const {
    std::string reasons;
    auto add = [&reasons](bool on, const char* reason) {
        if (!on) return;
        if (!reasons.empty()) reasons += ',';
        reasons += reason;
    };
    if (form_) {
        plat::gtk::TreeWindow& w = form_->Window();
        add(!w.Mapped() || w.Iconified(), "hidden");
        add(w.Obscured(), "covered");
    } else {
        add(!visible_, "hidden");
    }
    add(sight_ && sight_->ScreenSaverActive(), "screensaver");
    add(sight_ && sight_->SessionLocked(), "locked");
    return reasons.empty() ? "none" : reasons;
}

gboolean AnimatedRenderer::Report(gpointer self) {
    auto* r = static_cast<AnimatedRenderer*>(self);
    plat::gtk::PrintLine("steps " + std::to_string(r->steps_) + " frame " + std::to_string(r->frame_) +
                         " unseen " + r->UnseenReasons() + " drawn " + r->drawn_);
    return G_SOURCE_CONTINUE;
}

gboolean AnimatedRenderer::CountdownTick(gpointer self) {
    static_cast<AnimatedRenderer*>(self)->TimerTimer(self);
    return G_SOURCE_CONTINUE;
}

void AnimatedRenderer::TimerTimer(void*) {
    if (!form_ || hintOff_) return;
    // One reading of the clock: two could fall on either side of midnight.
    const CountdownHint hint = ComputeCountdownHint(LocalNow());
    form_->Window().SetTooltip(hint.text);
    // Once the holidays are over the hint stays off for the life of the process.
    if (hint.hideHint) {
        form_->Window().SetShowTooltip(false);
        hintOff_ = true;
    }
}

} // namespace animated
