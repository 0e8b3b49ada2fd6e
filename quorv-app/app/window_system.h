#pragma once

#include "quorv-app/app/event_queue.h"
#include "quorv-app/app/window_placement.h"
#include "quorv-app/editor_commands/editor_state.h"
#include "quorv-app/key_input.h"
#include "quorv-core/result.h"
#include "vorn-render/present/presenter.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorv::app {

/// The window system's name for one of its windows.
struct OsWindowId {
    std::uint32_t value = 0;

    friend bool operator==(const OsWindowId&, const OsWindowId&) = default;
};

enum class TouchPhase : std::uint8_t {
    Started = 0,
    Moved = 1,
    Ended = 2,
    Cancelled = 3,
};

/// One event of the window system, in the shell's terms.
struct ShellEvent {
    enum class Kind : std::uint8_t {
        /// Another thread posted to the application's queue.
        Wake,
        /// The process was asked to end (an interrupt or termination signal).
        Quit,
        Shown,
        Hidden,
        /// Part of the window must be shown again.
        Exposed,
        Moved,
        /// The inner size changed; `x` and `y` are the new width and height in pixels.
        Resized,
        Minimized,
        Maximized,
        Restored,
        FocusGained,
        FocusLost,
        PointerEntered,
        PointerLeft,
        CloseRequested,
        Key,
        /// Text without a key press of its own (input methods).
        Text,
        /// The input method's composition in progress: `text`, with its cursor at `x` for `y`
        /// characters (`y` negative: no cursor range).
        Preedit,
        PointerMoved,
        PointerButton,
        Wheel,
        /// A drag from another program reached the window.
        DropBegin,
        /// One dropped path, in `text`.
        DropFile,
        /// The drag ended (after its paths, or without any).
        DropComplete,
        /// A finger at (`x`, `y`) in physical pixels, with `phase` and `finger`.
        Touch,
        /// Two fingers moved apart (positive `delta`) or together.
        Pinch,
    };
    Kind kind = Kind::Wake;
    OsWindowId window;
    std::int32_t x = 0;
    std::int32_t y = 0;
    /// Pointer button number, or wheel lines (x, y in hundredths).
    std::int32_t detail = 0;
    bool pressed = false;
    KeyInput key;
    std::string text;
    /// When the window system received the event, in milliseconds of its own clock.
    std::uint32_t timestamp_ms = 0;
    TouchPhase phase = TouchPhase::Started;
    std::int64_t finger = 0;
    float delta = 0;
};

/// Attaches to every key press the text events that follow it for the same window in the
/// same batch, and merges text that arrives in pieces; the attached events leave the list.
void pair_key_text(std::vector<ShellEvent>& events);

/// Marks what the window system made up around a focus change: the key releases just before
/// a window loses the focus, and the modifier presses just after it gains it.
void mark_synthetic_keys(std::vector<ShellEvent>& events);

/// The modifier key a symbol names, as its chord bit (0 for other keys).
std::uint16_t modifier_key_bit(std::int32_t key);

/// What a new window is asked to be. Sizes are logical; the window system turns them into
/// its own units.
struct OsWindowAttributes {
    std::string title;
    double width = default_window_width;
    double height = default_window_height;
    double min_width = min_window_width;
    double min_height = min_window_height;
    std::optional<PhysicalPosition> position;
    bool maximized = false;
    /// The window system's own title bar and borders.
    bool decorations = false;
    /// The variant of decorations and system menus to prefer.
    bool dark = true;
    /// The token of the launch or request that opens the window, handed to the window system
    /// when the window is first shown (X11 startup notification, Wayland activation).
    std::optional<std::string> activation_token;
};

/// Where a window is and how large.
struct OsWindowGeometry {
    std::uint32_t pixel_width = 1;
    std::uint32_t pixel_height = 1;
    /// The outer position in physical pixels, when the window system tells it.
    std::optional<PhysicalPosition> position;
    double scale = 1;
    bool maximized = false;
};

