// The least GTK animation program: a picture of a tree's size that changes at a tree's frame
// period, in a window made as a tree's is, with the tree's opacity and outline. A timeout on
// the main loop, set again at the end of each step as the trees' frame clock is, shows the next
// frame; whatever a tree costs beyond this is its own.
//
// The frames come from a file of whole pictures (B, G, R, A bytes, rows top-down, width x height
// pixels each, one after the other: the GIF's frames as they look). At start, outside every
// step, each frame is cut down to the rectangle that differs from the frame before it; a step
// copies that rectangle into the one picture and puts it on screen. Without a file, a band of
// light moves down a plain picture, 8 frames.
//
// usage: least_animation [width height [period_ms [alpha]]] [options]
//                                       (default 190 x 225, 70 ms, opaque, at 100, 100)
//   alpha            the compositor blends the whole window at that alpha (_NET_WM_WINDOW_OPACITY)
//   --left X --top Y the window's place
//   --mask FILE      the outline of a tree's mask picture (pure white is outside) as both the
//                    bounding and the input shape
//   --frames FILE    the frames (above)
//   --draw HOW       how a step reaches the screen:
//       cairo        the picture is a cairo image surface painted in the draw handler, the
//                    whole window invalidated each step (GTK's own paint cycle)
//       cairo-rect   the same, only the changed rectangle invalidated
//       put          XPutImage of the changed rectangle straight to the window
//       shm          the same through shared memory (MIT-SHM): no pixels on the socket
//       pixmap       the picture lives in an X pixmap that is the window's background: XPutImage
//                    of the changed rectangle into it, then XClearArea of the rectangle
//       shm-pixmap   the same with the rectangle put through shared memory
//   --gl             let GDK probe GL at start (by default GL stays off, as in a tree that
//                    needs none)
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <fstream>

#include "floor_window.h"

