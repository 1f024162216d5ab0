#pragma once
// What the GTK floors share: the window a tree lies in (undecorated, never focused, on every
// workspace, in no taskbar or pager, at a fixed size and place), the outline read from a tree's
// mask picture and set as both the bounding and the input shape, and the compositor's opacity
// of the whole window. Plain GTK 3 and Xlib, nothing of the trees' own code.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace floors {

// The shape of a window: one rectangle per run of inside pixels in a row.
using Runs = std::vector<XRectangle>;

inline std::uint32_t Little(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The runs of a mask picture (an uncompressed BMP of 1, 4, 8, 24 or 32 bits a pixel): every
// pixel that is not pure white is inside. Empty when the file cannot be read.
inline Runs MaskRuns(const char* path) {
    Runs runs;
    FILE* f = std::fopen(path, "rb");
    if (!f) return runs;
    std::vector<std::uint8_t> b;
    std::uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return runs;
    const std::uint32_t offset = Little(&b[10], 4), header = Little(&b[14], 4);
    const int width = int(Little(&b[18], 4));
    const int rawHeight = int(Little(&b[22], 4));
    const int bits = int(Little(&b[28], 2));
    const std::uint32_t compression = Little(&b[30], 4);
    if (width <= 0 || rawHeight == 0 || (compression != 0 && compression != 3)) return runs;
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    const size_t stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
    const size_t palette = 14 + size_t(header);
    if (offset + stride * size_t(height) > b.size()) return runs;
    auto white = [&](int x, const std::uint8_t* row) {
        if (bits >= 24) {
            const std::uint8_t* p = row + size_t(x) * size_t(bits / 8);
            return p[0] == 255 && p[1] == 255 && p[2] == 255;
        }
        const int perByte = 8 / bits;
        const int index = (row[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & ((1 << bits) - 1);
        const size_t at = palette + size_t(index) * 4;
        return at + 2 < b.size() && b[at] == 255 && b[at + 1] == 255 && b[at + 2] == 255;
    };
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = &b[offset + stride * size_t(topDown ? y : height - 1 - y)];
        for (int x = 0; x < width;) {
            while (x < width && white(x, row))
                ++x;
            const int start = x;
            while (x < width && !white(x, row))
                ++x;
            if (x > start) runs.push_back(XRectangle{short(start), short(y), (unsigned short)(x - start), 1});
        }
    }
    return runs;
}

inline Display* XDisplayOf(GtkWidget* window) { return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(window)); }

inline ::Window XWindowOf(GtkWidget* window) { return gdk_x11_window_get_xid(gtk_widget_get_window(window)); }

// Both shapes: the window draws and takes input only inside the outline.
inline void SetShape(GtkWidget* window, const Runs& runs) {
    if (runs.empty() || !gtk_widget_get_window(window)) return;
    for (int kind : {ShapeBounding, ShapeInput})
        XShapeCombineRectangles(XDisplayOf(window), XWindowOf(window), kind, 0, 0,
                                const_cast<XRectangle*>(runs.data()), int(runs.size()), ShapeSet, YXBanded);
}

// The compositor's alpha of the whole window, 0 ... 255 (negative: opaque, no property).
inline void SetOpacity(GtkWidget* window, int alpha) {
    if (alpha < 0 || !gtk_widget_get_window(window)) return;
    const long value = long(0x01010101ul * unsigned(alpha));
    XChangeProperty(XDisplayOf(window), XWindowOf(window),
                    XInternAtom(XDisplayOf(window), "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
}

// The window of a tree: its size and place, undecorated, never focused, on every
// workspace, in no taskbar or pager, painted by the program alone, in the system visual.
inline GtkWidget* TreeLikeWindow(const char* title, int left, int top, int width, int height) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(window);
    gtk_window_set_title(w, title);
    gtk_window_set_decorated(w, FALSE);
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
    gtk_window_set_accept_focus(w, FALSE);
    gtk_window_set_focus_on_map(w, FALSE);
    gtk_window_stick(w);
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_STRUCTURE_MASK);
    gtk_widget_set_visual(window, gdk_screen_get_system_visual(gtk_widget_get_screen(window)));
    GdkGeometry hints{};
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    gtk_window_set_geometry_hints(w, nullptr, &hints,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE | GDK_HINT_USER_POS));
    gtk_window_resize(w, width, height);
    gtk_window_move(w, left, top);
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_main_quit), nullptr);
    return window;
}

// The numbers among the arguments, in order; the options with a value are taken out first.
struct Arguments {
    std::vector<int> numbers;
    std::vector<std::string> flags;
    std::vector<std::pair<std::string, std::string>> values;

    Arguments(int argc, char** argv, std::initializer_list<const char*> withValue) {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            bool takes = false;
            for (const char* name : withValue)
                takes = takes || a == name;
            if (takes && i + 1 < argc)
                values.emplace_back(a, argv[++i]);
            else if (a.rfind("--", 0) == 0)
                flags.push_back(a);
            else
                numbers.push_back(std::atoi(a.c_str()));
        }
    }
    bool Has(const char* flag) const {
        for (const auto& f : flags)
            if (f == flag) return true;
        return false;
    }
    const char* Value(const char* name) const {
        for (const auto& [k, v] : values)
            if (k == name) return v.c_str();
        return nullptr;
    }
    int Number(size_t i, int fallback) const { return i < numbers.size() ? numbers[i] : fallback; }
};

} // namespace floors
