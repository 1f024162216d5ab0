/*
 * Keeps the decoded tree picture and a cairo surface built from it, and redraws through the form's
 * window. Created loads the picture set nearest the form's DPI, sizes the form to it and calls
 * Present. Present rebuilds the surface only when there is none or the compositor state changed,
 * and it always resets the window's visual and shape. Draw paints that surface with the current
 * level's alpha. LoadSet frees the surface, so a new picture is always copied in by the next
 * Present.
 */
#include "layered/tree_layer_gtk.h"

#include <cstring>
#include <vector>

#include "layered/alpha_shape.h"
#include "layered/premultiply.h"
#include "platform/gtk/resources.h"
#include "platform/image/png_decoder.h"
#include "shell/frm_main_gtk.h"
#include "shell/opacity.h"

namespace layered {

namespace {
constexpr std::uint8_t kHalfOpaque = 128;
} // namespace

TreeLayer::~TreeLayer() { FreeSurface(); }

void TreeLayer::FreeSurface() {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
}

void TreeLayer::LoadSet(int scale) {
    plat::gtk::Resource png(plat::gtk::ScaledResourceName("tree", scale, "png"));
    picture_ = plat::DecodePng(png.Data(), png.Size()).bitmap;
    scale_ = scale;
    FreeSurface();
}

void TreeLayer::Created(shell::TfrmMain& form) {
    LoadSet(NearestPictureSet("tree", "png", form.Dpi()));
    form.SetBounds(form.Left(), form.Top(), picture_.width, picture_.height);
    Present(form);
}

void TreeLayer::Present(shell::TfrmMain& form) {
    const bool blended = form.Composited();
    form.Window().SetTranslucent(blended);
    // A change of level alone keeps the surface; only a new picture or a switch of compositor
    // rebuilds it.
    if (!surface_ || surfaceBlended_ != blended) {
        FreeSurface();
        surface_ = cairo_image_surface_create(blended ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                              picture_.width, picture_.height);
        unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        // Both formats keep a pixel as B, G, R and a fourth byte in memory, as the bitmap does.
        for (int y = 0; y < picture_.height; ++y) {
            std::uint8_t* row = data + std::size_t(y) * std::size_t(stride);
            std::memcpy(row, picture_.Row(y), picture_.Stride());
            // Cairo's ARGB32 expects premultiplied colour, while RGB24 ignores the fourth byte, so
            // only the blended surface is converted.
            if (blended) PremultiplyAlphaRow(row, picture_.width);
        }
        cairo_surface_mark_dirty(surface_);
        surfaceBlended_ = blended;
    }
    std::vector<plat::gtk::PixelRect> shape;
    // Threshold 1 keeps every pixel with any alpha; 128 keeps only those at least half opaque.
    for (const AlphaRun& r : AlphaRuns(picture_, blended ? 1 : kHalfOpaque))
        shape.push_back({r.left, r.top, r.right, r.bottom});
    form.Window().SetShape(std::move(shape));
    form.Window().QueueDraw();
}

void TreeLayer::ApplyLevel(shell::TfrmMain& form, int level) {
    // An out-of-range level leaves the previous alpha in place.
    if (level < 0 || level >= shell::kLevels) return;
    layerAlpha_ = shell::LayerAlphaOfLevel(level);
    form.Window().QueueDraw();
}

void TreeLayer::Draw(shell::TfrmMain&, cairo_t* cr, int scale) {
    if (!surface_) return;
    cairo_surface_set_device_scale(surface_, scale, scale);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (!surfaceBlended_) {
        cairo_set_source_surface(cr, surface_, 0, 0);
        cairo_paint(cr);
        return;
    }
    // SOURCE with transparent black first clears the whole window, so the previous frame does not
    // show through where the picture is transparent.
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, surface_, 0, 0);
    // layerAlpha_ 230, for instance, paints at about 0.902 opacity.
    cairo_paint_with_alpha(cr, layerAlpha_ / 255.0);
}

void TreeLayer::CompositedChanged(shell::TfrmMain& form) { Present(form); }

void TreeLayer::DpiChanged(shell::TfrmMain& form, int dpi) {
    const int scale = NearestPictureSet("tree", "png", dpi);
    // The same set keeps the picture, the surface and the window size.
    if (scale == scale_) return;
    LoadSet(scale);
    form.Resize(picture_.width, picture_.height);
    Present(form);
}

void TreeLayer::Destroying(shell::TfrmMain&) { FreeSurface(); }

} // namespace layered
