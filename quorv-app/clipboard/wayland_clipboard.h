#pragma once

#include "quorv-app/clipboard/clipboard_service.h"
#include "quorv-core/result.h"

#include <chrono>
#include <memory>

struct wl_display;

// The Wayland selections on a display connection another part of the process owns; the
// protocol headers stay in the source file.
namespace quorv::app {

struct WaylandClipboardOptions {
    ClipboardLimits limits;
    /// How long a program reading this process's content may stall between two pieces before
    /// its pipe is closed.
    std::chrono::milliseconds send_idle{5000};
};

/// The clipboard and primary selection of a Wayland display. One thread ("quorv-clipboard")
/// keeps its own event queue on the display: a data device (and a primary selection device
/// where the compositor has one) tells it what other programs offer, and the seat's keyboard
/// and pointer give it the serial of the latest input, which taking a selection needs. Content
/// moves through pipes read and written without waiting.
class WaylandClipboard : public ClipboardService {
public:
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
