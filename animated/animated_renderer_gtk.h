#pragma once
// The renderer of the animated trees on an X11 desktop: the GIF composed frame by frame
// into an opaque picture, the window cut to the mask's outline, the whole window blended
// by the compositor at ten levels, and the countdown as the tree's tooltip. Everything it
// builds comes from the form description, so the three trees are one program.
//
// The frame clock runs on the main loop, only while the tree can be seen: not while its
// window is unmapped, iconified or wholly covered, nor while a screensaver or lock screen
// is active or the session is locked (plat::gtk::SightWatcher). Each frame stays for its
// delay counted from the end of the step that showed it, and a tree seen again keeps its
// frame for the whole delay before playback goes on.
//
// A step writes the next frame into the picture and puts only the part that changed
// straight onto the window (plat::gtk::WindowPicture), past GTK's paint cycle; exposes
// paint the same picture. Only frame 0 is decoded before it shows; the first step decodes
// the rest, composes the whole loop once and keeps only the pixels each frame changes
// (plat::GifDeltaLoop). The decoded frames go then, and each step writes just those pixels.
//
// SIGUSR1 asks for one line on stderr, for tools that watch a running tree from outside:
//   "<program>: steps N frame F unseen R drawn D"
// N: the steps that showed a next frame; F: the frame on screen; R: why nobody can see the
// tree now ("hidden", "covered", "screensaver", "locked", joined by commas) or "none";
// D: how the last step reached the screen ("shared": through memory shared with the X
// server, "sent": its pixels sent to the server, "painted": through GTK's paint cycle,
// "none": no step yet).
#include <cairo.h>
#include <glib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "animated/countdown.h"
#include "platform/form/form.h"
#include "platform/gtk/sight.h"
#include "platform/gtk/window_picture.h"
#include "platform/image/bitmap.h"
#include "platform/image/gif_composer.h"
#include "platform/image/gif_decoder.h"
#include "platform/image/gif_delta_loop.h"
#include "shell/renderer_gtk.h"

namespace animated {

class AnimatedRenderer : public shell::Renderer {
public:
    ~AnimatedRenderer() override;

    void Created(shell::TfrmMain& form) override;
    void BeforeLoadSettings(shell::TfrmMain& form) override;
    void AfterLoadSettings(shell::TfrmMain& form) override;
    void ApplyLevel(shell::TfrmMain& form, int level) override;
    void Draw(shell::TfrmMain& form, cairo_t* cr, int scale) override;
    void DpiChanged(shell::TfrmMain& form, int dpi) override;
    void VisibilityChanged(shell::TfrmMain& form, bool visible) override;
    void Destroying(shell::TfrmMain& form) override;

    // The countdown timer, and the first refresh of the show sequence (no sender): the
    // tooltip from one reading of the local clock.
    void TimerTimer(void* sender);

    // Why nobody can see the tree now, as the SIGUSR1 line names it ("none": it can be seen).
    std::string UnseenReasons() const;

private:
    // Decodes frame 0 and the mask of one set and shows the frame.
    void LoadSet(const plat::form::Component& root, int scale);
    static plat::GifFile DecodeSet(const plat::form::Component& root, int scale,
                                   const plat::GifLimits& limits);
    void SetOutline(shell::TfrmMain& form);
    int GifWidth() const { return gif_ ? gif_->screenWidth : 0; }
    int GifHeight() const { return gif_ ? gif_->screenHeight : 0; }
    bool Seen() const { return visible_ && !(sight_ && sight_->Away()); }
    // Starts the clock when the tree can be seen, stops it when it cannot.
    void UpdateClock();
    // Writes frame_ into the picture; returns the part that changed.
    plat::GifRect NextPicture();
    void StartClock();
    void StopClock();
    static gboolean Step(gpointer self);
    static gboolean CountdownTick(gpointer self);
    static gboolean Report(gpointer self);

    shell::TfrmMain* form_ = nullptr;
    std::unique_ptr<plat::GifFile> gif_;
    std::unique_ptr<plat::GifComposer> composer_; // until the loop of changes is made
    bool decodedAll_ = false;                     // every frame's pixels decoded (at the first step)
    std::optional<plat::GifDeltaLoop> loop_;
    plat::GifSurface surface_; // the picture's pixels as the composer and the loop see them
    std::unique_ptr<plat::gtk::WindowPicture> picture_;
    const char* drawn_ = "none"; // how the last step reached the screen
    plat::Bitmap mask_;          // the picture of "Image1", until the outline is made from it
    std::uint8_t blank_[4] = {240, 240, 240, 255}; // the form's colour, B, G, R
    bool animate_ = true;
    bool visible_ = false;
    bool outlined_ = false; // the show sequence has given the window its outline
    std::size_t frame_ = 0;
    std::uint64_t steps_ = 0;
    guint stepTimer_ = 0, countdownTimer_ = 0, reportSignal_ = 0;
    std::unique_ptr<plat::gtk::SightWatcher> sight_;
    int scale_ = 100;
    bool hintOff_ = false; // the holidays are over: no hint for the life of the process
};

} // namespace animated
