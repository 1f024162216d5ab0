#include "platform/gtk/application.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include <X11/Xlib.h>

namespace plat::gtk {

namespace {

std::string& Program() {
    static std::string name;
    return name;
}

std::string& Class() {
    static std::string name;
    return name;
}

std::function<int()>& DisplayLostHandler() {
    static std::function<int()> handler;
    return handler;
}

// A tree starts at log-on through its autostart entry, and only so. GDK leaves the command
// line on its hidden client-leader window, where a session manager looks for old-style
// clients to start again at the next log-on: beside the autostart one, that would be a
// second tree. The leader keeps no command and no session id.
void ForgoSessionRestore() {
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* leader = display ? gdk_display_get_default_group(display) : nullptr;
    if (!leader) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const ::Window id = gdk_x11_window_get_xid(leader);
    XDeleteProperty(x, id, XInternAtom(x, "WM_COMMAND", False));
    XDeleteProperty(x, id, XInternAtom(x, "SM_CLIENT_ID", False));
}

int DisplayLost(Display*) {
    int status = 1;
    if (DisplayLostHandler()) status = DisplayLostHandler()();
    // Returning would let Xlib end the process with its own message.
    std::fflush(stderr);
    _exit(status);
}

} // namespace

bool OpenDisplay(int& argc, char**& argv, std::string_view program, std::string_view className) {
    Program() = std::string(program);
    Class() = std::string(className);
    // A tree started by another runs the kernel's link to the program, whose name would be
    // "exe" in every list of processes: it takes its own name.
    prctl(PR_SET_NAME, Program().c_str(), 0, 0, 0);
    g_set_prgname(Program().c_str());
    gdk_set_program_class(Class().c_str());
    gdk_set_allowed_backends("x11");
    // GDK probes GL at start, which maps a software GL driver of tens of megabytes into a
    // program that never draws with GL. GDK reads its GL switch once, while it starts:
    // set just for that, so that no program a tree starts inherits it.
    const bool glChosen = g_getenv("GDK_GL") != nullptr;
    if (!glChosen) g_setenv("GDK_GL", "disable", TRUE);
    const bool opened = gtk_init_check(&argc, &argv);
    if (!glChosen) g_unsetenv("GDK_GL");
    if (!opened) {
        const char* display = g_getenv("DISPLAY");
        const char* backend = g_getenv("GDK_BACKEND");
        if (backend && *backend && std::string_view(backend).find("x11") == std::string_view::npos &&
            std::string_view(backend) != "*")
            PrintLine(std::string("GDK_BACKEND=") + backend +
                      " leaves no X11 display; the tree needs X11 (XWayland in a Wayland session)");
        else if (display && *display)
            PrintLine(std::string("cannot open the X display \"") + display +
                      "\"; the tree needs X11 (XWayland in a Wayland session)");
        else
            PrintLine(
                "no X display (DISPLAY is not set); the tree needs X11 (XWayland in a Wayland session)");
        return false;
    }
    ForgoSessionRestore();
    return true;
}

void PrintLine(std::string_view text) {
    std::string line = Program();
    line += ": ";
    line += text;
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void ShowErrorBox(GtkWindow* parent, const std::string& message) {
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                            message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), Class().c_str());
    // The tree lies on every desktop and above other windows: so does its error.
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

std::string CleanExecutablePath(std::string reported) {
    static constexpr std::string_view kDeleted = " (deleted)";
    if (reported.size() > kDeleted.size() && reported.ends_with(kDeleted))
        reported.resize(reported.size() - kDeleted.size());
    return reported;
}

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (size_t(n) < buffer.size()) return CleanExecutablePath(std::string(buffer.data(), size_t(n)));
        buffer.resize(buffer.size() * 2);
    }
}

void OnEndSignals(std::function<void(int)> handler) {
    static std::function<void(int)> onSignal;
    onSignal = std::move(handler);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(
            signal,
            [](gpointer data) -> gboolean {
                if (onSignal) onSignal(GPOINTER_TO_INT(data));
                return G_SOURCE_CONTINUE;
            },
            GINT_TO_POINTER(signal));
}

void OnDisplayLost(std::function<int()> handler) {
    DisplayLostHandler() = std::move(handler);
    // Installed after the display is open, so that it replaces GDK's.
    XSetIOErrorHandler(DisplayLost);
}

} // namespace plat::gtk
