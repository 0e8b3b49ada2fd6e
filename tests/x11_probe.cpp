/*
 * Starts programs with a prepared environment and watches their windows over an X connection of
 * its own. `open` selects events on the root window, and the waits then read them through
 * `next_event`. They share one queue, and an event once read is gone: a wait drops the events it
 * has no use for, so call order matters. Waits for a state held in a property read the property
 * first and sleep only when it does not fit yet. Waits for a happening, such as a map or a startup
 * message, depend on the event itself.
 */
#include "tests/x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorv::testing {

// Goes through a map, so a name occurs once in the result and the texts come out sorted by name.
// The two removals happen before `added` is applied, so a caller can still set either variable on
// purpose.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& added)
{
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Only the first equals sign splits the entry: "A=b=c" gives the name "A" and the value
        // "b=c". An entry without one is dropped.
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    merged.erase("QUORV_BENCH");
    merged.erase("WAYLAND_DISPLAY");
    for (const auto& [name, value] : added)
        merged[name] = value;
    std::vector<std::string> out;
    out.reserve(merged.size());
    for (const auto& [name, value] : merged)
        out.push_back(name + "=" + value);
    return out;
}

// The pointers lead into `texts` itself, so the vector must outlive the result and must not be
// changed or resized while the list is in use.
std::vector<char*> c_string_list(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// `args` must hold at least the program's name, which is looked up in PATH when it has no slash. A
// started child stays a zombie after its end until `wait_exit` collects it.
pid_t spawn_program(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env)
{
    std::vector<std::string> env_text = child_environment(env);
    std::vector<char*> env_list = c_string_list(env_text);
    // A copy, because the spawn call takes pointers to writable characters and `args` is const.
    // Both text vectors live until the spawn call has returned.
    std::vector<std::string> arg_text = args;
    std::vector<char*> argv = c_string_list(arg_text);
    // The programs' own output would only clutter the test's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The call returns an error number instead of setting errno, and `pid` is unspecified after a
    // failure, hence the reset to -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env_list.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The result is the raw status of waitpid, to be read with WIFEXITED and its relatives: on Linux
// an exit code of 3 arrives as 768. At the deadline the child is left running and uncollected, so
// the function may be called again for the same pid.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout)
{
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        // A process descriptor becomes readable when the process ends, so the waitpid below then
        // returns at once and collects the child.
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(timeout.count()));
        close(fd);
        if (ready <= 0)
            return std::nullopt;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return std::nullopt;
    return status;
}

bool run_xdotool(const std::vector<std::string>& args, std::chrono::milliseconds timeout)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = spawn_program(argv, {});
    if (pid < 0)
        return false;
    const std::optional<int> status = wait_exit(pid, timeout);
    // After the kill a second wait collects the child so that no zombie remains. Its result is
    // ignored: `status` stays empty and the call reports false.
    if (!status) {
        kill(pid, SIGKILL);
        wait_exit(pid, timeout);
    }
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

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
        // One sleep lasts at most a second: with 2500 ms left it polls for 1000 and the loop works
        // out the rest anew. Taking the minimum before the cast also keeps a very long timeout
        // within int.
        poll(&fd, 1, int(std::min<long long>(left.count(), 1000)));
    }
    XNextEvent(display, &event);
    return true;
}

// None when the window has no such property or has vanished meanwhile; comparing that with a pid
// gives false, so callers need no separate check.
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

// None when the window is gone, not viewable, or the server refuses the image, as it does for a
// window reaching beyond the screen. `capture_until` treats that like an image not accepted yet.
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
        // Rows are stored one after another without padding. The mask drops what lies above the 24
        // colour bits: 0xFF336699 becomes 0x336699.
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
        // Null when `open` could not connect; the early returns there rely on this destructor to
        // close the display otherwise.
        if (display != nullptr)
            XCloseDisplay(display);
    }
    Display* display = nullptr;
    int damage_event = 0;
    /// Client windows already handed out by `wait_for_client`.
    std::vector<unsigned long> clients_seen;
};

X11Probe::X11Probe(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

// Defined here because State is incomplete in the header, and unique_ptr needs the full type to
// delete it.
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
    // The handler holds for the whole process, not just for this display.
    XSetErrorHandler(ignore_errors);
    // Property changes bring the startup messages and the window manager's lists too.
    XSelectInput(state->display, DefaultRootWindow(state->display),
                 SubstructureNotifyMask | PropertyChangeMask);
    // Waits until the server has handled the selection, so that a program started after `open`
    // returns cannot map a window unnoticed.
    XSync(state->display, False);
    return std::make_unique<X11Probe>(std::move(state));
}

// Map events of other processes are consumed on the way. A later call continues behind the window
// returned here, so repeated calls give successive windows.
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
    // At this level an event comes only when the damage region goes from empty to non-empty, so
    // each round must empty it again to hear of further drawing.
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
        // The inner loop skips unrelated events. A leftover damage event for the same window costs
        // just one more capture.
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
    // Replaces the event mask this connection had on the window; ConfigureNotify is what the loop
    // below needs. Sizes other than the requested one, such as steps in between, are passed over.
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

