#include "platform/gtk/window_picture.h"

#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace plat::gtk {

struct WindowPicture::X {
    GdkDisplay* display = nullptr; // held: the image and the GC belong to its connection
    Display* xdisplay = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    GC gc = nullptr;
    int depth = 0;
    GdkVisual* visual = nullptr; // of the window the GC was made for
};

namespace {

// Shared memory is only shared with a server on this machine: a server elsewhere would
// attach its own segment of the same number.
bool LocalConnection(Display* display) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return false;
    return peer.ss_family == AF_UNIX;
}

// The picture's pixels are B, G, R and a fourth byte in memory: a true-colour visual with
// 8-bit red, green and blue at the places of a little-endian 32-bit word.
bool SameLayout(GdkVisual* visual) {
    const int depth = gdk_visual_get_depth(visual);
    if (gdk_visual_get_visual_type(visual) != GDK_VISUAL_TRUE_COLOR || (depth != 24 && depth != 32))
        return false;
    guint32 red = 0, green = 0, blue = 0;
    gdk_visual_get_red_pixel_details(visual, &red, nullptr, nullptr);
    gdk_visual_get_green_pixel_details(visual, &green, nullptr, nullptr);
    gdk_visual_get_blue_pixel_details(visual, &blue, nullptr, nullptr);
    return red == 0xFF0000u && green == 0x00FF00u && blue == 0x0000FFu;
}

} // namespace

WindowPicture::WindowPicture(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {
    const std::size_t bytes = Stride() * std::size_t(height_);
    segment_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment_ >= 0) {
        void* at = shmat(segment_, nullptr, 0);
        // Marked for removal at once: the segment goes with the last process that lets go
        // of it, however this one ends. A server on this machine may still attach it.
        shmctl(segment_, IPC_RMID, nullptr);
        if (at == reinterpret_cast<void*>(-1))
            segment_ = -1;
        else
            pixels_ = static_cast<std::uint8_t*>(at);
    }
    if (!pixels_) {
        pixels_ = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
        if (!pixels_) throw std::bad_alloc();
    }
    surface_ =
        cairo_image_surface_create_for_data(pixels_, CAIRO_FORMAT_RGB24, width_, height_, int(Stride()));
}

WindowPicture::~WindowPicture() {
    if (x_) {
        if (!gdk_display_is_closed(x_->display)) {
            if (attached_) XShmDetach(x_->xdisplay, &x_->shm);
            if (x_->gc) XFreeGC(x_->xdisplay, x_->gc);
        }
        if (x_->image) {
            x_->image->data = nullptr; // the pixels are ours, not Xlib's
            XDestroyImage(x_->image);
        }
        g_object_unref(x_->display);
    }
    cairo_surface_destroy(surface_);
    if (segment_ >= 0)
        shmdt(pixels_);
    else
        std::free(pixels_);
}

bool WindowPicture::MakeX(GtkWidget* window) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    GdkVisual* visual = gdk_window_get_visual(gdk);
    if (!SameLayout(visual)) return false;
    auto x = std::make_unique<X>();
    x->display = GDK_DISPLAY(g_object_ref(gdk_window_get_display(gdk)));
    x->xdisplay = GDK_DISPLAY_XDISPLAY(x->display);
    x->depth = gdk_visual_get_depth(visual);
    x->visual = visual;
    Visual* xvisual = GDK_VISUAL_XVISUAL(visual);
    const auto width = unsigned(width_), height = unsigned(height_);
    // The server reads shared pixels as they lie in memory, in its own byte order.
    if (segment_ >= 0 && ImageByteOrder(x->xdisplay) == LSBFirst && LocalConnection(x->xdisplay) &&
        XShmQueryExtension(x->xdisplay)) {
        x->shm.shmid = segment_;
        x->shm.shmaddr = reinterpret_cast<char*>(pixels_);
        x->shm.readOnly = True;
        x->image = XShmCreateImage(x->xdisplay, xvisual, unsigned(x->depth), ZPixmap, x->shm.shmaddr, &x->shm,
                                   width, height);
        if (x->image && x->image->bits_per_pixel == 32 && std::size_t(x->image->bytes_per_line) == Stride()) {
            // A server in another namespace of the same machine cannot attach: it answers with
            // an error, which is caught here rather than ending the program.
            gdk_x11_display_error_trap_push(x->display);
            XShmAttach(x->xdisplay, &x->shm);
            XSync(x->xdisplay, False);
            attached_ = gdk_x11_display_error_trap_pop(x->display) == 0;
        }
        if (!attached_ && x->image) {
            x->image->data = nullptr;
            XDestroyImage(x->image);
            x->image = nullptr;
        }
    }
    if (!attached_) {
        x->image = XCreateImage(x->xdisplay, xvisual, unsigned(x->depth), ZPixmap, 0,
                                reinterpret_cast<char*>(pixels_), width, height, 32, int(Stride()));
        if (!x->image || x->image->bits_per_pixel != 32) {
            if (x->image) {
                x->image->data = nullptr;
                XDestroyImage(x->image);
            }
            g_object_unref(x->display);
            return false;
        }
        // Xlib reorders the bytes for a server of the other order.
        x->image->byte_order = LSBFirst;
    }
    x->gc = XCreateGC(x->xdisplay, gdk_x11_window_get_xid(gdk), 0, nullptr);
    x_ = std::move(x);
    return true;
}

bool WindowPicture::Put(GtkWidget* window, int left, int top, int right, int bottom) {
    if (unusable_) return false;
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return false;
    // A window made again may have another visual: the GC must be of its depth. The visual is
    // looked into only when it is not the one the GC was made for, not at every step.
    GdkVisual* visual = gdk_window_get_visual(gdk);
    if (x_ && visual != x_->visual &&
        (x_->display != gdk_window_get_display(gdk) || x_->depth != gdk_visual_get_depth(visual) ||
         !SameLayout(visual)))
        return false;
    if (!x_ && !MakeX(window)) {
        unusable_ = true;
        return false;
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    if (right <= left || bottom <= top) return true;
    const ::Window xid = gdk_x11_window_get_xid(gdk);
    const auto w = unsigned(right - left), h = unsigned(bottom - top);
    if (attached_)
        XShmPutImage(x_->xdisplay, xid, x_->gc, x_->image, left, top, left, top, w, h, False);
    else
        XPutImage(x_->xdisplay, xid, x_->gc, x_->image, left, top, left, top, w, h);
    return true;
}

} // namespace plat::gtk
