// first_frame: how long a program takes from its start to its first frame on screen, seen
// by an X client as a user would see it. It listens for windows mapped on the root, starts the
// program (in a session of its own), and once a window has been mapped reads the screen every
// few milliseconds until the expected pixels show.
//
// usage: first_frame [--timeout S] [--tolerance N] [--share F] POINTS -- PROGRAM [ARGS...]
//   POINTS   a file of lines "x y r g b": root pixels and the colour each must show (a picture
//            blended with whatever lies under it, worked out by the caller)
//   --tolerance N   largest difference per channel that still matches (default 6)
//   --share F       the share of the points that must match (default 0.9)
// Prints one JSON line once the frame shows: {"pid": the program's process, "map_ms": start to
// the first window mapped, "frame_ms": start to the frame on screen, "cpu_ms": CPU time the
// program's process had used by then}. The program goes on running; first_frame ends with it
// and passes on its exit status (128 + the signal's number when a signal ended it). On a
// timeout it prints {"error": ..., "seen": the colours at the first points} and ends the
// program.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Point {
    int x, y, r, g, b;
};

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The CPU time of every thread the process has now, from the scheduler's own count.
double CpuMs(pid_t pid) {
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(tasks + "/" + e->d_name + "/schedstat");
        double ns = 0;
        if (f >> ns) total += ns / 1e6;
    }
    closedir(dir);
    return total;
}

int Usage() {
    std::fputs("usage: first_frame [--timeout S] [--tolerance N] [--share F] POINTS -- PROGRAM [ARGS...]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    double timeout = 60, share = 0.9;
    int tolerance = 6, i = 1;
    const char* pointsFile = nullptr;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeout = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--tolerance") && i + 1 < argc)
            tolerance = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--share") && i + 1 < argc)
            share = std::atof(argv[++i]);
        else
            pointsFile = argv[i];
    }
    if (!pointsFile || i + 1 >= argc) return Usage();
    char** command = argv + i + 1;

    std::vector<Point> points;
    std::ifstream in(pointsFile);
    for (Point p; in >> p.x >> p.y >> p.r >> p.g >> p.b;)
        points.push_back(p);
    if (points.empty()) {
        std::fprintf(stderr, "first_frame: no points in %s\n", pointsFile);
        return 2;
    }
    int left = points[0].x, top = points[0].y, right = left, bottom = top;
    for (const Point& p : points) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fputs("first_frame: cannot open the X display\n", stderr);
        return 2;
    }
    const ::Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const double start = NowMs();
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        execvp(command[0], command);
        std::perror("first_frame: exec");
        _exit(127);
    }

    double mapped = -1, shown = -1, cpu = -1;
    std::vector<unsigned long> seen(std::min<size_t>(points.size(), 4));
    const int fd = ConnectionNumber(dpy);
    while (shown < 0) {
        const double now = NowMs();
        if (now - start > timeout * 1e3) break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::printf("{\"error\": \"the program ended before its frame showed\", \"status\": %d}\n",
                        status);
            return 1;
        }
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == MapNotify && mapped < 0) mapped = NowMs() - start;
        }
        if (mapped < 0) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 5);
            continue;
        }
        XImage* image = XGetImage(dpy, root, left, top, unsigned(right - left + 1),
                                  unsigned(bottom - top + 1), AllPlanes, ZPixmap);
        if (image) {
            size_t matched = 0;
            for (size_t k = 0; k < points.size(); ++k) {
                const Point& p = points[k];
                const unsigned long px = XGetPixel(image, p.x - left, p.y - top);
                if (k < seen.size()) seen[k] = px;
                const int r = int((px >> 16) & 0xFF), g = int((px >> 8) & 0xFF), b = int(px & 0xFF);
                if (std::abs(r - p.r) <= tolerance && std::abs(g - p.g) <= tolerance &&
                    std::abs(b - p.b) <= tolerance)
                    ++matched;
            }
            XDestroyImage(image);
            if (double(matched) >= share * double(points.size())) {
                shown = NowMs() - start;
                cpu = CpuMs(child);
                break;
            }
        }
        usleep(2000);
    }
    if (shown < 0) {
        std::printf("{\"error\": \"no frame within %.0f s\", \"map_ms\": %.1f, \"seen\": [", timeout, mapped);
        for (size_t k = 0; k < seen.size(); ++k)
            std::printf("%s[%lu, %lu, %lu]", k ? ", " : "", (seen[k] >> 16) & 0xFF, (seen[k] >> 8) & 0xFF,
                        seen[k] & 0xFF);
        std::printf("], \"want\": [%d, %d, %d]}\n", points[0].r, points[0].g, points[0].b);
        std::fflush(stdout);
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 1;
    }
    std::printf("{\"pid\": %d, \"map_ms\": %.2f, \"frame_ms\": %.2f, \"cpu_ms\": %.2f}\n", int(child), mapped,
                shown, cpu);
    std::fflush(stdout);
    XCloseDisplay(dpy);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