namespace {

/// Sends a 32-bit client message about `window` to `to` (the window itself, or the root for
/// the window manager).
void send_client_message(Display* display, Window to, Window window, const char* type, long first,
                         long mask)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, to, False, mask, &event);
    XFlush(display);
}

} // namespace

// Only sends the request: the window may stay open, and nothing here waits for it. With an empty
// event mask the server delivers the message to the client that created the window.
void X11Probe::request_close(unsigned long window)
{
    Display* display = m_state->display;
    send_client_message(display, window, window, "WM_PROTOCOLS",
                        long(XInternAtom(display, "WM_DELETE_WINDOW", False)), NoEventMask);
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

namespace {

// An unset property, one of another type and a failed request all give an empty list. At most 1024
// items are read.
std::vector<unsigned long> window_list_property(Display* display, Window window, const char* name,
                                                Atom type)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                           &actual, &format, &count, &after, &data) != Success ||
        data == nullptr)
        return values;
    if (format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    XFree(data);
    return values;
}

} // namespace

std::optional<std::string> X11Probe::text_property(unsigned long window, const char* name)
{
    Display* display = m_state->display;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                           AnyPropertyType, &actual, &format, &count, &after, &data) != Success ||
        data == nullptr)
        return std::nullopt;
    std::optional<std::string> text;
    // Only properties of 8-bit items count as text. An empty but set property gives an empty
    // string, an unset one gives none. The length of 4096 counts 32-bit units, so up to 16384
    // bytes are read.
    if (format == 8)
        text = std::string(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return text;
}

// Each message carries 20 bytes, and a zero byte ends the text: 45 characters arrive as 20, 20 and
// 5 plus the zero. A new begin message discards an unfinished text, and continuations before the
// first begin are skipped.
std::optional<std::string> X11Probe::wait_startup_message(std::chrono::milliseconds timeout)
{
    Display* display = m_state->display;
    const Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
    const auto deadline = Clock::now() + timeout;
    std::string message;
    bool started = false;
    XEvent event;
    while (next_event(display, event, deadline)) {
        if (event.type != ClientMessage || event.xclient.format != 8)
            continue;
        if (event.xclient.message_type == begin) {
            message.clear();
            started = true;
        } else if (event.xclient.message_type != more || !started) {
            continue;
        }
        for (int i = 0; i < 20; ++i) {
            if (event.xclient.data.b[i] == '\0')
                return message;
            message += event.xclient.data.b[i];
        }
    }
    return std::nullopt;
}

bool X11Probe::wait_for_window_manager(std::chrono::milliseconds timeout)
{
    Display* display = m_state->display;
    const Window root = DefaultRootWindow(display);
    const auto deadline = Clock::now() + timeout;
    XEvent event;
    // Reading before waiting finds a manager that was there already. Any event leads to another
    // look, and the property change on the root window is one of them.
    for (;;) {
        if (!window_list_property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty())
            return true;
        if (!next_event(display, event, deadline))
            return false;
    }
}

// A returned window is remembered, so each call gives a window not returned before, even though
// the list still holds the older ones.
std::optional<unsigned long> X11Probe::wait_for_client(pid_t pid, std::chrono::milliseconds timeout)
{
    Display* display = m_state->display;
    const Window root = DefaultRootWindow(display);
    const auto deadline = Clock::now() + timeout;
    XEvent event;
    for (;;) {
        for (unsigned long window :
             window_list_property(display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
            if (window_pid(display, window) == pid &&
                std::find(m_state->clients_seen.begin(), m_state->clients_seen.end(), window) ==
                    m_state->clients_seen.end()) {
                m_state->clients_seen.push_back(window);
                return window;
            }
        }
        if (!next_event(display, event, deadline))
            return std::nullopt;
    }
}

bool X11Probe::wait_for_wm_state(unsigned long window, const char* state, bool present,
                                 std::chrono::milliseconds timeout)
{
    Display* display = m_state->display;
    const Atom wanted = XInternAtom(display, state, False);
    // Selected before the first look at the property, so that a change between the look and the
    // wait still brings an event.
    XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
    const auto deadline = Clock::now() + timeout;
    XEvent event;
    for (;;) {
        const std::vector<unsigned long> states =
            window_list_property(display, window, "_NET_WM_STATE", XA_ATOM);
        const bool has = std::find(states.begin(), states.end(), wanted) != states.end();
        if (has == present)
            return true;
        if (!next_event(display, event, deadline))
            return false;
    }
}

void X11Probe::activate(unsigned long window)
{
    Display* display = m_state->display;
    // Source 2: a pager, which the window manager always obeys.
    send_client_message(display, DefaultRootWindow(display), window, "_NET_ACTIVE_WINDOW", 2,
                        SubstructureRedirectMask | SubstructureNotifyMask);
}

void X11Probe::focus_nowhere()
{
    // With the focus set to None, the server discards keyboard input until a new focus window is
    // set.
    XSetInputFocus(m_state->display, None, RevertToNone, CurrentTime);
    // The pointer goes to the screen's corner too: a hovered item would show its tooltip.
    XWarpPointer(m_state->display, None, DefaultRootWindow(m_state->display), 0, 0, 0, 0, 0, 0);
    XSync(m_state->display, False);
}

} // namespace quorv::testing