/// What a press at a point of a window that draws its own decorations does before the
/// program sees it: nothing special, moving the window, or resizing it from an edge or corner.
enum class WindowDragArea : std::uint8_t {
    Normal,
    Move,
    ResizeTopLeft,
    ResizeTop,
    ResizeTopRight,
    ResizeRight,
    ResizeBottomRight,
    ResizeBottom,
    ResizeBottomLeft,
    ResizeLeft,
};

/// Answers for a point of a window's inner area in physical pixels; called by the window
/// system on the event-loop thread while it reads events.
using WindowDragAreas = std::function<WindowDragArea(std::int32_t x, std::int32_t y)>;

/// The window system under the shell: windows, their presentation surfaces, monitors and the
/// event queue. Event-loop thread only, except the waker.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    /// Waits until an event arrives or the time-out passes (none: no time-out; zero: no wait
    /// at all), then returns every pending event in order; empty after a time-out.
    virtual std::vector<ShellEvent>
    wait_events(std::optional<std::chrono::milliseconds> timeout) = 0;
    /// Makes a waiting `wait_events` return with a `Wake` event. Called from any thread.
    virtual std::shared_ptr<LoopWaker> waker() = 0;
    virtual std::vector<MonitorArea> monitors() = 0;

    /// A new window, hidden until `show_window`.
    virtual Result<OsWindowId> create_window(const OsWindowAttributes& attributes) = 0;
    /// The presenter of the window's software surface.
    virtual Result<vorn::render::Presenter> presenter(OsWindowId window) = 0;
    virtual void destroy_window(OsWindowId window) = 0;
    virtual void show_window(OsWindowId window) = 0;
    virtual void hide_window(OsWindowId window) = 0;
    /// Brings the window to the front and asks for the focus, with the activation token of the
    /// request when there is one (without it a focus-stealing guard may refuse).
    virtual void raise_window(OsWindowId window,
                              const std::optional<std::string>& activation_token) = 0;
    virtual OsWindowGeometry geometry(OsWindowId window) = 0;
    /// Keeps the window above all others, or returns it to the normal level.
    virtual void set_always_on_top(OsWindowId window, bool on_top) = 0;
    /// Whether a window may ask to stay above the others (a Wayland surface may not).
    virtual bool always_on_top_supported() const { return false; }
    virtual void set_title(OsWindowId window, const std::string& title) = 0;
    /// Asks for the dark or light variant of the window system's own decorations.
    virtual void set_dark_decorations(OsWindowId window, bool dark) = 0;
    /// The `modifier` bits held now when the window holds the keyboard focus; none when it
    /// does not (or the window system cannot tell).
    virtual std::optional<std::uint16_t> keyboard_focus_modifiers(OsWindowId /*window*/)
    {
        return std::nullopt;
    }
    /// The pointer's position relative to the window's inner area, in physical pixels, asked
    /// from the window system now (not from the last motion event: during a drag from another
    /// program no motion arrives); none when unknown.
    virtual std::optional<PhysicalPosition> pointer_position(OsWindowId /*window*/)
    {
        return std::nullopt;
    }
    /// Minimises the window, for the control of a window drawing its own title bar.
    virtual void minimise_window(OsWindowId /*window*/) {}
    /// Maximises the window, or restores it from being maximised.
    virtual void set_maximised(OsWindowId /*window*/, bool /*maximised*/) {}
    /// Lets the window system move or resize the window on a press the answer names; an empty
    /// function removes it.
    virtual void set_drag_areas(OsWindowId /*window*/, WindowDragAreas /*areas*/) {}
    /// The system clipboard's text, shared by the windows; none where the window system offers
    /// no clipboard (copies then stay inside each window).
    virtual std::shared_ptr<ClipboardAccess> clipboard() { return nullptr; }
};

} // namespace quorv::app
