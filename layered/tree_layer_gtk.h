#pragma once
// Fernlight's tree on an X11 desktop. With a compositor the window has per-pixel alpha: it
// shows the premultiplied picture times one constant alpha per opacity level, cut to the
// pixels with any alpha. Without one nothing can be blended: the window is cut to the
// pixels at least half opaque and shows them opaque in their own (straight) colours, so
// that no dark rim of premultiplied edge pixels shows. It switches both ways while it runs.
#include <cairo.h>

#include <cstdint>

#include "platform/image/bitmap.h"
#include "shell/opacity.h"
#include "shell/renderer_gtk.h"

namespace layered {

class TreeLayer : public shell::Renderer {
public:
    ~TreeLayer() override;

    void Created(shell::TfrmMain& form) override;
    void ApplyLevel(shell::TfrmMain& form, int level) override;
    void Draw(shell::TfrmMain& form, cairo_t* cr, int scale) override;
    void CompositedChanged(shell::TfrmMain& form) override;
    void DpiChanged(shell::TfrmMain& form, int dpi) override;
    void Destroying(shell::TfrmMain& form) override;

private:
    // Decodes the picture of the set at `scale`.
    void LoadSet(int scale);
    // The window's visual, shape and picture for the compositor there is now.
    void Present(shell::TfrmMain& form);
    void FreeSurface();

    plat::Bitmap picture_; // straight colours and alpha, as decoded
    cairo_surface_t* surface_ = nullptr;
    bool surfaceBlended_ = false; // premultiplied with alpha, or opaque in straight colours
    // The window is first mapped after the settings have applied their level, so nothing
    // shows before it. Should the settings fail before that, the tree still shows at the
    // default level rather than as an invisible window nobody could reach.
    std::uint8_t layerAlpha_ = shell::LayerAlphaOfLevel(1);
    int scale_ = 100;
};

} // namespace layered
