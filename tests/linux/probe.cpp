// x11probe: what the end-to-end tests of the native trees need to know about an X display and
// no stock tool tells in one call. Every subcommand prints one JSON value on stdout.
//
//   clients                 the managed windows (_NET_CLIENT_LIST): id, pid, WM_CLASS, the client's
//                           root position and size, its frame (the window manager's parent)
//   popups                  mapped override-redirect windows (menus, tooltips): id, type, pid, geometry
//   shape WINDOW [--rects]  bounding and input shape of WINDOW and the bounding shape of its frame:
//                           rectangle count, true area of their union, extents (and the rectangles)
//   owner SELECTION         the owner of a selection: _NET_WM_CM_S0 (a compositor runs),
//                           _XSETTINGS_S0 (an XSETTINGS manager runs), WM_S0 (a window manager runs)
//   close WINDOW            asks the window manager to close WINDOW (_NET_CLOSE_WINDOW)
//   wallpaper [IMAGE.ppm]   puts the test wallpaper (or a picture) on the root window and keeps
//                           it after exit
//   desktop LOG             the wallpaper, plus a desktop window under every other window that
//                           appends "press|release BUTTON X Y" to LOG for each click that
//                           reaches it; prints {"ready": ...} once mapped, runs until killed
//
// The wallpaper is 16-pixel blocks whose channels change independently, so that any pixel a
// tree leaves see-through can be told from its neighbours (wall_colour in harness.py).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

Display* dpy = nullptr;

int QuietErrors(Display*, XErrorEvent*) { return 0; }

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

Atom Intern(const char* name) { return XInternAtom(dpy, name, False); }

// The CARDINAL or WINDOW values of a 32-bit property (empty when missing).
std::vector<unsigned long> Longs(Window w, const char* name, Atom type) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(dpy, w, Intern(name), 0, 65536, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        auto* values = reinterpret_cast<unsigned long*>(data);
        out.assign(values, values + count);
    }
    if (data) XFree(data);
    return out;
}

std::string AtomName(Atom a) {
    if (a == None) return "";
    char* name = XGetAtomName(dpy, a);
    std::string s = name ? name : "";
    if (name) XFree(name);
    return s;
}

// The child of the root that holds w (w itself when it is one), and the root.
Window TopLevel(Window w) {
    Window root, parent, *children = nullptr;
    unsigned int n;
    for (;;) {
        if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return None;
        if (children) XFree(children);
        if (parent == root || parent == None) return w;
        w = parent;
    }
}

struct Geometry {
    int x = 0, y = 0;
    unsigned int width = 0, height = 0;
    bool ok = false;
};

Geometry RootGeometry(Window w) {
    Geometry g;
    Window root, child;
    int x, y;
    unsigned int border, depth;
    if (!XGetGeometry(dpy, w, &root, &x, &y, &g.width, &g.height, &border, &depth)) return g;
    if (!XTranslateCoordinates(dpy, w, root, 0, 0, &g.x, &g.y, &child)) return g;
    g.ok = true;
    return g;
}

std::string GeometryJson(const Geometry& g) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "\"x\": %d, \"y\": %d, \"width\": %u, \"height\": %u", g.x, g.y, g.width,
                  g.height);
    return buf;
}

bool Mapped(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}

