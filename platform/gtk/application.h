#pragma once
// The program's footing on GTK 3: opening the X display, its name and class, the error
// box, the path of its own executable, and the ends that come from outside (signals, the
// X server going away).
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

namespace plat::gtk {

// Opens the X display through GTK. The trees place their own windows, which only X11
// allows, so they run on X11 alone (through XWayland in a Wayland session); no variable
// of the environment is changed for it, so nothing leaks into programs a tree starts.
// Returns false, having printed one line on stderr, when there is no X display.
bool OpenDisplay(int& argc, char**& argv, std::string_view program, std::string_view className);

// One line on stderr, "<program>: <text>".
void PrintLine(std::string_view text);

// A modal box with the message, titled with the class name, an error icon and OK; it
// returns when the user has dismissed it.
void ShowErrorBox(GtkWindow* parent, const std::string& message);

// The path of the running executable. After the file was replaced (a package upgrade) the
// kernel reports the old path with " (deleted)" behind it: that suffix is dropped.
std::string ExecutablePath();
// What the kernel reports for /proc/self/exe, as ExecutablePath cleans it.
std::string CleanExecutablePath(std::string reported);

// The requests to end that arrive as signals: SIGTERM, SIGINT and SIGHUP call `handler`
// on the main loop with the signal's number.
void OnEndSignals(std::function<void(int signal)> handler);

// The X server went away (the session ended). GDK's own handler would end the process
// at once; instead `handler` runs, and must not touch GTK or GDK: the connection is gone.
// The process then ends with the status the handler returns.
void OnDisplayLost(std::function<int()> handler);

} // namespace plat::gtk
