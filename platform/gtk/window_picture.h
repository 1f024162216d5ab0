#pragma once
// A picture of 32-bit pixels (B, G, R and a fourth byte, rows top-down) that can go
// straight onto an X window, past GTK's paint cycle: a changed rectangle is put with one
// request and no wake-up of GDK's frame clock. Where the X server shares memory with us
// (MIT-SHM) the picture lives in a shared segment and no pixel crosses the socket;
// elsewhere (a remote display, no SysV shared memory) the rectangle is sent with XPutImage.
//
// The same pixels also paint the window when it is exposed, through Surface().
#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat::gtk {

class WindowPicture {
public:
    WindowPicture(int width, int height);
    ~WindowPicture();
    WindowPicture(const WindowPicture&) = delete;
    WindowPicture& operator=(const WindowPicture&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint8_t* Pixels() const { return pixels_; }
    std::size_t Stride() const { return std::size_t(width_) * 4; }
    // A cairo image surface (RGB24) over the same pixels, for painting on expose.
    cairo_surface_t* Surface() const { return surface_; }

    // Puts the rectangle of the picture onto the window, one to one in the window's pixels
    // (also at a GDK scale of 2). Nothing is flushed: GDK's main loop flushes before it
    // sleeps. False when the window cannot take it this way (not realized, or a visual of
    // another pixel layout): the caller then asks GTK to paint.
    bool Put(GtkWidget* window, int left, int top, int right, int bottom);
    // Whether the pixels are shared with the X server (after the first Put).
    bool Shared() const { return attached_; }

private:
    struct X; // the X side: image, segment, GC, made at the first Put
    bool MakeX(GtkWidget* window);

    int width_ = 0, height_ = 0;
    std::uint8_t* pixels_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
    int segment_ = -1; // the SysV segment the pixels live in; -1: plain memory
    bool attached_ = false;
    bool unusable_ = false; // the window's pixel layout is not the picture's: GTK paints
    std::unique_ptr<X> x_;
};

} // namespace plat::gtk