int Clients() {
    Window root = DefaultRootWindow(dpy);
    std::string out = "[";
    for (unsigned long w : Longs(root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        XClassHint hint{};
        std::string name, cls;
        if (XGetClassHint(dpy, w, &hint)) {
            name = hint.res_name ? hint.res_name : "";
            cls = hint.res_class ? hint.res_class : "";
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        auto pid = Longs(w, "_NET_WM_PID", XA_CARDINAL);
        Geometry g = RootGeometry(w);
        if (!g.ok) continue; // gone while we looked
        Window frame = TopLevel(w);
        Geometry fg = RootGeometry(frame);
        if (out.size() > 1) out += ", ";
        out += "{\"id\": " + std::to_string(w) +
               ", \"pid\": " + (pid.empty() ? "null" : std::to_string(pid[0])) +
               ", \"name\": " + JsonString(name) + ", \"class\": " + JsonString(cls) + ", " +
               GeometryJson(g) + ", \"mapped\": " + (Mapped(w) ? "true" : "false") +
               ", \"frame\": {\"id\": " + std::to_string(frame) + ", " + GeometryJson(fg) + "}}";
    }
    std::printf("%s]\n", out.c_str());
    return 0;
}

int Popups() {
    Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 1;
    std::string out = "[";
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a) || !a.override_redirect || a.map_state != IsViewable)
            continue;
        auto types = Longs(children[i], "_NET_WM_WINDOW_TYPE", XA_ATOM);
        auto pid = Longs(children[i], "_NET_WM_PID", XA_CARDINAL);
        Geometry g = RootGeometry(children[i]);
        if (out.size() > 1) out += ", ";
        out += "{\"id\": " + std::to_string(children[i]) +
               ", \"type\": " + JsonString(types.empty() ? "" : AtomName(types[0])) +
               ", \"pid\": " + (pid.empty() ? "null" : std::to_string(pid[0])) + ", " + GeometryJson(g) + "}";
    }
    if (children) XFree(children);
    std::printf("%s]\n", out.c_str());
    return 0;
}

// Rectangle count, the area of their union, extents and (optionally) the rectangles of one shape.
std::string ShapeJson(Window w, int kind, bool with_rects) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, w, kind, &count, &ordering);
    long minx = 0, miny = 0, maxx = 0, maxy = 0;
    for (int i = 0; i < count; ++i) {
        long x0 = rects[i].x, y0 = rects[i].y, x1 = x0 + rects[i].width, y1 = y0 + rects[i].height;
        if (i == 0) {
            minx = x0, miny = y0, maxx = x1, maxy = y1;
        } else {
            minx = std::min(minx, x0), miny = std::min(miny, y0);
            maxx = std::max(maxx, x1), maxy = std::max(maxy, y1);
        }
    }
    // The union, counted on a grid of the extents: overlapping rectangles count once.
    long area = 0;
    if (count > 0) {
        long w = maxx - minx, h = maxy - miny;
        std::vector<unsigned char> grid(static_cast<size_t>(w * h), 0);
        for (int i = 0; i < count; ++i) {
            for (long y = rects[i].y - miny; y < rects[i].y + rects[i].height - miny; ++y) {
                unsigned char* row = grid.data() + y * w;
                std::fill(row + (rects[i].x - minx), row + (rects[i].x + rects[i].width - minx), 1);
            }
        }
        for (unsigned char c : grid)
            area += c;
    }
    std::string out = "{\"count\": " + std::to_string(count) + ", \"area\": " + std::to_string(area) +
                      ", \"extents\": [" + std::to_string(minx) + ", " + std::to_string(miny) + ", " +
                      std::to_string(maxx) + ", " + std::to_string(maxy) + "]";
    if (with_rects) {
        out += ", \"rects\": [";
        for (int i = 0; i < count; ++i) {
            if (i) out += ", ";
            out += "[" + std::to_string(rects[i].x) + ", " + std::to_string(rects[i].y) + ", " +
                   std::to_string(rects[i].width) + ", " + std::to_string(rects[i].height) + "]";
        }
        out += "]";
    }
    if (rects) XFree(rects);
    return out + "}";
}

