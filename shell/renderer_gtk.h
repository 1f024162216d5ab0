#pragma once
// The seam between the shell and what draws the tree, in the native Linux programs. The
// shell owns this interface and calls it at fixed points of the form's life; each program
// binds one renderer, and the shell never knows which.
//
// Show sequence as the shell runs it:
//   BeforeLoadSettings, LoadSettings (which applies the stored level through ApplyLevel),
//   AfterLoadSettings, then the window is shown.
#include <cairo.h>

namespace shell {

class TfrmMain;

class Renderer {
public:
    virtual ~Renderer() = default;

    // The form and its window exist, not yet shown: take the pictures of the current scale
    // and the size the placement is to work with.
    virtual void Created(TfrmMain& form) {}
    virtual void BeforeLoadSettings(TfrmMain& form) {}
    virtual void AfterLoadSettings(TfrmMain& form) {}
    // Opacity level 0 ... 9, applied at once (the Transparent items and LoadSettings).
    virtual void ApplyLevel(TfrmMain& form, int level) = 0;
    // Draws the window; `scale` is GDK's scale, so that the picture maps one to one onto
    // the screen's pixels.
    virtual void Draw(TfrmMain& form, cairo_t* cr, int scale) = 0;
    // A compositor started or stopped.
    virtual void CompositedChanged(TfrmMain& form) {}
    // The display's DPI changed: the renderer may switch to another set of pictures, and
    // then gives the form its new size (TfrmMain::Resize).
    virtual void DpiChanged(TfrmMain& form, int dpi) {}
    // The window became visible or stopped being visible.
    virtual void VisibilityChanged(TfrmMain& form, bool visible) {}
    // The form is being destroyed: release what the renderer holds.
    virtual void Destroying(TfrmMain& form) {}

protected:
    // The scale (per cent) of the picture set nearest to the DPI among those the program
    // carries as "<prefix>-<scale>.<extension>" (and 100 as "<prefix>.<extension>", or
    // always when `has100` says the set at 100 lives elsewhere).
    static int NearestPictureSet(const char* prefix, const char* extension, int dpi, bool has100 = false);
};

} // namespace shell
