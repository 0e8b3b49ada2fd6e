/*
 * Runs the shell's windows, events, clipboard and desktop requests on SDL, with direct Xlib calls
 * where the X11 desktop needs more than SDL offers. SdlWindowSystem::create() sets SDL up, finds
 * out which driver SDL chose and keeps that choice, because sizes, pointer positions, scale and
 * clipboard follow different paths on Wayland and X11. wait_events() is the centre: it turns
 * queued SDL events into ShellEvents, then answers clipboard reads and takes drops that arrived
 * through channels. Callbacks that feed those channels first send their item and then wake the
 * loop through the shared SdlWaker. Windows are named by SDL's window ID and looked up again on
 * each call, so an ID whose window is gone leads to no action, an empty answer or a failure.
 * Shutdown closes the waker and the Wayland clipboard before SDL_Quit.
 */
#include "quorv-app/shell/sdl_platform.h"

#include "quorv-app/clipboard/mime.h"
#include "quorv-app/clipboard/wayland_clipboard.h"
#include "quorv-app/clipboard/x11_clipboard.h"
#include "quorv-core/channel.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

// Xlib's macros (None, Bool, Status) stay inside this file: every X11 call of the program
// lives here, except the clipboard's own connection (quorv-app/clipboard).

namespace quorv::app {

/// Pushes one SDL user event to wake the loop; refuses once the window system is gone.
class SdlWaker final : public LoopWaker {
public:
    explicit SdlWaker(std::uint32_t type)
        : m_type(type)
    {
    }

    // True only when SDL queued the event. A full or refusing queue gives false just as a closed
    // waker does, so a caller cannot tell the two apart.
    bool wake() override
    {
        // Held through the push, so close() cannot return while another thread is still inside
        // SDL_PushEvent.
        std::lock_guard guard(m_lock);
        if (!m_open)
            return false;
        SDL_Event event{};
        event.type = m_type;
        return SDL_PushEvent(&event) == 1;
    }