int Shape(Window w, bool with_rects) {
    Bool bounding_shaped, clip_shaped;
    int xb, yb, xc, yc;
    unsigned int wb, hb, wc, hc;
    if (!XShapeQueryExtents(dpy, w, &bounding_shaped, &xb, &yb, &wb, &hb, &clip_shaped, &xc, &yc, &wc, &hc)) {
        std::printf("{\"error\": \"no such window\"}\n");
        return 1;
    }
    Window frame = TopLevel(w);
    Geometry g = RootGeometry(w), fg = RootGeometry(frame);
    std::printf(
        "{\"bounding_set\": %s, \"bounding\": %s, \"input\": %s,\n \"frame\": {\"id\": %lu, \"dx\": %d, "
        "\"dy\": "
        "%d, \"bounding\": %s}}\n",
        bounding_shaped ? "true" : "false", ShapeJson(w, ShapeBounding, with_rects).c_str(),
        ShapeJson(w, ShapeInput, with_rects).c_str(), frame, g.x - fg.x, g.y - fg.y,
        ShapeJson(frame, ShapeBounding, with_rects).c_str());
    return 0;
}

// The owner of a selection such as _NET_WM_CM_S0 (a compositing manager runs), _XSETTINGS_S0
// (an XSETTINGS manager runs) or WM_S0 (a window manager runs); 0 when nobody owns it.
int Owner(const char* selection) {
    Window owner = XGetSelectionOwner(dpy, Intern(selection));
    std::printf("{\"owner\": %lu}\n", owner);
    return 0;
}

int Close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = Intern("_NET_CLOSE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2; // from a pager: the window manager obeys at once
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
    std::printf("{\"sent\": %lu}\n", w);
    return 0;
}

// A binary PPM (P6, 8 bits) drawn from the top left of the pixmap; false when it cannot be read.
bool DrawPpm(Pixmap pixmap, GC gc, int width, int height, const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    int w = 0, h = 0, maxval = 0;
    const bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255 && w > 0 && h > 0 &&
                    std::fgetc(f) != EOF;
    std::vector<unsigned char> rgb(ok ? std::size_t(w) * std::size_t(h) * 3 : 0);
    const bool read = ok && std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    std::fclose(f);
    if (!read) return false;
    const int cw = std::min(w, width), ch = std::min(h, height);
    XImage* image = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)),
                                 DefaultDepth(dpy, DefaultScreen(dpy)), ZPixmap, 0, nullptr, cw, ch, 32, 0);
    image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * ch));
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const unsigned char* p = &rgb[(std::size_t(y) * w + x) * 3];
            XPutPixel(
                image, x, y,
                (static_cast<unsigned long>(p[0]) << 16) | (static_cast<unsigned long>(p[1]) << 8) | p[2]);
        }
    XPutImage(dpy, pixmap, gc, image, 0, 0, 0, 0, cw, ch);
    XDestroyImage(image);
    return true;
}

const char* wallpaper_image = nullptr; // a picture instead of the test pattern

Pixmap WallpaperPixmap(int width, int height) {
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    int depth = DefaultDepth(dpy, screen);
    Pixmap pixmap = XCreatePixmap(dpy, root, width, height, depth);
    GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    if (wallpaper_image && DrawPpm(pixmap, gc, width, height, wallpaper_image)) {
        XFreeGC(dpy, gc);
        return pixmap;
    }
    for (int by = 0; by * 16 < height; ++by) {
        for (int bx = 0; bx * 16 < width; ++bx) {
            unsigned long r = 40 + (bx * 37 + by * 11) % 180;
            unsigned long g = 40 + (by * 53 + bx * 7) % 180;
            unsigned long b = 40 + ((bx + by) * 29) % 180;
            XSetForeground(dpy, gc, (r << 16) | (g << 8) | b); // TrueColor, 24 bits
            XFillRectangle(dpy, pixmap, gc, bx * 16, by * 16, 16, 16);
        }
    }
    XFreeGC(dpy, gc);
    return pixmap;
}

// The root background, kept after we leave (RetainPermanent) and announced the way
// compositors look for it (_XROOTPMAP_ID, ESETROOT_PMAP_ID).
void SetRootWallpaper() {
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    Pixmap pixmap = WallpaperPixmap(DisplayWidth(dpy, screen), DisplayHeight(dpy, screen));
    XSetWindowBackgroundPixmap(dpy, root, pixmap);
    XClearWindow(dpy, root);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        XChangeProperty(dpy, root, Intern(name), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pixmap), 1);
    }
    XSetCloseDownMode(dpy, RetainPermanent);
    XSync(dpy, False);
}

