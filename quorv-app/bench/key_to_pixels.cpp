// Key-to-pixels latency of any X11 editor window: a key pressed through XTest, timed until the
// X server reports the first damage to the window. Keys alternate between a letter and
// BackSpace, so the document ends as it started. Built and run by key_to_pixels.sh.
//
//   key_to_pixels WINDOW_ID [KEYS] [LETTER]
//
// Prints "keys=N median_ms=... p95_ms=... max_ms=... missed=N". The window gets the input
// focus and the pointer first; keys are 60 ms apart, and damage arriving in between is drained
// before the next key, so an editor's unrelated repaints (a blinking caret) must be turned off.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <vector>

namespace {

double now_ms()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

/// Waits for the next damage event until `deadline` (milliseconds); true when one came. Other
/// events are dropped.
bool wait_damage(Display* display, int damage_event, double deadline)
{
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damage_event + XDamageNotify)
                return true;
        }
        const double left = deadline - now_ms();
        if (left <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        if (poll(&fd, 1, int(left) + 1) < 0 && errno != EINTR)
            return false;
    }
}

/// Drops every damage event that arrives within `quiet` milliseconds.
void drain(Display* display, int damage_event, double quiet)
{
    const double until = now_ms() + quiet;
    while (wait_damage(display, damage_event, until)) {
    }
}

double percentile(const std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return 0;
    return sorted[std::size_t(double(sorted.size() - 1) * q)];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: key_to_pixels WINDOW_ID [KEYS] [LETTER]\n");
        return 2;
    }
    const Window window = Window(std::strtoul(argv[1], nullptr, 0));
    const int keys = argc > 2 ? std::atoi(argv[2]) : 200;
    const char letter = argc > 3 ? argv[3][0] : 'x';
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "key_to_pixels: no display\n");
        return 1;
    }
    int damage_event = 0;
    int damage_error = 0;
    int xtest[4];
    if (!XDamageQueryExtension(display, &damage_event, &damage_error) ||
        !XTestQueryExtension(display, &xtest[0], &xtest[1], &xtest[2], &xtest[3])) {
        std::fprintf(stderr, "key_to_pixels: the server lacks XTest or Damage\n");
        return 1;
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        std::fprintf(stderr, "key_to_pixels: no window %s\n", argv[1]);
        return 1;
    }
    const Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    XWarpPointer(display, None, window, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    drain(display, damage_event, 500);

    const KeyCode codes[2] = {XKeysymToKeycode(display, KeySym(letter)),
                              XKeysymToKeycode(display, XK_BackSpace)};
    std::vector<double> samples;
    int missed = 0;
    for (int i = 0; i < keys; ++i) {
        drain(display, damage_event, 60);
        const KeyCode code = codes[i % 2];
        const double start = now_ms();
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        if (wait_damage(display, damage_event, start + 1000))
            samples.push_back(now_ms() - start);
        else
            ++missed;
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    std::sort(samples.begin(), samples.end());
    std::printf("keys=%d median_ms=%.2f p95_ms=%.2f max_ms=%.2f missed=%d\n", keys,
                percentile(samples, 0.5), percentile(samples, 0.95),
                samples.empty() ? 0.0 : samples.back(), missed);
    return 0;
}