namespace {

enum class Draw { Cairo, CairoRect, Put, Shm, Pixmap, ShmPixmap };

struct Patch {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // the frame's pixels inside the rectangle
};

Draw g_draw = Draw::Cairo;
int g_width = 190, g_height = 225;
guint g_period = 70;
std::vector<Patch> g_patches; // patch i turns frame i - 1 into frame i (patch 0: the last into the first)
size_t g_frame = 0;
std::uint32_t* g_pixels = nullptr; // the one picture, B, G, R, X
cairo_surface_t* g_surface = nullptr;
GtkWidget* g_window = nullptr;
floors::Runs g_outline;
int g_alpha = -1;

Display* g_display = nullptr;
::Window g_xid = 0;
GC g_gc = nullptr;
XImage* g_image = nullptr;
XShmSegmentInfo g_shm{};
Pixmap g_pixmap = 0;

bool UsesShm() { return g_draw == Draw::Shm || g_draw == Draw::ShmPixmap; }
bool UsesPixmap() { return g_draw == Draw::Pixmap || g_draw == Draw::ShmPixmap; }
bool UsesCairo() { return g_draw == Draw::Cairo || g_draw == Draw::CairoRect; }

std::vector<std::vector<std::uint32_t>> ReadFrames(const char* path) {
    std::vector<std::vector<std::uint32_t>> frames;
    std::ifstream in(path, std::ios::binary);
    const size_t count = size_t(g_width) * size_t(g_height);
    for (;;) {
        std::vector<std::uint32_t> frame(count);
        if (!in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(count * 4))) break;
        for (auto& p : frame)
            p |= 0xFF000000u;
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<std::vector<std::uint32_t>> BandFrames() {
    constexpr int kFrames = 8;
    std::vector<std::vector<std::uint32_t>> frames;
    for (int f = 0; f < kFrames; ++f) {
        std::vector<std::uint32_t> frame(size_t(g_width) * size_t(g_height), 0xFF185C30u);
        for (int y = f * 8; y < g_height; y += kFrames * 8)
            for (int row = y; row < y + 8 && row < g_height; ++row)
                for (int x = 0; x < g_width; ++x)
                    if ((x / 8 + row / 8) & 1) frame[size_t(row) * size_t(g_width) + size_t(x)] = 0xFFFFE080u;
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Each frame as the rectangle in which it differs from the frame before it.
void MakePatches(const std::vector<std::vector<std::uint32_t>>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& before = frames[(i + frames.size() - 1) % frames.size()];
        const auto& now = frames[i];
        int left = g_width, top = g_height, right = -1, bottom = -1;
        for (int y = 0; y < g_height; ++y)
            for (int x = 0; x < g_width; ++x) {
                const size_t at = size_t(y) * size_t(g_width) + size_t(x);
                if (before[at] == now[at]) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        Patch p;
        if (right >= 0) {
            p.x = left;
            p.y = top;
            p.width = right - left + 1;
            p.height = bottom - top + 1;
            for (int y = top; y <= bottom; ++y)
                p.pixels.insert(
                    p.pixels.end(), now.begin() + std::ptrdiff_t(size_t(y) * size_t(g_width) + size_t(left)),
                    now.begin() + std::ptrdiff_t(size_t(y) * size_t(g_width) + size_t(right) + 1));
        }
        g_patches.push_back(std::move(p));
    }
}

// The picture's memory: shared with the X server for the MIT-SHM ways, otherwise our own.
void MakePicture(const std::vector<std::uint32_t>& first) {
    const size_t bytes = size_t(g_width) * size_t(g_height) * 4;
    if (UsesShm()) {
        g_shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        g_shm.shmaddr = static_cast<char*>(shmat(g_shm.shmid, nullptr, 0));
        g_pixels = reinterpret_cast<std::uint32_t*>(g_shm.shmaddr);
    } else {
        g_pixels = static_cast<std::uint32_t*>(std::malloc(bytes));
    }
    std::memcpy(g_pixels, first.data(), bytes);
    g_surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(g_pixels),
                                                    CAIRO_FORMAT_RGB24, g_width, g_height, g_width * 4);
}

void PutRect(Drawable target, int x, int y, int width, int height) {
    if (UsesShm())
        XShmPutImage(g_display, target, g_gc, g_image, x, y, x, y, unsigned(width), unsigned(height), False);
    else
        XPutImage(g_display, target, g_gc, g_image, x, y, x, y, unsigned(width), unsigned(height));
}

// The X side of the ways that bypass GTK's paint cycle, once the window exists.
void PrepareX() {
    if (UsesCairo()) return;
    g_display = floors::XDisplayOf(g_window);
    g_xid = floors::XWindowOf(g_window);
    Visual* visual = GDK_VISUAL_XVISUAL(gtk_widget_get_visual(g_window));
    const int depth = gdk_visual_get_depth(gtk_widget_get_visual(g_window));
    g_gc = XCreateGC(g_display, g_xid, 0, nullptr);
    if (UsesShm() && !XShmQueryExtension(g_display)) {
        std::fputs("least_animation: the X server has no MIT-SHM\n", stderr);
        std::exit(2);
    }
    if (UsesShm()) {
        g_image = XShmCreateImage(g_display, visual, unsigned(depth), ZPixmap, nullptr, &g_shm,
                                  unsigned(g_width), unsigned(g_height));
        g_image->data = g_shm.shmaddr;
        g_shm.readOnly = False;
        XShmAttach(g_display, &g_shm);
        XSync(g_display, False);
        shmctl(g_shm.shmid, IPC_RMID, nullptr); // freed once both sides have let go
    } else {
        g_image =
            XCreateImage(g_display, visual, unsigned(depth), ZPixmap, 0, reinterpret_cast<char*>(g_pixels),
                         unsigned(g_width), unsigned(g_height), 32, g_width * 4);
    }
    if (UsesPixmap()) {
        g_pixmap = XCreatePixmap(g_display, g_xid, unsigned(g_width), unsigned(g_height), unsigned(depth));
        PutRect(g_pixmap, 0, 0, g_width, g_height);
        XSetWindowBackgroundPixmap(g_display, g_xid, g_pixmap);
        XClearWindow(g_display, g_xid);
    }
}

gboolean DrawWindow(GtkWidget*, cairo_t* cr, gpointer) {
    // With the picture as the window's background the X server repaints every exposed part.
    if (UsesPixmap()) return TRUE;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, g_surface, 0, 0);
    cairo_paint(cr);
    return TRUE;
}

gboolean Step(gpointer) {
    g_frame = (g_frame + 1) % g_patches.size();
    const Patch& p = g_patches[g_frame];
    for (int row = 0; row < p.height; ++row)
        std::memcpy(g_pixels + size_t(p.y + row) * size_t(g_width) + size_t(p.x),
                    p.pixels.data() + size_t(row) * size_t(p.width), size_t(p.width) * 4);
    if (p.width > 0) {
        switch (g_draw) {
        case Draw::Cairo:
            cairo_surface_mark_dirty_rectangle(g_surface, p.x, p.y, p.width, p.height);
            gtk_widget_queue_draw(g_window);
            break;
        case Draw::CairoRect:
            cairo_surface_mark_dirty_rectangle(g_surface, p.x, p.y, p.width, p.height);
            gtk_widget_queue_draw_area(g_window, p.x, p.y, p.width, p.height);
            break;
        // No flush of our own: GDK's event source flushes Xlib's buffer before the main loop
        // sleeps, in the same system calls that look for events.
        case Draw::Put:
        case Draw::Shm: PutRect(g_xid, p.x, p.y, p.width, p.height); break;
        case Draw::Pixmap:
        case Draw::ShmPixmap:
            PutRect(g_pixmap, p.x, p.y, p.width, p.height);
            XClearArea(g_display, g_xid, p.x, p.y, unsigned(p.width), unsigned(p.height), False);
            break;
        }
    }
    g_timeout_add(g_period, Step, nullptr); // the next delay counts from the end of this step
    return G_SOURCE_REMOVE;
}

void Realized(GtkWidget* window, gpointer) {
    floors::SetShape(window, g_outline);
    floors::SetOpacity(window, g_alpha);
}

gboolean Mapped(GtkWidget* window, GdkEvent*, gpointer) {
    floors::SetShape(window, g_outline);
    return FALSE;
}

} // namespace

int main(int argc, char** argv) {
    const floors::Arguments args(argc, argv, {"--left", "--top", "--mask", "--frames", "--draw"});
    if (args.Has("--gl")) {
        gtk_init(&argc, &argv);
    } else {
        // GDK reads GDK_GL once, when it opens the display.
        const bool had = g_getenv("GDK_GL") != nullptr;
        if (!had) g_setenv("GDK_GL", "disable", TRUE);
        gtk_init(&argc, &argv);
        if (!had) g_unsetenv("GDK_GL");
    }
    g_width = args.Number(0, 190);
    g_height = args.Number(1, 225);
    g_period = guint(args.Number(2, 70));
    g_alpha = args.Number(3, -1);
    if (const char* how = args.Value("--draw")) {
        const std::string h = how;
        if (h == "cairo")
            g_draw = Draw::Cairo;
        else if (h == "cairo-rect")
            g_draw = Draw::CairoRect;
        else if (h == "put")
            g_draw = Draw::Put;
        else if (h == "shm")
            g_draw = Draw::Shm;
        else if (h == "pixmap")
            g_draw = Draw::Pixmap;
        else if (h == "shm-pixmap")
            g_draw = Draw::ShmPixmap;
        else {
            std::fprintf(stderr, "least_animation: unknown --draw %s\n", how);
            return 2;
        }
    }
    if (const char* mask = args.Value("--mask")) {
        g_outline = floors::MaskRuns(mask);
        if (g_outline.empty()) {
            std::fprintf(stderr, "least_animation: cannot read the mask %s\n", mask);
            return 2;
        }
    }
    {
        const char* file = args.Value("--frames");
        auto frames = file ? ReadFrames(file) : BandFrames();
        if (frames.size() < 2) {
            std::fprintf(stderr, "least_animation: fewer than two frames of %d x %d in %s\n", g_width,
                         g_height, file);
            return 2;
        }
        MakePatches(frames);
        MakePicture(frames[0]);
    } // the whole frames are let go: the patches are all a step needs
    const char* left = args.Value("--left");
    const char* top = args.Value("--top");
    g_window = floors::TreeLikeWindow("least animation", left ? std::atoi(left) : 100,
                                      top ? std::atoi(top) : 100, g_width, g_height);
    // Ways that draw behind GTK's back paint nothing in the draw handler: an unbuffered window
    // keeps GDK from covering the X server's own repaint with an empty buffer.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (UsesPixmap()) gtk_widget_set_double_buffered(g_window, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(g_window, "draw", G_CALLBACK(DrawWindow), nullptr);
    g_signal_connect(g_window, "realize", G_CALLBACK(Realized), nullptr);
    g_signal_connect(g_window, "map-event", G_CALLBACK(Mapped), nullptr);
    gtk_widget_realize(g_window);
    PrepareX();
    gtk_widget_show(g_window);
    g_timeout_add(g_period, Step, nullptr);
    gtk_main();
    return 0;
}
