// A desktop panel for e2e_maximized.py: a dock window along the bottom edge
// of the screen that reserves its height (_NET_WM_STRUT_PARTIAL), as task bars
// do, so that the window manager's work area leaves it out. It stays until it
// is ended.
//
// Usage: panelDock <height in pixels>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const int height = argc > 1 ? std::atoi(argv[1]) : 32;
    Display *display = XOpenDisplay(nullptr);
    if (!display || height <= 0) {
        std::fprintf(stderr, "panelDock: no display, or no height\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int top = DisplayHeight(display, screen) - height;
    const Window panel = XCreateSimpleWindow(display, RootWindow(display, screen), 0, top, unsigned(width),
                                             unsigned(height), 0, 0, 0x303030);
    // The type and the reserved space are known to the manager before it maps the panel.
    Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&dock), 1);
    // left, right, top, bottom, then the start and end of each edge's extent.
    long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(strut), 12);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(strut), 4);
    XStoreName(display, panel, "panelDock");
    XMapWindow(display, panel);
    XSync(display, False);
    std::printf("panel %d px at y %d\n", height, top);
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