    // Once this returns, no push is running and none can start. The destructor of SdlWindowSystem
    // relies on that before it calls SDL_Quit; holders of the shared waker may keep it longer and
    // simply get false.
    void close()
    {
        std::lock_guard guard(m_lock);
        m_open = false;
    }

private:
    std::mutex m_lock;
    std::uint32_t m_type = 0;
    // Guarded by m_lock; it goes from true to false once and is not set back.
    bool m_open = true;
};

namespace {

// Must run directly after the failing call and on the same thread: SDL keeps only the latest error
// text, and a later call may replace or clear it.
Failure sdl_failure()
{
    // The window system's own words: the error lines quote them as they come.
    return Failure::text(SDL_GetError());
}

// Null when SDL no longer knows the ID, for example after the window was destroyed. Callers have
// to check before use.
SDL_Window* sdl_window(OsWindowId id)
{
    return SDL_GetWindowFromID(id.value);
}

// Has to run before SDL_Init, because the video driver is chosen there.
void set_hints(bool wayland)
{
    // The list is tried in order: Wayland first, X11 if that cannot start. Without a Wayland
    // display the choice is left to SDL.
    if (wayland)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
    // SDL would otherwise keep the screen saver off for as long as the program runs.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Closing the last window must not raise SDL_QUIT by itself; the loop reports CloseRequested,
    // and the program may live on without windows.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Makes SDL send long compositions as SDL_TEXTEDITING_EXT, which wait_events() handles and
    // frees, instead of cutting them to the fixed buffer of SDL_TEXTEDITING.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // Touches arrive as finger events already; mouse events made from them would report each touch
    // a second time.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The click that gives a window the focus is also delivered as a click, so the user need not
    // press twice.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
}

/// The X11 resource database of the display (the desktop's settings), read through a short
/// connection of our own: SDL does not lend its display before a window exists.
double read_x11_scale()
{
    // GDK_SCALE is read here but judged in x11_scale_from(), so a usable value wins even when no
    // display can be opened.
    const char* gdk_scale = std::getenv("GDK_SCALE");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return x11_scale_from(gdk_scale, nullptr);
    // The resource string belongs to the display, so it is parsed before XCloseDisplay releases
    // it.
    const double scale = x11_scale_from(gdk_scale, XResourceManagerString(display));
    XCloseDisplay(display);
    return scale;
}

/// The X11 display and window behind an SDL window; none on other window systems.
struct X11Window {
    Display* display = nullptr;
    Window window = 0;
};

std::optional<X11Window> x11_window(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL compares this version with its own before it fills the structure, so it must be set
    // first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    // The display stays SDL's: callers use it for requests but must not close it.
    return X11Window{info.info.x11.display, info.info.x11.window};
}

/// Asks the X11 desktop for the dark or light variant of the window's decorations.
void set_theme_variant(SDL_Window* window, bool dark)
{
    // Does nothing outside X11, so callers need not check the window system first.
    const std::optional<X11Window> x11 = x11_window(window);
    if (!x11)
        return;
    const Atom variant = XInternAtom(x11->display, "_GTK_THEME_VARIANT", False);
    const Atom utf8 = XInternAtom(x11->display, "UTF8_STRING", False);
    const std::string_view value = dark ? "dark" : "light";
    // Format 8 counts bytes: 4 for dark, 5 for light, with no terminating zero. Nothing is flushed
    // here; the request leaves with later traffic on SDL's connection.
    XChangeProperty(x11->display, x11->window, variant, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), int(value.size()));
}

/// Names the launch a window belongs to, so the desktop ends that launch's busy feedback and
/// lets the window take the focus. Set before the window is mapped.
void set_startup_id(const X11Window& x11, std::string_view token)
{
    const Atom property = XInternAtom(x11.display, "_NET_STARTUP_ID", False);
    const Atom utf8 = XInternAtom(x11.display, "UTF8_STRING", False);
    // The length is passed explicitly, so the token needs no terminating zero.
    XChangeProperty(x11.display, x11.window, property, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(token.data()), int(token.size()));
}

/// Tells the desktop that the launch is complete, in the 20-byte pieces of the startup
/// notification messages on the root window.
void send_startup_complete(const X11Window& x11, std::string_view token)
{
    const std::string message = startup_remove_message(token);
    const Atom begin = XInternAtom(x11.display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(x11.display, "_NET_STARTUP_INFO", False);
    const Window root = DefaultRootWindow(x11.display);
    // The first piece has its own message type, which marks where a message starts. A plain
    // 30-character token gives 11 + 30 + 1 = 42 bytes, sent as pieces of 20, 20 and 2.
    for (std::size_t at = 0; at < message.size(); at += 20) {
        // Zeroed for each piece, so the unused tail of a short last piece holds zeros and not
        // bytes of the piece before.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = x11.window;
        event.xclient.message_type = at == 0 ? begin : more;
        event.xclient.format = 8;
        const std::size_t piece = std::min<std::size_t>(20, message.size() - at);
        std::memcpy(event.xclient.data.b, message.data() + at, piece);
        XSendEvent(x11.display, root, False, PropertyChangeMask, &event);
    }
    // XSendEvent only queues in Xlib's buffer; without the flush the pieces could wait there until
    // some later request.
    XFlush(x11.display);
}

/// Asks the window manager to activate the window on behalf of a request whose token carries
/// the time of the user action that caused it.
void request_activation(const X11Window& x11, std::string_view token)
{
    XRaiseWindow(x11.display, x11.window);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = x11.window;
    event.xclient.message_type = XInternAtom(x11.display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // Source 1: an application acting on a user's request.
    event.xclient.data.l[0] = 1;
    // A token without a readable time falls back to CurrentTime, which is 0; the window manager
    // then has no user action to compare with. With format 32 Xlib takes the items as long, even
    // where long has 64 bits.
    event.xclient.data.l[1] = long(startup_id_time(token).value_or(CurrentTime));
    // Window managers listen on the root window with these masks, so the request goes there and
    // not to the window itself.
    XSendEvent(x11.display, DefaultRootWindow(x11.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x11.display);
}

// wait_events() copies SDL's key codes into ShellEvent unchanged. These checks stop the build if
// one of the shell's constants no longer equals its SDL counterpart.
static_assert(key::backspace == SDLK_BACKSPACE && key::enter == SDLK_RETURN &&
              key::escape == SDLK_ESCAPE && key::delete_key == SDLK_DELETE &&
              key::tab == SDLK_TAB && key::space == SDLK_SPACE);
static_assert(key::home == SDLK_HOME && key::end == SDLK_END && key::page_up == SDLK_PAGEUP &&
              key::page_down == SDLK_PAGEDOWN && key::keypad_enter == SDLK_KP_ENTER);
static_assert(key::left == SDLK_LEFT && key::right == SDLK_RIGHT && key::up == SDLK_UP &&
              key::down == SDLK_DOWN);
static_assert(key::control_left == SDLK_LCTRL && key::shift_left == SDLK_LSHIFT &&
              key::alt_left == SDLK_LALT && key::super_left == SDLK_LGUI &&
              key::control_right == SDLK_RCTRL && key::shift_right == SDLK_RSHIFT &&
              key::alt_right == SDLK_RALT && key::super_right == SDLK_RGUI);

// KMOD_ALT covers both Alt keys, so holding the right one sets alt and alt_right together. Lock
// states such as Caps Lock and Num Lock are left out.
std::uint16_t shell_modifiers(std::uint16_t sdl)
{
    std::uint16_t bits = 0;
    if ((sdl & KMOD_CTRL) != 0)
        bits |= modifier::control;
    if ((sdl & KMOD_SHIFT) != 0)
        bits |= modifier::shift;
    if ((sdl & KMOD_ALT) != 0)
        bits |= modifier::alt;
    if ((sdl & KMOD_GUI) != 0)
        bits |= modifier::super;
    if ((sdl & KMOD_LALT) != 0)
        bits |= modifier::alt_left;
    if ((sdl & KMOD_RALT) != 0)
        bits |= modifier::alt_right;
    return bits;
}

// Works on scancodes, the physical keys, so the keyboard layout does not matter. The range checks
// rely on SDL's order Ctrl, Shift, Alt, GUI on each side, with the left four directly before the
// right four.
KeyLocation key_location(SDL_Scancode code)
{
    if (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_LGUI)
        return KeyLocation::Left;
    if (code >= SDL_SCANCODE_RCTRL && code <= SDL_SCANCODE_RGUI)
        return KeyLocation::Right;
    if ((code >= SDL_SCANCODE_KP_DIVIDE && code <= SDL_SCANCODE_KP_PERIOD) ||
        code == SDL_SCANCODE_KP_EQUALS ||
        (code >= SDL_SCANCODE_KP_00 && code <= SDL_SCANCODE_KP_HEXADECIMAL))
        return KeyLocation::Numpad;
    return KeyLocation::Standard;
}

/// The window an event without one belongs to: the one with the keyboard focus (drops on
/// Wayland and gestures name no window).
std::uint32_t focused_window_id()
{
    SDL_Window* window = SDL_GetKeyboardFocus();
    // The mouse focus is the second choice. With neither, the result is 0, which SDL gives to no
    // window.
    if (window == nullptr)
        window = SDL_GetMouseFocus();
    return window != nullptr ? SDL_GetWindowID(window) : 0;
}

/// A finger's place in physical pixels of its window (SDL gives fractions of the window).
void finger_position(const SDL_TouchFingerEvent& finger, ShellEvent& event)
{
    // event.window must already be set, as the size comes from that window. A finger at 0.25 of an
    // 800-pixel width gives x = 200; if the window is gone, the size stays 0 and so does the
    // position.
    int width = 0;
    int height = 0;
    if (SDL_Window* window = SDL_GetWindowFromID(event.window.value))
        SDL_GetWindowSizeInPixels(window, &width, &height);
    event.x = int(std::lround(double(finger.x) * width));
    event.y = int(std::lround(double(finger.y) * height));
}

// Sets keep to false for window events the shell has no kind for; the loop then drops the returned
// event.
ShellEvent window_shell_event(const SDL_WindowEvent& sdl, bool& keep)
{
    ShellEvent event;
    event.window.value = sdl.windowID;
    keep = true;
    switch (sdl.event) {
    case SDL_WINDOWEVENT_SHOWN:
        event.kind = ShellEvent::Kind::Shown;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        event.kind = ShellEvent::Kind::Hidden;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        event.kind = ShellEvent::Kind::Exposed;
        break;
    case SDL_WINDOWEVENT_MOVED:
        event.kind = ShellEvent::Kind::Moved;
        event.x = sdl.data1;
        event.y = sdl.data2;
        break;
    // SDL reports size changes in window units, which differ from pixels on a scaled Wayland
    // surface, so the pixel size is read from the window. It is the size at this moment: two
    // queued changes may both report the newest one. SDL_WINDOWEVENT_RESIZED ends in the default
    // case, as SDL sends this event along with it.
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        event.kind = ShellEvent::Kind::Resized;
        int width = 0;
        int height = 0;
        if (SDL_Window* window = SDL_GetWindowFromID(sdl.windowID))
            SDL_GetWindowSizeInPixels(window, &width, &height);
        event.x = width;
        event.y = height;
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        event.kind = ShellEvent::Kind::Minimized;
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        event.kind = ShellEvent::Kind::Maximized;
        break;
    case SDL_WINDOWEVENT_RESTORED:
        event.kind = ShellEvent::Kind::Restored;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        event.kind = ShellEvent::Kind::FocusGained;
        // The modifiers held now: presses made while another window had the focus count.
        event.key.modifiers = shell_modifiers(std::uint16_t(SDL_GetModState()));
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        event.kind = ShellEvent::Kind::FocusLost;
        break;
    case SDL_WINDOWEVENT_ENTER:
        event.kind = ShellEvent::Kind::PointerEntered;
        break;
    case SDL_WINDOWEVENT_LEAVE:
        event.kind = ShellEvent::Kind::PointerLeft;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        event.kind = ShellEvent::Kind::CloseRequested;
        break;
    default:
        keep = false;
        break;
    }
    return event;
}

} // namespace

/// The Wayland clipboard, with text that came back empty read again through SDL on the event
/// loop. weston serves only the offer it made last for a source, and makes that one for a
/// client's oldest data device, which is SDL's: there the clipboard's own device reads
/// nothing. SDL waits only briefly for each piece of the pipe, and the content is still
/// checked as UTF-8.
class WaylandTextFallback final : public ClipboardService {
public:
    WaylandTextFallback(std::shared_ptr<ClipboardService> inner, std::shared_ptr<SdlWaker> waker)
        : m_inner(std::move(inner))
        , m_waker(std::move(waker))
    {
    }

    // Passes the read on and looks at the result. Anything but an Ok text read with zero bytes
    // goes straight to the caller; that one case is parked for run_pending(), which runs on the
    // loop. A caller must therefore expect its reply from either place.
    void read(ClipboardRequest request, ClipboardReply reply) override
    {
        // The callback holds the channel and the waker by shared pointer and never this object, so
        // it stays valid if the fallback is destroyed while a read is under way.
        m_inner->read(request, [pending = m_pending, waker = m_waker, request,
                                reply = std::move(reply)](ClipboardReadResult result) mutable {
            if (request.kind != ClipboardKind::Text || result.status != ClipboardReadStatus::Ok ||
                !result.bytes.empty()) {
                reply(std::move(result));
                return;
            }
            // Sent before the wake: the other way round, the loop could wake, find the channel
            // empty and go back to sleep with the read waiting.
            pending->send(Pending{request.selection, std::move(reply)});
            waker->wake();
        });
    }

    bool write_text(ClipboardSelection selection, std::string text) override
    {
        return m_inner->write_text(selection, std::move(text));
    }

    bool holds_text(ClipboardSelection selection, std::string_view text) const override
    {
        return m_inner->holds_text(selection, text);
    }

    /// Answers the reads waiting for SDL; on the event-loop thread.
    void run_pending()
    {
        for (Pending& read : m_pending->drain()) {
            const bool primary = read.selection == ClipboardSelection::Primary;
            // Tells nothing there from text that is there: without text the reply is Empty, and no
            // read through SDL is tried.
            if ((primary ? SDL_HasPrimarySelectionText() : SDL_HasClipboardText()) != SDL_TRUE) {
                read.reply(
                    ClipboardReadResult{ClipboardReadStatus::Empty, ClipboardKind::Text, {}, {}});
                continue;
            }
            // SDL returns a heap copy that the caller must release with SDL_free. The bytes move
            // into a std::string first, so the copy is freed before the reply runs.
            char* text = primary ? SDL_GetPrimarySelectionText() : SDL_GetClipboardText();
            std::string bytes = text != nullptr ? std::string(text) : std::string();
            SDL_free(text);
            read.reply(clipboard_decode(ClipboardKind::Text, false, std::move(bytes)));
        }
    }

private:
    struct Pending {
        ClipboardSelection selection = ClipboardSelection::Clipboard;
        ClipboardReply reply;
    };

    std::shared_ptr<ClipboardService> m_inner;
    std::shared_ptr<SdlWaker> m_waker;
    // Shared with the callbacks made in read(), which may still send after this object is gone.
    std::shared_ptr<Channel<Pending>> m_pending = std::make_shared<Channel<Pending>>();
};

/// Drops taken by the Wayland clipboard's data device, handed from its thread to the loop.
class WaylandDropInbox {
public:
    Channel<WaylandDrop> drops;
};

// GDK_SCALE comes first if it is a whole number from 1 to 16, then the Xft.dpi resource divided by
// 96, and otherwise 1. Either argument may be null. GDK_SCALE "2" gives 2; with "1.5" the parse
// stops at the point, so the resources decide, and a dpi of 144 there gives 1.5.
double x11_scale_from(const char* gdk_scale, const char* resources)
{
    if (gdk_scale != nullptr && gdk_scale[0] != '\0') {
        char* end = nullptr;
        const long whole = std::strtol(gdk_scale, &end, 10);
        if (*end == '\0' && whole >= 1 && whole <= 16)
            return double(whole);
    }
    if (resources == nullptr)
        return 1;
    std::string_view text(resources);
    constexpr std::string_view key = "Xft.dpi:";
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (line.starts_with(key)) {
            // Copied because strtod needs a terminated string and must not read past the end of
            // this line. It skips the blanks after the colon itself.
            const std::string value(line.substr(key.size()));
            char* parsed = nullptr;
            const double dpi = std::strtod(value.c_str(), &parsed);
            // 24 to 1536 dpi corresponds to scales from 0.25 to 16. The pointer comparison catches
            // a value without any number, for which strtod returns 0.
            if (parsed != value.c_str() && std::isfinite(dpi) && dpi >= 24 && dpi <= 1536)
                return dpi / 96;
            // The first Xft.dpi line decides: a bad value there means 1, and later lines are not
            // searched.
            return 1;
        }
        // The last line may lack a newline; then find() gave npos, the line took all the rest, and
        // there is nothing left to remove.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return 1;
}

// Reads the decimal time after the last _TIME of a startup ID; "app_TIME4500" gives 4500. Nothing
// is returned if the marker is missing, or if what follows is empty, not all digits or too large
// for 32 bits.
std::optional<std::uint32_t> startup_id_time(std::string_view token)
{
    // The last marker counts, since the text before it is free and may contain the same letters.
    const std::size_t at = token.rfind("_TIME");
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view digits = token.substr(at + 5);
    // Ten digits are enough for the largest 32-bit value, 4294967295, and keep the 64-bit sum from
    // overflowing. Ten digits can still be too many: 4294967296 passes here and is refused after
    // the loop.
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return std::uint32_t(value);
}

// Builds the message that send_startup_complete() cuts into pieces. A token with a space, quote or
// backslash is put in quotes, with quotes and backslashes escaped: a b becomes remove: ID="a b".
// Other tokens go in bare.
std::string startup_remove_message(std::string_view token)
{
    std::string message = "remove: ID=";
    const bool quote = token.find_first_of(" \"\\") != std::string_view::npos;
    if (quote)
        message += '"';
    for (char c : token) {
        if (quote && (c == '"' || c == '\\'))
            message += '\\';
        message += c;
    }
    if (quote)
        message += '"';
    // The terminating zero belongs to the message.
    message += '\0';
    return message;
}

// The one place where SDL is started. Hints come before SDL_Init, and the scale is read only after
// the driver is known. On failure no window system exists whose destructor could call SDL_Quit, so
// a failure after SDL_Init has to do it here.
Result<std::unique_ptr<SdlWindowSystem>> SdlWindowSystem::create()
{
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    const bool wayland_wanted = wayland_display != nullptr && wayland_display[0] != '\0';
    set_hints(wayland_wanted);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return sdl_failure();
    const std::uint32_t wake_type = SDL_RegisterEvents(1);
    // SDL returns the largest 32-bit value when no user event types are left.
    if (wake_type == std::uint32_t(-1)) {
        // The error text is taken before SDL_Quit, which may clear it.
        Failure failure = sdl_failure();
        SDL_Quit();
        return failure;
    }
    // Asks which driver really started: Wayland may have been wanted while SDL fell back to X11,
    // and everything later depends on the real one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool wayland = driver != nullptr && std::strcmp(driver, "wayland") == 0;
    // SDL's Wayland driver has no framebuffer of its own: a window's surface goes through
    // its renderer there. The hint is read at the first window surface, after this.
    if (!wayland)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // On Wayland the scale belongs to each window and geometry() works it out, so this one stays
    // 1.
    const double scale = wayland ? 1 : read_x11_scale();
    return std::make_unique<SdlWindowSystem>(wake_type, wayland, scale);
}

// Expects SDL to be initialised already and takes it over: the destructor calls SDL_Quit.
SdlWindowSystem::SdlWindowSystem(std::uint32_t wake_type, bool wayland, double scale)
    : m_waker(std::make_shared<SdlWaker>(wake_type))
    , m_wake_type(wake_type)
    , m_wayland(wayland)
    , m_scale(scale)
{
}

SdlWindowSystem::~SdlWindowSystem()
{
    // First, so that no other thread pushes an event into SDL while it is being taken down.
    m_waker->close();
    // The clipboard's objects live on SDL's display connection, which SDL_Quit closes.
    if (m_wayland_clipboard != nullptr)
        m_wayland_clipboard->shut_down();
    // Reads already parked for SDL still get their reply, which is possible only while SDL runs.
    // The closed waker can no longer bring the loop round to them.
    if (m_wayland_fallback != nullptr)
        m_wayland_fallback->run_pending();
    SDL_Quit();
}

// Waits for one event, then empties the queue and returns everything as one batch, in SDL's order
// with Wayland drops at the end. Without a timeout it blocks until something arrives. The batch
// can be empty: after a timeout, or when the events that came were all dropped.
std::vector<ShellEvent>
SdlWindowSystem::wait_events(std::optional<std::chrono::milliseconds> timeout)
{
    std::vector<ShellEvent> events;
    SDL_Event sdl;
    int got = 0;
    if (!timeout) {
        got = SDL_WaitEvent(&sdl);
    } else {
        // SDL takes -1 as waiting for ever, so a negative timeout is raised to 0, which only looks
        // at the queue. The upper bound keeps the conversion to int from overflowing.
        const auto millis = std::clamp<std::int64_t>(timeout->count(), 0, INT_MAX);
        got = SDL_WaitEventTimeout(&sdl, int(millis));
    }
    while (got != 0) {
        ShellEvent event;
        bool keep = true;
        switch (sdl.type) {
        case SDL_QUIT:
            event.kind = ShellEvent::Kind::Quit;
            break;
        case SDL_WINDOWEVENT:
            event = window_shell_event(sdl.window, keep);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event.kind = ShellEvent::Kind::Key;
            event.window.value = sdl.key.windowID;
            event.key.key = sdl.key.keysym.sym;
            event.key.scancode = sdl.key.keysym.scancode;
            // These are the modifiers at the time of the key event, which may differ from those
            // held now if the queue was long.
            event.key.modifiers = shell_modifiers(sdl.key.keysym.mod);
            event.key.location = key_location(sdl.key.keysym.scancode);
            event.key.pressed = sdl.key.state == SDL_PRESSED;
            event.key.repeat = sdl.key.repeat != 0;
            break;
        case SDL_TEXTINPUT:
            event.kind = ShellEvent::Kind::Text;
            event.window.value = sdl.text.windowID;
            event.text = sdl.text.text;
            break;
        case SDL_TEXTEDITING:
            event.kind = ShellEvent::Kind::Preedit;
            event.window.value = sdl.edit.windowID;
            event.text = sdl.edit.text;
            // For a composition x and y are no position: they carry the start and the length that
            // SDL reports for the edited part.
            event.x = sdl.edit.start;
            event.y = sdl.edit.length;
            break;
        case SDL_TEXTEDITING_EXT:
            // Long compositions come on the heap, ours to free.
            event.kind = ShellEvent::Kind::Preedit;
            event.window.value = sdl.editExt.windowID;
            event.text = sdl.editExt.text != nullptr ? sdl.editExt.text : "";
            event.x = sdl.editExt.start;
            event.y = sdl.editExt.length;
            SDL_free(sdl.editExt.text);
            break;
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPCOMPLETE:
            event.kind = sdl.type == SDL_DROPBEGIN      ? ShellEvent::Kind::DropBegin
                         : sdl.type == SDL_DROPCOMPLETE ? ShellEvent::Kind::DropComplete
                                                        : ShellEvent::Kind::DropFile;
            // Dropped text is not a path: only files are taken. With the Wayland clipboard
            // running, its own data device takes the drags: a compositor that also tells SDL's
            // device would otherwise deliver each drop twice.
            keep = sdl.type != SDL_DROPTEXT && m_wayland_clipboard == nullptr;
            // SDL gives 0 when it does not know the window of a drop.
            event.window.value = sdl.drop.windowID != 0 ? sdl.drop.windowID : focused_window_id();
            // SDL hands over this string on the heap. It is freed for dropped events too, so
            // skipping text drops or SDL's Wayland drops does not leak.
            if (sdl.drop.file != nullptr) {
                event.text = sdl.drop.file;
                SDL_free(sdl.drop.file);
            }
            // pointer_position() answers in physical pixels already, and the scaling at the end
            // leaves DropComplete alone.
            if (sdl.type == SDL_DROPCOMPLETE) {
                // Where the paths landed: SDL's own pointer stands still during the drag.
                if (const std::optional<PhysicalPosition> at = pointer_position(event.window)) {
                    event.x = at->x;
                    event.y = at->y;
                }
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            event.kind = ShellEvent::Kind::Touch;
            // Set before finger_position(), which looks up the window's size by it.
            event.window.value =
                sdl.tfinger.windowID != 0 ? sdl.tfinger.windowID : focused_window_id();
            event.phase = sdl.type == SDL_FINGERDOWN     ? TouchPhase::Started
                          : sdl.type == SDL_FINGERMOTION ? TouchPhase::Moved
                                                         : TouchPhase::Ended;
            event.finger = sdl.tfinger.fingerId;
            finger_position(sdl.tfinger, event);
            break;
        case SDL_MULTIGESTURE:
            event.kind = ShellEvent::Kind::Pinch;
            event.window.value = focused_window_id();
            event.delta = sdl.mgesture.dDist;
            // A rotation or a pan of two fingers is not a pinch.
            keep = sdl.mgesture.dDist != 0;
            break;
        case SDL_MOUSEMOTION:
            event.kind = ShellEvent::Kind::PointerMoved;
            event.window.value = sdl.motion.windowID;
            event.x = sdl.motion.x;
            event.y = sdl.motion.y;
            // A second guard besides the hint: a motion that SDL made from a touch is dropped, as
            // the finger event tells the same.
            keep = sdl.motion.which != SDL_TOUCH_MOUSEID;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            event.kind = ShellEvent::Kind::PointerButton;
            event.window.value = sdl.button.windowID;
            event.x = sdl.button.x;
            event.y = sdl.button.y;
            event.detail = sdl.button.button;
            event.pressed = sdl.button.state == SDL_PRESSED;
            keep = sdl.button.which != SDL_TOUCH_MOUSEID;
            break;
        case SDL_MOUSEWHEEL:
            event.kind = ShellEvent::Kind::Wheel;
            event.window.value = sdl.wheel.windowID;
            // Wheel steps travel as whole hundredths, so smooth scrolling survives the integer
            // field: half a step becomes 50, a full step back -100.
            event.x = int(std::lround(sdl.wheel.preciseX * 100));
            event.y = int(std::lround(sdl.wheel.preciseY * 100));
            break;
        default:
            // Of the types not handled above, only the waker's own event is kept. It carries
            // nothing; its purpose is to make the wait return.
            keep = sdl.type == m_wake_type;
            event.kind = ShellEvent::Kind::Wake;
            break;
        }
        if (keep) {
            event.timestamp_ms = sdl.common.timestamp;
            events.push_back(std::move(event));
        }
        // The wait pumped the window system once; what it queued is taken without pumping
        // again per event (each pump asks the X connection for more, a system call or two).
        got = SDL_PeepEvents(&sdl, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ? 1 : 0;
    }
    // Runs after the queue is empty and on this thread, as SDL's clipboard calls need. The replies
    // are therefore called before the caller sees this batch.
    if (m_wayland_fallback != nullptr)
        m_wayland_fallback->run_pending();
    if (m_wayland_drops != nullptr)
        take_wayland_drops(events);
    if (m_wayland) {
        // Points to pixels: the window's own ratio.
        for (ShellEvent& event : events) {
            if (event.kind != ShellEvent::Kind::PointerMoved &&
                event.kind != ShellEvent::Kind::PointerButton)
                continue;
            const double scale = geometry(event.window).scale;
            event.x = int(std::lround(event.x * scale));
            event.y = int(std::lround(event.y * scale));
        }
    }
    return events;
}

/// The drops the clipboard's data device took, as the events of SDL's own drops.
void SdlWindowSystem::take_wayland_drops(std::vector<ShellEvent>& events)
{
    // Each drop becomes one DropBegin, a DropFile for each path and one DropComplete, with the
    // same window and time, so the caller handles it like a drop from SDL. The position stands
    // only on the last.
    for (WaylandDrop& drop : m_wayland_drops->drops.drain()) {
        const OsWindowId window{drop.window};
        const std::uint32_t now = SDL_GetTicks();
        ShellEvent begin;
        begin.kind = ShellEvent::Kind::DropBegin;
        begin.window = window;
        begin.timestamp_ms = now;
        events.push_back(begin);
        for (std::string& path : drop.paths) {
            ShellEvent file = begin;
            file.kind = ShellEvent::Kind::DropFile;
            file.text = std::move(path);
            events.push_back(std::move(file));
        }
        // Points to pixels, as for the pointer's events.
        const double scale = geometry(window).scale;
        ShellEvent complete = begin;
        complete.kind = ShellEvent::Kind::DropComplete;
        complete.x = int(std::lround(drop.x * scale));
        complete.y = int(std::lround(drop.y * scale));
        events.push_back(complete);
    }
}

// The waker may be kept by other threads beyond the life of this object; wake() then returns
// false.
std::shared_ptr<LoopWaker> SdlWindowSystem::waker()
{
    return m_waker;
}

std::vector<MonitorArea> SdlWindowSystem::monitors()
{
    std::vector<MonitorArea> monitors;
    // Negative on an error, in which case the loop does not run and the list comes back empty.
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        // The work area: without the desktop's panels, where a window can show whole.
        SDL_Rect bounds;
        // If the work area is not known the whole display is used; a display that gives neither is
        // left out.
        if (SDL_GetDisplayUsableBounds(i, &bounds) != 0 && SDL_GetDisplayBounds(i, &bounds) != 0)
            continue;
        // All monitors get the same scale: the desktop-wide one on X11, and 1 on Wayland.
        monitors.push_back(
            {double(bounds.x), double(bounds.y), double(bounds.w), double(bounds.h), m_scale});
    }
    return monitors;
}

// The window is created hidden and stays so until show_window() or raise_window(), which leaves
// time to set the X11 properties a window manager reads when the window is mapped.
Result<OsWindowId> SdlWindowSystem::create_window(const OsWindowAttributes& attributes)
{
    // X11 sizes are physical pixels; Wayland's are logical and the surface has the pixels.
    const double units = m_wayland ? 1 : m_scale;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    if (m_wayland)
        flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (attributes.maximized)
        flags |= SDL_WINDOW_MAXIMIZED;
    if (!attributes.decorations)
        flags |= SDL_WINDOW_BORDERLESS;
    const int x = attributes.position ? attributes.position->x : int(SDL_WINDOWPOS_UNDEFINED);
    const int y = attributes.position ? attributes.position->y : int(SDL_WINDOWPOS_UNDEFINED);
    SDL_Window* window =
        SDL_CreateWindow(attributes.title.c_str(), x, y, int(std::lround(attributes.width * units)),
                         int(std::lround(attributes.height * units)), flags);
    if (window == nullptr)
        return sdl_failure();
    SDL_SetWindowMinimumSize(window, int(std::lround(attributes.min_width * units)),
                             int(std::lround(attributes.min_height * units)));
    const OsWindowId id{SDL_GetWindowID(window)};
    if (m_wayland) {
        // SDL lends its display connection only through a window.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND) {
            // Kept from the first window that yields it; clipboard() cannot open on Wayland before
            // that.
            if (m_wayland_display == nullptr)
                m_wayland_display = info.info.wl.display;
            // Remembered even without a clipboard: clipboard() registers the surfaces of earlier
            // windows when it opens, and the lines below register those of later windows.
            m_wayland_surfaces[id.value] = info.info.wl.surface;
            if (m_wayland_clipboard != nullptr)
                m_wayland_clipboard->add_drop_target(info.info.wl.surface, id.value);
        }
    }
    if (!m_wayland) {
        set_theme_variant(window, attributes.dark);
        const std::optional<X11Window> x11 = x11_window(window);
        if (x11 && attributes.activation_token && !attributes.activation_token->empty()) {
            set_startup_id(*x11, *attributes.activation_token);
            // Kept until show_window() reports the launch as complete.
            m_startup_ids[id.value] = *attributes.activation_token;
        }
    }
    return id;
}

// Fails if the window no longer exists. A size of 0 in either direction is raised to 1, so the
// presenter never starts with an empty surface.
Result<vorn::render::Presenter> SdlWindowSystem::presenter(OsWindowId id)
{
    SDL_Window* window = sdl_window(id);
    if (window == nullptr)
        return sdl_failure();
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    return vorn::render::Presenter(vorn::render::window_presenter_new(
        window, std::uint32_t(std::max(width, 1)), std::uint32_t(std::max(height, 1))));
}

// The order matters: the clipboard has to let go of the surface before the window that owns it is
// destroyed, and the drag areas go last because SDL holds a bare pointer to them as long as the
// window lives.
void SdlWindowSystem::destroy_window(OsWindowId id)
{
    // A window destroyed before it was shown takes its token with it, and no completion message is
    // sent.
    m_startup_ids.erase(id.value);
    if (const auto surface = m_wayland_surfaces.find(id.value);
        surface != m_wayland_surfaces.end()) {
        if (m_wayland_clipboard != nullptr)
            m_wayland_clipboard->remove_drop_target(surface->second);
        m_wayland_surfaces.erase(surface);
    }
    if (SDL_Window* window = sdl_window(id))
        SDL_DestroyWindow(window);
    m_drag_areas.erase(id.value);
}

namespace {

// SDL calls this with the pointer given to SDL_SetWindowHitTest, the WindowDragAreas held in
// m_drag_areas. The point is in SDL's window units; on Wayland the stored function converts it
// itself.
SDL_HitTestResult drag_area_hit(SDL_Window* /*window*/, const SDL_Point* point, void* data)
{
    const auto* areas = static_cast<const WindowDragAreas*>(data);
    switch ((*areas)(point->x, point->y)) {
    case WindowDragArea::Normal:
        break;
    case WindowDragArea::Move:
        return SDL_HITTEST_DRAGGABLE;
    case WindowDragArea::ResizeTopLeft:
        return SDL_HITTEST_RESIZE_TOPLEFT;
    case WindowDragArea::ResizeTop:
        return SDL_HITTEST_RESIZE_TOP;
    case WindowDragArea::ResizeTopRight:
        return SDL_HITTEST_RESIZE_TOPRIGHT;
    case WindowDragArea::ResizeRight:
        return SDL_HITTEST_RESIZE_RIGHT;
    case WindowDragArea::ResizeBottomRight:
        return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    case WindowDragArea::ResizeBottom:
        return SDL_HITTEST_RESIZE_BOTTOM;
    case WindowDragArea::ResizeBottomLeft:
        return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case WindowDragArea::ResizeLeft:
        return SDL_HITTEST_RESIZE_LEFT;
    }
    return SDL_HITTEST_NORMAL;
}

} // namespace

// Replaces the function that tells which parts of the window move or resize it; an empty function
// takes it away. The function is kept here for as long as SDL may call it.
void SdlWindowSystem::set_drag_areas(OsWindowId id, WindowDragAreas areas)
{
    SDL_Window* window = sdl_window(id);
    if (window == nullptr)
        return;
    if (!areas) {
        (void)SDL_SetWindowHitTest(window, nullptr, nullptr);
        m_drag_areas.erase(id.value);
        return;
    }
    if (m_wayland) {
        // Wayland reports points; the answer reads pixels.
        areas = [inner = std::move(areas), this, id](std::int32_t x, std::int32_t y) {
            const double scale = geometry(id).scale;
            return inner(std::int32_t(std::lround(x * scale)),
                         std::int32_t(std::lround(y * scale)));
        };
    }
    // On the heap, so the address given to SDL stays the same when the map rearranges its entries.
    auto held = std::make_unique<WindowDragAreas>(std::move(areas));
    // Without support the window keeps the window system's plain behaviour.
    if (SDL_SetWindowHitTest(window, drag_area_hit, held.get()) == 0)
        m_drag_areas[id.value] = std::move(held);
}

void SdlWindowSystem::show_window(OsWindowId id)
{
    SDL_Window* window = sdl_window(id);
    if (window == nullptr)
        return;
    SDL_ShowWindow(window);
    const auto token = m_startup_ids.find(id.value);
    if (token == m_startup_ids.end())
        return;
    // The launch ends with the first map of its window.
    if (const std::optional<X11Window> x11 = x11_window(window))
        send_startup_complete(*x11, token->second);
    // Erased so that hiding and showing the window again does not report the launch a second time.
    m_startup_ids.erase(token);
}

void SdlWindowSystem::minimise_window(OsWindowId id)
{
    if (SDL_Window* window = sdl_window(id))
        SDL_MinimizeWindow(window);
}

void SdlWindowSystem::set_maximised(OsWindowId id, bool maximised)
{
    SDL_Window* window = sdl_window(id);
    if (window == nullptr)
        return;
    if (maximised)
        SDL_MaximizeWindow(window);
    else
        SDL_RestoreWindow(window);
}

void SdlWindowSystem::hide_window(OsWindowId id)
{
    if (SDL_Window* window = sdl_window(id))
        SDL_HideWindow(window);
}

// Shows the window first, since a hidden one cannot take the focus. On X11 a token that is not
// empty goes to the window manager with the time of the user's action; in all other cases SDL
// raises the window in its own way.
void SdlWindowSystem::raise_window(OsWindowId id,
                                   const std::optional<std::string>& activation_token)
{
    SDL_Window* window = sdl_window(id);
    if (window == nullptr)
        return;
    SDL_ShowWindow(window);
    const std::optional<X11Window> x11 = x11_window(window);
    if (x11 && activation_token && !activation_token->empty())
        request_activation(*x11, *activation_token);
    else
        SDL_RaiseWindow(window);
}

void SdlWindowSystem::set_always_on_top(OsWindowId id, bool on_top)
{
    if (SDL_Window* window = sdl_window(id))
        SDL_SetWindowAlwaysOnTop(window, on_top ? SDL_TRUE : SDL_FALSE);
}

void SdlWindowSystem::set_title(OsWindowId id, const std::string& title)
{
    if (SDL_Window* window = sdl_window(id))
        SDL_SetWindowTitle(window, title.c_str());
}

// Has an effect on X11 only; set_theme_variant() returns early elsewhere.
void SdlWindowSystem::set_dark_decorations(OsWindowId id, bool dark)
{
    if (SDL_Window* window = sdl_window(id))
        set_theme_variant(window, dark);
}

// No value means that the window lacks the keyboard focus or is gone; 0 means that it has the
// focus and no modifier is held.
std::optional<std::uint16_t> SdlWindowSystem::keyboard_focus_modifiers(OsWindowId id)
{
    SDL_Window* window = sdl_window(id);
    if (window == nullptr || SDL_GetKeyboardFocus() != window)
        return std::nullopt;
    return shell_modifiers(std::uint16_t(SDL_GetModState()));
}

// The pointer in physical pixels from the window's top left corner. It can be negative or beyond
// the size on X11, where the pointer may be outside the window.
std::optional<PhysicalPosition> SdlWindowSystem::pointer_position(OsWindowId id)
{
    SDL_Window* window = sdl_window(id);
    if (window == nullptr)
        return std::nullopt;
    int x = 0;
    int y = 0;
    if (m_wayland) {
        // Wayland keeps the global position to itself: the last one SDL saw, in points.
        SDL_GetMouseState(&x, &y);
        const double scale = geometry(id).scale;
        return PhysicalPosition{int(std::lround(x * scale)), int(std::lround(y * scale))};
    }
    // Asked from the server: SDL's own copy stands still while another program drags.
    SDL_GetGlobalMouseState(&x, &y);
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    // A pointer at 500 on the desktop and a window starting at 420 give x = 80.
    return PhysicalPosition{x - left, y - top};
}

// Opens the clipboard at the first call and keeps it; later calls wrap the same service in a new
// ClipboardAccess. Null means it could not be opened. Nothing is stored then, so the next call
// tries again.
std::shared_ptr<ClipboardAccess> SdlWindowSystem::clipboard()
{
    if (m_clipboard == nullptr) {
        if (m_wayland) {
            // The display comes from a window, so on Wayland create_window() has to succeed once
            // before this can.
            if (m_wayland_display == nullptr)
                return nullptr;
            auto drops = std::make_shared<WaylandDropInbox>();
            WaylandClipboardOptions options;
            // Captures the inbox and the waker but not this object, because it is called on the
            // clipboard's thread and must not touch the window system's members.
            options.on_drop = [drops, waker = m_waker](WaylandDrop drop) {
                drops->drops.send(std::move(drop));
                waker->wake();
            };
            Result<std::shared_ptr<WaylandClipboard>> opened =
                wayland_clipboard_open(m_wayland_display, std::move(options));
            if (!opened.ok())
                return nullptr;
            // The members are set only after the opening succeeded. From here on wait_events()
            // drops SDL's own drag events and reads the inbox instead.
            m_wayland_clipboard = std::move(opened).value();
            m_wayland_drops = std::move(drops);
            for (const auto& [window, surface] : m_wayland_surfaces)
                m_wayland_clipboard->add_drop_target(surface, window);
            m_wayland_fallback =
                std::make_shared<WaylandTextFallback>(m_wayland_clipboard, m_waker);
            m_clipboard = m_wayland_fallback;
        } else {
            Result<std::shared_ptr<ClipboardService>> opened = x11_clipboard_open({});
            if (!opened.ok())
                return nullptr;
            m_clipboard = std::move(opened).value();
        }
    }
    auto access = std::make_shared<ClipboardAccess>();
    access->service = m_clipboard;
    return access;
}

// For a window that is gone the default geometry comes back, so callers that only want the scale
// need no check of their own.
OsWindowGeometry SdlWindowSystem::geometry(OsWindowId id)
{
    OsWindowGeometry geometry;
    SDL_Window* window = sdl_window(id);
    if (window == nullptr)
        return geometry;
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    // At least 1 in each direction, so that a size not yet known does not reach the caller as 0.
    geometry.pixel_width = std::uint32_t(std::max(width, 1));
    geometry.pixel_height = std::uint32_t(std::max(height, 1));
    geometry.maximized = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
    if (m_wayland) {
        // Wayland keeps positions to itself; the scale is the surface's pixels per point.
        int points = 0;
        SDL_GetWindowSize(window, &points, nullptr);
        // A surface 1500 pixels wide over 1000 points has a scale of 1.5. A width of 0 points
        // would mean dividing by zero, so 1 is used.
        geometry.scale = points > 0 ? double(width) / points : 1;
    } else {
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        geometry.position = PhysicalPosition{x, y};
        geometry.scale = m_scale;
    }
    return geometry;
}

} // namespace quorv::app
