// Sends a window manager's close request (WM_DELETE_WINDOW) to every top-level
// window whose title is the argument, as a close button would; Xvfb has no
// window manager to do it.  Usage: x11-close-request "<window title>"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: x11-close-request <title>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int sent = 0;
    // Looks only at direct children of the root. That is enough without a window manager, which
    // would put its own frames in between.
    if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            char* name = nullptr;
            // A window without a title gives 0 and is passed over. The name belongs to the caller
            // and is freed below, whether it matched or not.
            if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
                if (std::strcmp(name, argv[1]) == 0) {
                    XEvent event{};
                    event.xclient.type = ClientMessage;
                    event.xclient.window = children[i];
                    event.xclient.message_type = protocols;
                    // Format 32 makes Xlib read the data as longs, with the protocol atom first
                    // and the time second.
                    event.xclient.format = 32;
                    event.xclient.data.l[0] = static_cast<long>(delete_window);
                    event.xclient.data.l[1] = CurrentTime;
                    // With an empty event mask the server sends the event to the client that
                    // created the window.
                    XSendEvent(display, children[i], False, NoEventMask, &event);
                    ++sent;
                }
                XFree(name);
            }
        }
        if (children != nullptr)
            XFree(children);
    }
    XFlush(display);
    XCloseDisplay(display);
    // No match counts as a failure, so a calling script can tell from the exit status.
    if (sent == 0) {
        std::fprintf(stderr, "no window titled '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
