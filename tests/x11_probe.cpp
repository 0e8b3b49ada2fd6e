#include "tests/x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <poll.h>

namespace quorv::testing {

namespace {

using Clock = std::chrono::steady_clock;

/// Windows of another process may vanish between an event and a query: not a failure here.
int ignore_errors(Display*, XErrorEvent*)
{
    return 0;
}

/// The next event, or false at the deadline.
bool next_event(Display* display, XEvent& event, Clock::time_point deadline)
{
    while (XPending(display) == 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, int(std::min<long long>(left.count(), 1000)));
    }
    XNextEvent(display, &event);
    return true;
}

std::optional<long> window_pid(Display* display, Window window)
{
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<long> pid;
    if (format == 32 && count == 1)
        pid = *reinterpret_cast<long*>(data);
    XFree(data);
    return pid;
}

std::optional<WindowImage> capture(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return std::nullopt;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    WindowImage shot;
    shot.width = std::uint32_t(image->width);
    shot.height = std::uint32_t(image->height);
    shot.pixels.resize(std::size_t(shot.width) * shot.height);
    for (std::uint32_t y = 0; y < shot.height; ++y) {
        for (std::uint32_t x = 0; x < shot.width; ++x)
            shot.pixels[std::size_t(y) * shot.width + x] =
                std::uint32_t(XGetPixel(image, int(x), int(y))) & 0xFFFFFFu;
    }
    XDestroyImage(image);
    return shot;
}

} // namespace

struct X11Probe::State {
    ~State()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    Display* display = nullptr;
    int damage_event = 0;
};

X11Probe::X11Probe(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

X11Probe::~X11Probe() = default;

std::unique_ptr<X11Probe> X11Probe::open()
{
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(nullptr);
    if (state->display == nullptr)
        return nullptr;
    int error_base = 0;
    if (XDamageQueryExtension(state->display, &state->damage_event, &error_base) == 0)
        return nullptr;
    XSetErrorHandler(ignore_errors);
    XSelectInput(state->display, DefaultRootWindow(state->display), SubstructureNotifyMask);
    XSync(state->display, False);
    return std::make_unique<X11Probe>(std::move(state));
}

std::optional<unsigned long> X11Probe::wait_for_map(pid_t pid, std::chrono::milliseconds timeout)
{
    Display* display = m_state->display;
    const auto deadline = Clock::now() + timeout;
    XEvent event;
    while (next_event(display, event, deadline)) {
        if (event.type == MapNotify && window_pid(display, event.xmap.window) == pid)
            return event.xmap.window;
    }
    return std::nullopt;
}

std::optional<WindowImage>
X11Probe::capture_until(unsigned long window, const std::function<bool(const WindowImage&)>& accept,
                        std::chrono::milliseconds timeout)
{
    Display* display = m_state->display;
    const auto deadline = Clock::now() + timeout;
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    std::optional<WindowImage> shot;
    for (;;) {
        // Cleared before the capture: drawing after it reports new damage.
        XDamageSubtract(display, damage, None, None);
        shot = capture(display, window);
        if (shot && accept(*shot))
            break;
        bool damaged = false;
        XEvent event;
        while (!damaged && next_event(display, event, deadline)) {
            damaged = event.type == m_state->damage_event + XDamageNotify &&
                      reinterpret_cast<XDamageNotifyEvent&>(event).drawable == window;
        }
        if (!damaged)
            break;
    }
    XDamageDestroy(display, damage);
    XSync(display, False);
    return shot;
}

bool X11Probe::resize(unsigned long window, std::uint32_t width, std::uint32_t height,
                      std::chrono::milliseconds timeout)
{
    Display* display = m_state->display;
    const auto deadline = Clock::now() + timeout;
    XSelectInput(display, window, StructureNotifyMask);
    XResizeWindow(display, window, width, height);
    XEvent event;
    while (next_event(display, event, deadline)) {
        if (event.type == ConfigureNotify && event.xconfigure.window == Window(window) &&
            event.xconfigure.width == int(width) && event.xconfigure.height == int(height))
            return true;
    }
    return false;
}

void X11Probe::request_close(unsigned long window)
{
    Display* display = m_state->display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

std::optional<std::pair<int, int>> X11Probe::position(unsigned long window)
{
    Display* display = m_state->display;
    int x = 0;
    int y = 0;
    Window child = 0;
    if (XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) ==
        0)
        return std::nullopt;
    return std::pair(x, y);
}

} // namespace quorv::testing