volatile std::sig_atomic_t stop_desktop = 0;

int Desktop(const char* log_path) {
    SetRootWallpaper();
    XSetCloseDownMode(dpy, DestroyAll); // the desktop window goes with us; the root pixmap stays
    FILE* log = std::fopen(log_path, "a");
    if (!log) {
        std::printf("{\"error\": \"cannot open %s\"}\n", log_path);
        return 1;
    }
    int screen = DefaultScreen(dpy);
    int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
    Window root = RootWindow(dpy, screen);
    XSetWindowAttributes attrs{};
    attrs.background_pixmap = WallpaperPixmap(width, height);
    attrs.event_mask = ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    Window w = XCreateWindow(dpy, root, 0, 0, width, height, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixmap | CWEventMask, &attrs);
    Atom desktop_type = Intern("_NET_WM_WINDOW_TYPE_DESKTOP");
    XChangeProperty(dpy, w, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&desktop_type), 1);
    XClassHint hint{const_cast<char*>("x11probe"), const_cast<char*>("X11probe")};
    XSetClassHint(dpy, w, &hint);
    XStoreName(dpy, w, "x11probe desktop");
    XWMHints wm_hints{};
    wm_hints.flags = InputHint;
    wm_hints.input = False;
    XSetWMHints(dpy, w, &wm_hints);
    long pid = static_cast<long>(getpid());
    XChangeProperty(dpy, w, Intern("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    bool announced = false;
    std::signal(SIGTERM, [](int) { stop_desktop = 1; });
    int fd = ConnectionNumber(dpy);
    while (!stop_desktop) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == MapNotify && !announced) {
                std::printf("{\"ready\": %lu}\n", w);
                std::fflush(stdout);
                announced = true;
            } else if (e.type == ButtonPress || e.type == ButtonRelease) {
                std::fprintf(log, "%s %u %d %d\n", e.type == ButtonPress ? "press" : "release",
                             e.xbutton.button, e.xbutton.x_root, e.xbutton.y_root);
                std::fflush(log);
            }
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval tv{0, 200000};
        if (select(fd + 1, &fds, nullptr, nullptr, &tv) < 0 && !stop_desktop) continue;
    }
    std::fclose(log);
    return 0;
}

Window ParseWindow(const char* text) { return static_cast<Window>(std::strtoul(text, nullptr, 0)); }

int Usage() {
    std::fprintf(
        stderr,
        "usage: x11probe clients | popups | shape WINDOW [--rects] | owner SELECTION | close WINDOW |"
        " wallpaper | desktop LOG\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string command = argv[1];
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "x11probe: cannot open display '%s'\n", XDisplayName(nullptr));
        return 1;
    }
    // Windows come and go while we look: a window that vanished is skipped, not fatal.
    XSetErrorHandler(QuietErrors);
    int result;
    if (command == "clients") {
        result = Clients();
    } else if (command == "popups") {
        result = Popups();
    } else if (command == "shape" && argc >= 3) {
        result = Shape(ParseWindow(argv[2]), argc >= 4 && std::string(argv[3]) == "--rects");
    } else if (command == "owner" && argc >= 3) {
        result = Owner(argv[2]);
    } else if (command == "close" && argc >= 3) {
        result = Close(ParseWindow(argv[2]));
    } else if (command == "wallpaper") {
        if (argc >= 3) wallpaper_image = argv[2];
        SetRootWallpaper();
        std::printf("{\"wallpaper\": true}\n");
        result = 0;
    } else if (command == "desktop" && argc >= 3) {
        result = Desktop(argv[2]);
    } else {
        result = Usage();
    }
    XCloseDisplay(dpy);
    return result;
}
