// A bare GTK window of a tree's size and nothing else: the floor for start-up time and
// memory. The window is made as a tree's is (undecorated, never focused, on every workspace,
// in no taskbar) and painted one colour.
//
// usage: bare_window [width height] [--left X --top Y] [--gl-off-at-init] [--report]
//                                                   (default 190 x 225 at 100, 100)
//   --gl-off-at-init  GDK_GL=disable only while GTK starts, the caller's value (or none) put
//                     back right after: GDK reads the variable once, when it opens the
//                     display, so GL stays off while the programs this one starts never see it
//   --report          once the window has been drawn, prints one JSON line and ends:
//                     {"gdk_gl": the variable now or null, "child_gdk_gl": what a child
//                     process sees or null, "llvm_mapped": whether a libLLVM is mapped,
//                     "gl": "available" or GDK's reason for refusing a GL context}
#include <glib.h>

#include <fstream>
#include <string>

#include "floor_window.h"

namespace {

bool g_report = false;
bool g_reported = false;

std::string JsonText(const char* s) {
    if (!s) return "null";
    std::string out = "\"";
    for (const char* p = s; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        if (static_cast<unsigned char>(*p) >= 0x20) out += *p;
    }
    return out + "\"";
}

bool LlvmMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libLLVM") != std::string::npos) return true;
    return false;
}

// What a program started by this one finds in its environment.
std::string ChildGdkGl() {
    gchar* out = nullptr;
    const gchar* argv[] = {"/usr/bin/env", nullptr};
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                      nullptr, nullptr, nullptr))
        return "\"(env did not run)\"";
    std::string value = "null";
    gchar** lines = g_strsplit(out, "\n", -1);
    for (gchar** l = lines; *l; ++l)
        if (g_str_has_prefix(*l, "GDK_GL=")) value = JsonText(*l + 7);
    g_strfreev(lines);
    g_free(out);
    return value;
}

void Report(GtkWidget* window) {
    const bool llvm = LlvmMapped(); // before any GL context is asked for
    std::string gl = "\"available\"";
    GError* error = nullptr;
    GdkGLContext* context = gdk_window_create_gl_context(gtk_widget_get_window(window), &error);
    if (context && !gdk_gl_context_realize(context, &error)) g_clear_object(&context);
    if (!context) gl = JsonText(error ? error->message : "refused");
    if (error) g_error_free(error);
    if (context) g_object_unref(context);
    std::printf("{\"gdk_gl\": %s, \"child_gdk_gl\": %s, \"llvm_mapped\": %s, \"gl\": %s}\n",
                JsonText(g_getenv("GDK_GL")).c_str(), ChildGdkGl().c_str(), llvm ? "true" : "false",
                gl.c_str());
    std::fflush(stdout);
    gtk_main_quit();
}

gboolean Draw(GtkWidget* window, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 24 / 255.0, 92 / 255.0, 48 / 255.0);
    cairo_paint(cr);
    if (g_report && !g_reported) {
        g_reported = true;
        g_idle_add(
            [](gpointer w) -> gboolean {
                Report(static_cast<GtkWidget*>(w));
                return G_SOURCE_REMOVE;
            },
            window);
    }
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    const floors::Arguments args(argc, argv, {"--left", "--top"});
    g_report = args.Has("--report");
    if (args.Has("--gl-off-at-init")) {
        const gchar* before = g_getenv("GDK_GL");
        const std::string kept = before ? before : "";
        g_setenv("GDK_GL", "disable", TRUE);
        gtk_init(&argc, &argv);
        if (before)
            g_setenv("GDK_GL", kept.c_str(), TRUE);
        else
            g_unsetenv("GDK_GL");
    } else {
        gtk_init(&argc, &argv);
    }
    const int width = args.Number(0, 190), height = args.Number(1, 225);
    const char* left = args.Value("--left");
    const char* top = args.Value("--top");
    GtkWidget* window = floors::TreeLikeWindow("bare window", left ? std::atoi(left) : 100,
                                               top ? std::atoi(top) : 100, width, height);
    g_signal_connect(window, "draw", G_CALLBACK(Draw), nullptr);
    gtk_widget_show(window);
    gtk_main();
    return 0;
}
