#pragma once

#include "quorv-app/clipboard/clipboard_service.h"
#include "quorv-core/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_surface;

// The Wayland selections on a display connection another part of the process owns; the
// protocol headers stay in the source file.
namespace quorv::app {

/// Files another program dropped onto one of the process's windows.
struct WaylandDrop {
    /// The window its surface was registered for.
    std::uint32_t window = 0;
    /// Where the files landed, in the surface's points.
    double x = 0;
    double y = 0;
    std::vector<std::string> paths;
};

struct WaylandClipboardOptions {
    /// Also the limits of reading a drop's file list.
    ClipboardLimits limits;
    /// How long a program reading this process's content may stall between two pieces before
    /// its pipe is closed.
    std::chrono::milliseconds send_idle{5000};
    /// Called with every drop of local files, on the service's thread; without it every drag
    /// is refused.
    std::function<void(WaylandDrop)> on_drop;
};

/// The clipboard and primary selection of a Wayland display. One thread ("quorv-clipboard")
/// keeps its own event queue on the display: a data device (and a primary selection device
/// where the compositor has one) tells it what other programs offer, and the seat's keyboard
/// and pointer give it the serial of the latest input, which taking a selection needs. Content
/// moves through pipes read and written without waiting. The same data device takes drags of
/// files onto the registered surfaces: a compositor may send a drag only to a client's newest
/// data device, which is this one.
class WaylandClipboard : public ClipboardService {
public:
    /// Takes drags over `surface` as drops onto `window` from now on. On the event-loop
    /// thread; the surface is only compared, never used.
    virtual void add_drop_target(wl_surface* surface, std::uint32_t window) = 0;
    /// Forgets the surface; called before it is destroyed.
    virtual void remove_drop_target(wl_surface* surface) = 0;
    /// Stops the thread and lets go of everything it made on the display; reads answer
    /// `Unavailable` and writes fail from then on. Runs on the event-loop thread before the
    /// display is closed; the destructor does it too.
    virtual void shut_down() = 0;
};

/// Starts the service on `display`, which must stay open until `shut_down`. The objects on the
/// display are made on the service's thread, so a failure there shows later as reads that
/// answer `Unavailable`.
Result<std::shared_ptr<WaylandClipboard>> wayland_clipboard_open(wl_display* display,
                                                                 WaylandClipboardOptions options);

} // namespace quorv::app
